#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/SoundManager.h"
#include "app/ToolUtil.h"
#include "platform/core/LogCapture.h"
#include "platform/crypto/Base64.h"
#include "platform/device/AppSettings.h"
#include "platform/media/Audio.h"
#include "platform/media/AudioClip.h"
#include "platform/media/Resources.h"
#include "platform/media/VideoModule.h"
#include "platform/core/Time.h"
#include "platform/device/HostActivity.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/Transform.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Text.h"
#include "startup/Main.h"
#include "startup/StartScene.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A configuration server on 127.0.0.1 that records every request and answers with `reply`, or,
// hanging, sends the headers and then nothing until it stops.
class ConfigServer {
public:
    struct Seen {
        std::string body;
        std::string contentType;
        std::string product;
    };
    explicit ConfigServer(std::string reply, bool hang = false) : reply_(std::move(reply)) {
        server_.Post("/api", [this, hang](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            seen_.push_back({req.body, req.get_header_value("Content-Type"), req.get_header_value("Product")});
            if (!hang) {
                res.set_content(reply_, "application/json");
                return;
            }
            res.set_chunked_content_provider("application/json", [stopping = stopping_](std::size_t, httplib::DataSink&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return !*stopping;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~ConfigServer() {
        *stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api"; }
    std::vector<Seen> Requests() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<int> Atts() {
        std::vector<int> atts;
        for (auto& s : Requests()) atts.push_back(qg::Json::parse(s.body).at("att").get<int>());
        return atts;
    }

private:
    httplib::Server server_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::string reply_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    int port_ = 0;
    std::thread thread_;
};

std::string BuiltInConfig() {
    auto text = qg::Resources::LoadText("Config/gameConfig");
    return text ? *text : std::string();
}

std::vector<std::string> TrackedEvents() {
    std::vector<std::string> names;
    for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && !call.args.empty()) names.push_back(call.args[0]);
    return names;
}

int Count(const std::vector<std::string>& v, const std::string& what) {
    return static_cast<int>(std::count(v.begin(), v.end(), what));
}

struct StartUp : ::testing::Test {
    std::unique_ptr<qg::HeadlessHost> host = std::make_unique<qg::HeadlessHost>();
    std::vector<std::string> order;
    void SetUp() override {
        qg::HostActivity::ClearRecordedCalls();
        qg::AppSettings::Set("conversion_data", "none");
    }
    void TearDown() override {
        // Once the configuration is in, the loading overlay preloads the level's photos; this
        // server has none, so the overlay soon gives way. Let it finish before the host goes.
        if (host && GameConst::isGetConfig())
            host->loop().PumpUntil([] { return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0; }, 10);
    }
    Main* Boot(const std::string& serverUrl) {
        qg::AppSettings::Set("server_url", serverUrl);
        GameDataManager::Instance().SeverUrl = serverUrl;  // the manager outlives a test's run
        Main* main = StartScene::Build(host->engine());
        // Record which network the configuration starts instead of starting it.
        Main::Links().InitAds.Wire([this](bool second) { order.push_back(second ? "ads: second network" : "ads: first network"); });
        host->loop().RunFrames(1);  // Main starts
        return main;
    }
    // Steps the manual clock to `t` seconds since the loop began (waiting for sockets also steps it).
    void AdvanceTo(double t) { host->loop().Advance(std::max(0.0, t - qg::Time::time)); }
    bool WaitForConfig() {
        return host->loop().PumpUntil([] { return GameConst::isGetConfig(); }, 10);
    }
};

} // namespace

TEST_F(StartUp, TheStartHookRunsInOrderAndAnnouncesTheConfigurationBeforeStartingAds) {
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");  // asks at once
    // The served table differs from the shipped one in one text, to tell when it is taken.
    qg::Json served = qg::Json::parse(BuiltInConfig());
    for (auto& row : served.at("Language"))
        if (row.at("key") == "Ad Show Succeed") row["en"] = "Served text";
    ConfigServer server(served.dump());
    GameConst::Messenger().RegisterEvent(EventName::LOAD_SUSS, GameMessenger::MessengerHandle(+[](std::uint32_t, const std::any&) {}));
    struct Probe : qg::Behaviour {
        std::vector<std::string>* order = nullptr;
        void OnLoad(std::uint32_t, const std::any&) {
            // The table of this configuration is not taken yet: texts still read as the shipped ones.
            order->push_back("LOAD_SUSS, text " + ToolUtil::GetConfigLanStr("Ad Show Succeed"));
        }
    };
    auto* probe = qg::GameObject::Create("Probe")->AddComponent<Probe>();
    probe->order = &order;
    GameConst::Messenger().RegisterEvent(EventName::LOAD_SUSS, {probe, &Probe::OnLoad});

    Main* main = Boot(server.Url());
    // Music asked for, the loading overlay up, the host told once with 1.
    ASSERT_TRUE(SoundManager::GetInstance());
    EXPECT_TRUE(SoundManager::GetInstance()->backgroundMusic);
    ASSERT_TRUE(GameLayout::TopLayout());
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 1);
    auto hostCalls = qg::HostActivity::RecordedCalls();
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].method, "startH5SDK");
    EXPECT_EQ(std::get<std::int64_t>(hostCalls[0].args.at(0)), 1);
    // The analytics side, in its order: sdk_start, set-up, then the request.
    std::vector<std::string> sdk;
    for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name != "Flush") sdk.push_back(call.name == "Track" ? call.args.at(0) : call.name);
    auto at = [&](const std::string& s) { return std::find(sdk.begin(), sdk.end(), s) - sdk.begin(); };
    EXPECT_LT(at("sdk_start"), at("CalibrateTime"));
    EXPECT_LT(at("EnableAutoTrack"), at("config_game_request"));
    EXPECT_LT(at("config_game_request"), at("config_request"));

