// The desktop game's road of a rewarded ad: a request shows the simulated ad card, its
// countdown runs out, the player closes it through the real hit test, the reply arrives and
// its toast shows.
#include "ads/ShowAdManager.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"
#include "startup/StartScene.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(RewardedAdRoad, CardCountdownReplyAndToast) {
    qg::HeadlessHost host;
    qg::AppSettings::Set("server_url", "http://127.0.0.1:9/api");  // nobody there: the built-in copy
    qg::AppSettings::Set("ad_script", "watch");
    qg::AppSettings::Set("ad_watch_seconds", "5");
    GameDataManager::Instance().SeverUrl = "http://127.0.0.1:9/api";
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");  // asks at once
    StartScene::Build(host.engine());
    host.loop().RunFrames(1);
    ASSERT_TRUE(host.loop().PumpUntil([] { return GameConst::isGetConfig(); }, 10));
    host.loop().Advance(2);  // the network starts and loads its rewarded ad

    constexpr std::uint32_t kReply = 0x7F0001;
    std::vector<std::string> replies;
    struct Listener : qg::Behaviour {
        std::vector<std::string>* replies = nullptr;
        void OnReply(std::uint32_t, const std::any& data) {
            if (auto* info = std::any_cast<AdShowResultInfo>(&data)) replies->push_back(info->result);
        }
    };
    auto* listener = qg::GameObject::Create("Listener")->AddComponent<Listener>();
    listener->replies = &replies;
    GameConst::Messenger().RegisterEvent(kReply, {listener, &Listener::OnReply});

    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReply, std::any(50));
    qg::AutomationDriver driver(host.engine());
    std::ostringstream out;
    EXPECT_EQ(driver.Execute("wait 0.5", out), "ok");
    EXPECT_EQ(driver.Execute("expect AdLayer/AdCard", out), "ok");
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(driver.Execute("wait 5.5", out), "ok");  // the countdown has run out: rewarded
    EXPECT_EQ(driver.Execute("click AdLayer/AdCard/BtnClose", out), "ok");
    std::string toastSeen;
    for (int i = 0; i < 30 && toastSeen.empty(); ++i) {  // the reply and its toast come within 1.5 s
        driver.Execute("wait 0.05", out);
        std::string dump = qg::AutomationDriver::DumpScene();
        auto at = dump.find("\"path\":\"Toast(Clone)/");
        if (at != std::string::npos && dump.find("\"text\":\"", at) != std::string::npos) {
            auto t = dump.find("\"text\":\"", at) + 8;
            toastSeen = dump.substr(t, dump.find('"', t) - t);
        }
    }
    EXPECT_EQ(replies, (std::vector<std::string>{"Suss"}));
    EXPECT_EQ(driver.Execute("expect AdLayer/AdCard", out).rfind("error", 0), 0u);  // gone
    EXPECT_EQ(toastSeen, "Thanks for watching! Reward received.");
}
