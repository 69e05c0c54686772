#pragma once
// What the characters popup's and the album's tests share: the local game server (one per test
// suite, its media made once), a host with the popup layer, the built-in configuration and its
// texts, and helpers to open a popup, press its buttons and wait.
#include "board/BoardLinks.h"
#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "content-server/ContentServer.h"
#include "content/PhotoByTagLoader.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "progression/UnlockCharacterManager.h"
#include "screens/CollectionComponents.h"
#include "screens/ScreensComponents.h"
#include "support/HeardMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace collectiontest {

class CollectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* argv[] = {"screens_tests"};
        qg::AppSettings::Load(1, argv);
        serverData_ = std::make_unique<qgtest::TempDir>("qg-collection-server");
        qg::ContentServer::Options options;
        options.port = 0;
        options.dataDir = serverData_->Path();
        server_ = std::make_unique<qg::ContentServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        server_.reset();
        serverData_.reset();
    }

    void SetUp() override {
        server_->ClearMisbehaviour();
        host_ = std::make_unique<qg::HeadlessHost>();
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        RegisterCollectionComponents();
        qg::AppSettings::Set("server_url", server_->ApiUrl());
        qg::AppSettings::Set("language", "en");
        GameDataManager::Instance().SeverUrl = server_->ApiUrl();
        WireBoardLinks();
        WirePhotoLinks();
        // As the start scene wires it: a loaded character photo is unlocked for its level.
        PhotoByTagLoader::Links().UnlockCharacter.Wire([](int level, int photoId) {
            UnlockCharacterManager::Instance()->AddToLevelExtraUnlock(level, photoId, true);
        });
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        GameLayout::CreateLayers(host_->engine());
        GameConst::PopupMgr().Reset(qg::GameObject::Create("Main")->AddComponent<PopupManager>());

        auto text = qg::Resources::LoadText("Config/gameConfig");
        ASSERT_TRUE(text.has_value());
        config_ = GameConfig::Parse(*text);
        ASSERT_NE(config_, nullptr);
        GameConst::gameConfig() = config_;
        GameConst::isGetConfig() = true;
        qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
        LanguageManager::Instance()->OnInitDataEnd();
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{
            EventName::SHOW_TOAST, EventName::CHECK_PLAYER_NETWORK, EventName::EVENT_LOVER_SHOW_TIPS,
            EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS, EventName::EVENT_GAME_GALLERY_SHOW_FULL,
            EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM});
    }
    void TearDown() override {
        Settle();
        heard_.reset();
        qg::Reachability::SetOnline(true);
        host_.reset();
    }

    // Opens a popup by name and lets it start and slide in.
    template <class T>
    T& Open(const char* name) {
        GameConst::PopupMgr()->ShowPopup(name);
        Wait(0.5);
        T* popup = Find<T>(name);
        EXPECT_NE(popup, nullptr) << name;
        return *popup;
    }
    template <class T>
    static T* Find(const char* name) {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == name) return entry->GetComponent<T>();
        return nullptr;
    }
    static bool IsOpen(const char* name) { return GameConst::PopupMgr()->CheckUIIsOpen(name); }
    // A press through the hit test, as a player's tap.
    static void Press(qg::Component* target) {
        ASSERT_NE(target, nullptr);
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(target->gameObject(), &why)) << why;
    }
    void Wait(double seconds) { host_->loop().Advance(seconds); }
    // Runs frames (real I/O let in) until `done`, at most `seconds` of real time.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 20) {
        return host_->loop().PumpUntil(done, seconds);
    }
    // Runs frames until nothing has been in flight for a second of frames.
    void Settle() {
        if (!host_) return;
        int quiet = 0;
        host_->loop().PumpUntil(
            [&] {
                quiet = qg::HttpClient::Main().InFlight() == 0 ? quiet + 1 : 0;
                return quiet >= 60;
            },
            30);
    }
    std::vector<std::string> Toasts() const { return heard_->Texts(EventName::SHOW_TOAST); }
    static std::string Text(const std::string& key);

    static inline std::unique_ptr<qgtest::TempDir> serverData_;
    static inline std::unique_ptr<qg::ContentServer> server_;
    std::unique_ptr<qg::HeadlessHost> host_;
    std::shared_ptr<GameConfig> config_;
    std::unique_ptr<qgtest::Heard> heard_;
};

// The analytics events of that name sent so far, their properties as JSON.
inline std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

// The player's text of a localisation key.
inline std::string CollectionTest::Text(const std::string& key) { return ToolUtil::GetConfigLanStr(key); }

} // namespace collectiontest