    ASSERT_TRUE(WaitForConfig());
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "LOAD_SUSS, text Thanks for watching! Reward received.");
    EXPECT_EQ(order[1], "ads: first network");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Ad Show Succeed"), "Served text");  // taken after
    EXPECT_EQ(Count(TrackedEvents(), "config_game_response"), 1);
    host->loop().Advance(1);  // the crash service's check ends on a worker
    host->loop().PumpUntil([&] { return main->_isFirebaseChecked->load(); }, 5);
    EXPECT_TRUE(main->_isFirebaseAvailable->load());
}

TEST_F(StartUp, TheFirstFrameStartsTheMusicAndLeavesTheVideoCodeUnloaded) {
    // The module stays loaded for the whole process: only a run of this test alone (as ctest
    // runs it) can tell whether the start loads it.
    bool alone = ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
    Boot("http://127.0.0.1:9/api");
    SoundManager* sound = SoundManager::GetInstance();
    ASSERT_TRUE(sound);
    ASSERT_TRUE(sound->backgroundMusic);
    qg::AudioSource& music = *sound->backgroundMusic;
    EXPECT_TRUE(music.isPlaying());
    ASSERT_TRUE(music.clip());
    EXPECT_EQ(music.clip()->name(), "background");
    EXPECT_EQ(music.clip()->formatKey(), qg::Audio::FormatKey());
    // The mixer opens and the music decodes off the main loop: the music sounds once they are done.
    EXPECT_TRUE(host->loop().PumpUntil([&] { return qg::Audio::IsSounding(music.voice()); }, 10));
    double start = music.time();
    host->loop().Advance(2.0);
    EXPECT_NEAR(music.time(), start + 2.0, 0.05);
    EXPECT_TRUE(qg::Audio::IsSounding(music.voice()));
    if (alone) {
        EXPECT_FALSE(qg::VideoModule::IsLoaded());
    }
}

TEST_F(StartUp, RequestTimingFollowsTheInstallType) {
    ConfigServer server(BuiltInConfig());
    Boot(server.Url());
    AdvanceTo(9.9);
    EXPECT_TRUE(server.Requests().empty());  // organic: waits 10 s
    AdvanceTo(10.1);
    ASSERT_TRUE(host->loop().PumpUntil([&] { return server.Requests().size() == 1; }, 10));
    EXPECT_EQ(server.Atts(), (std::vector<int>{2}));
    ASSERT_TRUE(WaitForConfig());

    // Turns non-organic 50 s after start: the watch reads it at 40 s and 70 s.
    ASSERT_LT(qg::Time::time, 40);
    AdvanceTo(50);
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
    AdvanceTo(69.9);  // not yet
    EXPECT_EQ(server.Requests().size(), 1u);
    AdvanceTo(70.1);
    ASSERT_TRUE(host->loop().PumpUntil([&] { return server.Requests().size() == 2; }, 10));
    EXPECT_EQ(server.Atts(), (std::vector<int>{2, 1}));
    host->loop().PumpUntil([&] { return Count(TrackedEvents(), "config_game_response") == 2; }, 10);
    EXPECT_EQ(Count(TrackedEvents(), "config_game_response"), 2);
    host->loop().Advance(120);  // no more asking
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(StartUp, NonOrganicWithinTenSecondsAsksOnceWithAtt1) {
    ConfigServer server(BuiltInConfig());
    Boot(server.Url());
    AdvanceTo(5);
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
    AdvanceTo(10.1);
    ASSERT_TRUE(host->loop().PumpUntil([&] { return server.Requests().size() == 1; }, 10));
    EXPECT_EQ(server.Atts(), (std::vector<int>{1}));
    host->loop().Advance(100);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(StartUp, NullOrBrokenRepliesTakeTheBuiltInCopyWithoutAResponseEvent) {
    for (const char* reply : {"null", "{\"code\":0}", "<html>502</html>"}) {
        qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
        ConfigServer server(reply);
        Boot(server.Url());
        ASSERT_TRUE(WaitForConfig()) << reply;
        EXPECT_FALSE(GameConst::gameConfig()->game_config.manul_level.empty());
        EXPECT_EQ(Count(TrackedEvents(), "config_game_response"), 0) << reply;
        TearDown();
        host.reset();
        host = std::make_unique<qg::HeadlessHost>();
        SetUp();
    }
}

TEST_F(StartUp, AReplyOverTheApiBodyLimitIsRefusedAndTheBuiltInCopyTaken) {
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
    const std::string reply = BuiltInConfig();
    qg::AppSettings::Set("api_body_limit_bytes", std::to_string(reply.size() - 1));
    LogCapture log;
    ConfigServer server(reply);
    Boot(server.Url());
    ASSERT_TRUE(WaitForConfig());
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(log.Contains("configuration request failed: reply body over the limit of " +
                             std::to_string(reply.size() - 1) + " bytes"));
    EXPECT_EQ(Count(TrackedEvents(), "config_game_response"), 0);
    EXPECT_FALSE(GameConst::gameConfig()->game_config.manul_level.empty());
}

// The whole request is limited (15 s as shipped; libcurl's own time-out, in real time, so the
// test sets it short).
TEST_F(StartUp, AHangingServerEndsTheRequestAtItsTimeOutAndTheBuiltInCopyIsTaken) {
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
    qg::AppSettings::Set("config_request_timeout_seconds", "1");
    LogCapture log;
    ConfigServer server(BuiltInConfig(), /*hang=*/true);
    Boot(server.Url());
    // The stall limit (30 s) would be too late for this.
    ASSERT_TRUE(host->loop().PumpUntil([] { return GameConst::isGetConfig(); }, 8));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(log.Contains("configuration request failed: Operation timed out"));
    EXPECT_EQ(Count(TrackedEvents(), "config_game_response"), 0);
}

TEST_F(StartUp, TheRequestCarriesTheDeviceFactsInOrder) {
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
    qg::SettingsStore::Main().SetString("InstallReferrer", "utm_source=partner&x=ü");
    qg::AppSettings::Set("language", "Russian");
    qg::AppSettings::Set("device_brand", "Maker");
    qg::AppSettings::Set("device_model", "Desk 1");
    ConfigServer server(BuiltInConfig());
    Boot(server.Url());
    ASSERT_TRUE(host->loop().PumpUntil([&] { return server.Requests().size() == 1; }, 10));
    auto seen = server.Requests()[0];
    EXPECT_EQ(seen.contentType, "application/json");
    EXPECT_EQ(seen.product, "Quenby Glint andriod");
    auto body = qg::Json::parse(seen.body);
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"country", "language", "version", "package_name", "st", "is_has_sim", "att",
                                              "level", "uid", "bd", "ml", "rf"}));
    EXPECT_EQ(body["language"], "rus");
    EXPECT_EQ(body["is_has_sim"], false);
    EXPECT_EQ(body["bd"], "Maker");
    EXPECT_EQ(body["ml"], "Desk 1");
    EXPECT_EQ(body["rf"], qg::Base64::Encode(std::string("utm_source=partner&x=ü")));
    EXPECT_EQ(seen.body.find("\": "), std::string::npos);  // compact
    EXPECT_EQ(seen.body.find(", "), std::string::npos);
}

// The loading overlay shows before any configuration is in: its texts come from the table that
// ships with the game, in the device's language (English for a language without a column).
TEST_F(StartUp, TheLoadingOverlaySpeaksTheDeviceLanguageBeforeTheConfigurationIsIn) {
    struct Case {
        const char* device;
        const char* shown;
    };
    const Case cases[] = {{"French", "Chargement..."}, {"Japanese", "読み込み中..."}, {"Ukrainian", "Loading..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        host.reset();
        host = std::make_unique<qg::HeadlessHost>();
        qg::AppSettings::Set("language", c.device);
        ConfigServer server(BuiltInConfig());
        Boot(server.Url());  // organic: the configuration is asked for after 10 s
        AdvanceTo(1);
        ASSERT_FALSE(GameConst::isGetConfig());
        ASSERT_TRUE(GameLayout::TopLayout() && GameLayout::TopLayout()->childCount() == 1);
        qg::Transform* tip = GameLayout::TopLayout()->GetChild(0)->Find("Tip");
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->gameObject()->GetComponent<qg::Text>()->text(), c.shown);
    }
    qg::AppSettings::Set("language", "English");
}

TEST(LanguageStrTest, SystemLanguageCodes) {
    using L = qg::SystemLanguage;
    EXPECT_EQ(Main::LanguageStr(L::Russian), "rus");
    EXPECT_EQ(Main::LanguageStr(L::Belarusian), "ru");
    EXPECT_EQ(Main::LanguageStr(L::Hindi), "en");
    EXPECT_EQ(Main::LanguageStr(L::Unknown), "en");
    EXPECT_EQ(Main::LanguageStr(L::ChineseTraditional), "zh-hant");
    EXPECT_EQ(Main::LanguageStr(L::Slovenian), "slo");
}
