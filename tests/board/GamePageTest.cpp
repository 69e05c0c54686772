// The in-game page: its start, the stage change (the finished stage's video, the wipe, the
// bars, the finish message the board builds on), a stage change that cannot wait for a video,
// a stalled video, the page going away in the middle of a change, and its buttons.
#include "board/GamePage.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/NewMapView.h"
#include "content/RenderTexturePool.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "content/ContentTestSupport.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/Resources.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "support/TestSupport.h"
#include "support/VideoClip.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <any>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;
using qg::RectTransform;

constexpr int kLevel = 1;
// The level's photo set: one photo per stage.
constexpr int kStage0 = 501, kStage1 = 502, kStage2 = 503;
// The stored clip: 20 pictures at 10 a second, two seconds.
constexpr double kClipSeconds = 2.0;
// Wipe (0.85 s) and hold (1.35 s) before the finish message.
constexpr double kRevealSeconds = 0.85 + 1.35;

using qgtest::Heard;

// The analytics events of that name sent so far, their properties as JSON.
std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

class GamePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        clipDir_ = std::make_unique<qgtest::TempDir>("qg-gamepage");
        ASSERT_TRUE(qgtest::WriteVideoClip(clipDir_->Path() / "clip.mp4", {}));
    }
    static void TearDownTestSuite() { clipDir_.reset(); }

    void SetUp() override {
        host_ = std::make_unique<qg::HeadlessHost>();
        RenderTexturePool::Instance().Clear();
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        // The page's own template, and stand-ins for the screens it opens.
        prefabs_ = host_->dataDir() / "prefabs";
        fs::create_directories(prefabs_);
        fs::copy_file(qg::Resources::Root() / "Prefab" / "GamePage.json", prefabs_ / "GamePage.json");
        for (const char* name : {"Setting", "UISvip", "UIOurStory", "InGameLoading", "NewGameResult", "UIRevival",
                                 "UIPassLevel", "AddTool"})
            std::ofstream(prefabs_ / (std::string(name) + ".json")) << R"({"name": ")" << name << R"("})";
        qg::Templates::SetFolder(prefabs_);
        // Nothing answers there: the next level's preload fails quietly.
        qg::AppSettings::Set("server_url", "http://127.0.0.1:1/api");

        GameLayout::CreateLayers(host_->engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());

        GameConst::gameConfig() = GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
        ASSERT_NE(GameConst::gameConfig(), nullptr);
        WireBoardLinks();
        WirePhotoLinks();
        GameLevelInfoManager::SeedRandom(7);
        GameDataManager::Instance().SetGameLevel(kLevel);
        GameLevelInfoManager::Instance().SaveStage(0);
        GameLevelInfoManager::IsInGame() = true;

        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::EVENT_GAME_CHANGE_STAGE, EventName::EVENT_GAME_CHANGE_STAGE_FINISH,
            EventName::CHECK_PLAYER_NETWORK});
    }
    void TearDown() override {
        // A task still waiting when the loop goes is never freed: let the preloads run out.
        EXPECT_TRUE(Pump([&] { return log_.ended >= opened_; }));
        heard_.reset();
        qg::Reachability::SetOnline(true);
        qg::Templates::SetFolder({});
        host_.reset();
        RenderTexturePool::Instance().Clear();
    }

    // The level's photo set (photo N for stage N) and which of them have a stored video.
    void GivePhotos(const std::vector<int>& ids) {
        V4PhotoItem set;
        auto& list = set.Items[GameLevelInfoManager::Instance().GetCharacterTag(kLevel)];
        for (int id : ids) list.push_back(V4PhotoInfo{id, "", "", "", "", ""});
        V4PhotoManager::Instance()->SavePhotoItem(kLevel, set);
    }
    static void StoreClip(int id) {
        fs::copy_file(clipDir_->Path() / "clip.mp4", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"),
                      fs::copy_options::overwrite_existing);
    }
    // Starts like a real video file but holds no video: it does not prepare.
    static void StoreBrokenVideo(int id) {
        std::ofstream(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"), std::ios::binary)
            << contenttest::Mp4("no pictures in here");
    }

    // Shows the page as the game does and runs its first frame.
    GamePage& Open() {
        GameConst::PageMgr()->ShowPage("GamePage");
        Frames(1);
        ++opened_;
        GamePage* found = Page();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    static GamePage* Page() {
        RectTransform* layer = GameLayout::PageLayout().Get();
        for (int i = 0; layer && i < layer->childCount(); ++i)
            if (auto* page = layer->GetChild(i)->gameObject()->GetComponent<GamePage>()) return page;
        return nullptr;
    }
    static std::string PageName() {
        RectTransform* layer = GameLayout::PageLayout().Get();
        return layer && layer->childCount() > 0 ? layer->GetChild(layer->childCount() - 1)->gameObject()->name() : "";
    }
    static qg::VideoPlayer* Player(qg::Transform* container) {
        qg::Transform* video = container ? container->Find("video") : nullptr;
        return video ? video->gameObject()->GetComponent<qg::VideoPlayer>() : nullptr;
    }
    // The container shows photo `id`'s video, prepared and visible.
    static bool ShowsVideo(qg::Transform* container, int id) {
        qg::VideoPlayer* player = Player(container);
        if (!player || !player->isPrepared() || !player->gameObject()->activeSelf()) return false;
        if (player->url.find(V4PhotoLoader::FileName(id, "v", "mp4")) == std::string::npos) return false;
        auto* raw = player->gameObject()->GetComponent<qg::RawImage>();
        return raw && raw->color().a == 1.0f;
    }
    // The container's video picture covers the whole screen.
    static bool VideoCoversScreen(qg::Transform* container) {
        qg::Transform* video = container ? container->Find("video") : nullptr;
        if (!video) return false;
        const qg::Rect r = static_cast<RectTransform*>(video)->WorldRect();
        return r.x <= -539.5f && r.xMax() >= 539.5f && r.y <= -959.5f && r.yMax() >= 959.5f;
    }
    static float X(const qg::Ref<RectTransform>& bar) { return bar->anchoredPosition().x; }
    static void ExpectBars(GamePage& page, float top, float bottom, float selected) {
        EXPECT_FLOAT_EQ(X(page.transTop), top);
        EXPECT_FLOAT_EQ(X(page.transBottom), bottom);
        EXPECT_FLOAT_EQ(X(page.transSelected), selected);
    }
    static bool WipeShown(GamePage& page) { return page.BgAni->gameObject()->activeSelf(); }
    static float WipeWidth(GamePage& page) { return static_cast<RectTransform*>(page.BgAni->transform())->sizeDelta().x; }

    static void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    static bool PopupOpen(const std::string& name) { return GameConst::PopupMgr()->CheckUIIsOpen(name); }

    bool Pump(const std::function<bool()>& done) { return host_->loop().PumpUntil(done, 20); }
    void Frames(int n) { host_->loop().RunFrames(n); }
    void Wait(double s) { host_->loop().Advance(s); }
    int Finished() const { return heard_->Count(EventName::EVENT_GAME_CHANGE_STAGE_FINISH); }

    // Counts the ends of the next level's preloads (they fail: nothing answers) and keeps the
    // log quiet.
    struct PreloadLog {
        std::atomic<int> ended{0};
        std::atomic<int> endedForLevel2{0};
        std::atomic<int> cutOff{0};  // stage videos that did not report their end in time
        PreloadLog() {
            qg::Log::SetStderr(false);
            qg::Log::SetSink([this](qg::Log::Level, std::string_view line) {
                if (line.find("did not report its end") != std::string_view::npos) ++cutOff;
                if (line.find("[V4PhotoManager] preload of level") == std::string_view::npos) return;
                ++ended;
                if (line.find("preload of level 2 ") != std::string_view::npos) ++endedForLevel2;
            });
        }
        ~PreloadLog() {
            qg::Log::SetSink({});
            qg::Log::SetStderr(true);
        }
    };

    static inline std::unique_ptr<qgtest::TempDir> clipDir_;
    PreloadLog log_;
    int opened_ = 0;  // pages started, each with its preload
    std::unique_ptr<qg::HeadlessHost> host_;
    fs::path prefabs_;
    std::unique_ptr<Heard> heard_;
};

TEST_F(GamePageTest, StartShowsTheSavedStagesVideoPausedAndReportsThePageOnce) {
    GivePhotos({kStage0, kStage1, kStage2});
    StoreClip(kStage0);
    StoreClip(kStage1);
    GameLevelInfoManager::Instance().SaveStage(1);  // the level was left at stage 1
    GamePage& page = Open();

    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage1); }));
    Wait(0.5);
    qg::VideoPlayer* player = Player(page.transBg.Get());
    EXPECT_FALSE(player->isPlaying());  // held still on its first picture
    EXPECT_LE(player->time(), 0.01);
    EXPECT_TRUE(VideoCoversScreen(page.transBg.Get()));  // the stage's video is the page's whole background

    const auto views = Events("page_view_customize");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].value("page_name", ""), "Level");
    EXPECT_FALSE(page.GoAniMask->activeSelf());
    EXPECT_FALSE(WipeShown(page));
    EXPECT_EQ(page.BtnSvip->transform()->localScale(), (qg::Vec3{0.8f, 0.8f, 1}));
    EXPECT_TRUE(page.BtnOur->gameObject()->activeSelf());  // the built-in configuration is GameId 100
    ExpectBars(page, 0, 0, 0);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_CHANGE_STAGE), 0);
    // The next level's photos were asked for (and, with nothing answering, given up).
    ASSERT_TRUE(Pump([&] { return log_.ended >= 1; }));
    EXPECT_EQ(log_.endedForLevel2, 1);
}

// Every step is awaited by its state, the clock run on until it comes: the videos are decoded
// on threads of their own, which a busy machine may slow against the manual clock. What the
// game clock alone drives (the bar slides, the wipe, the hold) is checked against it.
TEST_F(GamePageTest, AClearedStagePlaysItsVideoToTheEndThenWipesAndTheBoardBuildsTheNextStage) {
    GivePhotos({kStage0, kStage1, kStage2});
    StoreClip(kStage0);
    StoreClip(kStage1);
    GamePage& page = Open();
    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage0); }));
    auto* board = page.gameObject()->GetComponentInChildren<NewMapView>();
    ASSERT_NE(board, nullptr);
    Wait(1.5);  // the board is built and slides in, on the game clock
    ASSERT_FALSE(board->_mapItemGos.empty());
    ASSERT_FALSE(board->_heartStageTimes.empty());
    ASSERT_EQ(Events("game_start").size(), 1u);
    qg::VideoPlayer* player = Player(page.transBg.Get());
    auto ended = std::make_shared<bool>(false);
    player->loopPointReached.AddListener([ended](qg::VideoPlayer*) { *ended = true; });

    // The board's own road: the stage's last merge, the hearts, then the change message.
    for (int i = 0; i < board->_heartStageTimes[0]; ++i) board->AddConTimes();
    board->RefreshHeartInfo();
    ASSERT_TRUE(Pump([&] { return page.IsChangingStage(); }));
    ASSERT_EQ(heard_->Count(EventName::EVENT_GAME_CHANGE_STAGE), 1);
    const double changedAt = qg::Time::time;

    // The bars slide out (0.2 s) while the video plays on.
    ASSERT_TRUE(Pump([&] { return player->isPlaying(); }));
    Wait(std::max(0.0, changedAt + 0.25 - qg::Time::time));
    ExpectBars(page, 1300, -1300, -1300);
    EXPECT_FALSE(WipeShown(page));

    // The wipe waits for the video's end: the video has had at least its length by then.
    ASSERT_TRUE(Pump([&] { return !page.IsWaitingForVideo(); }));
    EXPECT_GE(qg::Time::time - changedAt, kClipSeconds - 0.2);
    EXPECT_TRUE(*ended || log_.cutOff > 0);  // its own end, or on a very slow machine the cut-off
    ASSERT_TRUE(WipeShown(page));
    const double wipeAt = qg::Time::time;

    // The wipe widens over the next stage's media, then the reveal is held before the board is told.
    Wait(0.4);
    EXPECT_GT(WipeWidth(page), 0);
    EXPECT_LT(WipeWidth(page), 2000);
    ASSERT_TRUE(Pump([&] { return WipeWidth(page) >= 2000; }));
    EXPECT_FLOAT_EQ(WipeWidth(page), 2000);
    EXPECT_EQ(Finished(), 0);
    ASSERT_TRUE(Pump([&] { return Finished() > 0; }));
    EXPECT_NEAR(qg::Time::time - wipeAt, kRevealSeconds, 0.05);
    EXPECT_EQ(Finished(), 1);
    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transStageBg.Get(), kStage1); }));
    const double finishedAt = qg::Time::time;
    EXPECT_TRUE(VideoCoversScreen(page.transStageBg.Get()));  // the wipe reveals it over the whole screen

    // The bars come back, the board builds the next stage, the new stage's video stands still.
    ASSERT_TRUE(Pump([&] { return Events("game_start").size() >= 2; }));
    EXPECT_EQ(Events("game_start").size(), 2u);
    EXPECT_EQ(Events("game_start").back().value("game_level", ""), "1-11");
    ASSERT_TRUE(Pump([&] { return X(page.transTop) == 0 && X(page.transBottom) == 0 && X(page.transSelected) == 0; }));
    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage1); }));
    EXPECT_FALSE(Player(page.transBg.Get())->isPlaying());
    ASSERT_TRUE(Pump([&] { return !WipeShown(page); }));
    EXPECT_GE(qg::Time::time - finishedAt, 1.0 - 0.05);  // the wipe lingers a second
    EXPECT_FALSE(page.IsChangingStage());
    EXPECT_EQ(Finished(), 1);
}

// Whatever keeps the finished stage's video from playing, the change goes on to the wipe at once.
TEST_F(GamePageTest, AStageChangeWithoutAPlayableVideoGoesOnAtOnce) {
    enum class Setup { NoPhotoSet, NoStoredFile, VideoDoesNotPrepare, PictureShown };
    const std::pair<Setup, const char*> cases[] = {{Setup::NoPhotoSet, "no photo set (id 0)"},
                                                   {Setup::NoStoredFile, "no stored video"},
                                                   {Setup::VideoDoesNotPrepare, "a video that does not prepare"},
                                                   {Setup::PictureShown, "a picture instead of a video"}};
    for (const auto& [setup, label] : cases) {
        SCOPED_TRACE(label);
        V4PhotoManager::Instance()->ClearData();
        V4PhotoLoader::ClearAllCache();
        GameLevelInfoManager::Instance().SaveStage(0);
        heard_->messages.clear();
        if (setup != Setup::NoPhotoSet) GivePhotos({kStage0, kStage1, kStage2});
        if (setup == Setup::VideoDoesNotPrepare) StoreBrokenVideo(kStage0);
        if (setup == Setup::PictureShown) StoreClip(kStage0);
        GamePage& page = Open();
        qg::VideoPlayer* player = Player(page.transBg.Get());
        if (setup == Setup::VideoDoesNotPrepare) {
            ASSERT_TRUE(Pump([&] { return player->gameObject()->activeSelf() && !player->targetTexture; }));
        }
        if (setup == Setup::PictureShown) {
            ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage0); }));
            ShowPhotoUtil::ShowImage(page.transBg.Get(), qg::Resources::LoadSprite("white"), true);
        }
        Wait(0.2);

        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 1);
        Frames(1);
        EXPECT_FALSE(page.IsWaitingForVideo());
        EXPECT_TRUE(WipeShown(page));
        Wait(kRevealSeconds + 0.1);
        EXPECT_EQ(Finished(), 1);
        Wait(1.2);
        ExpectBars(page, 0, 0, 0);
        EXPECT_FALSE(WipeShown(page));
        EXPECT_EQ(Finished(), 1);
    }
}

TEST_F(GamePageTest, AVideoThatNeverReportsItsEndIsCutOffASecondAfterItsLength) {
    GivePhotos({kStage0, kStage1, kStage2});
    StoreClip(kStage0);
    GamePage& page = Open();
    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage0); }));
    qg::VideoPlayer* player = Player(page.transBg.Get());
    ASSERT_NEAR(player->length(), kClipSeconds, 0.05);
    player->SetEnabled(false);  // its clock stands still: the end never comes

    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 1);
    Wait(kClipSeconds + GamePage::VideoEndGrace - 0.1);
    EXPECT_TRUE(page.IsWaitingForVideo());
    EXPECT_FALSE(WipeShown(page));
    Wait(0.2);
    EXPECT_FALSE(page.IsWaitingForVideo());
    EXPECT_TRUE(WipeShown(page));
    Wait(kRevealSeconds);
    EXPECT_EQ(Finished(), 1);
    // A late end of the cut-off video starts nothing more.
    player->SetEnabled(true);
    Wait(3);
    EXPECT_EQ(Finished(), 1);
    // Nor does a second change message while a change runs.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 2);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 2);
    Wait(kRevealSeconds + GamePage::UnknownVideoLimit + 2);
    EXPECT_EQ(Finished(), 2);
}

TEST_F(GamePageTest, ThePageGoingAwayMidChangeEndsTheChangeQuietly) {
    // Destroyed while the video plays, during the wipe, and while the reveal is held. The
    // moments are found by state: the video's end comes from its decoder, which may lag the
    // manual clock on a busy machine.
    const char* moments[] = {"video", "wipe", "hold"};
    for (const char* label : moments) {
        SCOPED_TRACE(label);
        heard_->messages.clear();
        GivePhotos({kStage0, kStage1, kStage2});
        StoreClip(kStage0);
        StoreClip(kStage1);
        GamePage& page = Open();
        ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage0); }));
        qg::VideoPlayer* player = Player(page.transBg.Get());
        const double start = qg::Time::time;
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 1);
        const std::string moment = label;
        if (moment == "video") {
            ASSERT_TRUE(Pump([&] { return qg::Time::time - start >= 0.5; }));
            EXPECT_TRUE(page.IsWaitingForVideo() && player->isPlaying());
        } else if (moment == "wipe") {
            ASSERT_TRUE(Pump([&] { return WipeShown(page) && WipeWidth(page) > 0; }));
            EXPECT_LT(WipeWidth(page), 2000);
        } else {
            ASSERT_TRUE(Pump([&] { return WipeShown(page) && WipeWidth(page) >= 2000; }));
            EXPECT_EQ(Finished(), 0);  // held before the board is told
        }
        GameObject::Destroy(page.gameObject());
        Frames(1);
        ASSERT_EQ(Page(), nullptr);
        Wait(kClipSeconds + GamePage::VideoEndGrace + kRevealSeconds + 2);
        EXPECT_EQ(Finished(), 0);
    }
}

TEST_F(GamePageTest, ARestartDuringTheWipeEndsTheChangeAndShowsTheStageAgain) {
    GivePhotos({kStage0, kStage1, kStage2});
    StoreClip(kStage0);
    GamePage& page = Open();
    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage0); }));
    ShowPhotoUtil::ShowImage(page.transBg.Get(), qg::Resources::LoadSprite("white"), true);  // no video: wipe at once
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 1);
    Wait(0.5);
    ASSERT_TRUE(WipeShown(page));
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND);
    EXPECT_FALSE(WipeShown(page));
    EXPECT_FALSE(page.IsChangingStage());
    ASSERT_TRUE(Pump([&] { return ShowsVideo(page.transBg.Get(), kStage0); }));  // the stage's media again
    Wait(kRevealSeconds + 1.5);
    EXPECT_EQ(Finished(), 0);  // the board is not told to build over the new round
    ExpectBars(page, 0, 0, 0);
}

TEST_F(GamePageTest, BackLeavesTheLevelAsItIsAndAsksForTheLoadingPage) {
    GameConst::gameConfig()->GameId = 0;
    GamePage& page = Open();
    EXPECT_FALSE(page.BtnOur->gameObject()->activeSelf());  // only in the GameId 100 variant
    GameLevelInfoManager::Instance().SaveStage(2);
    Press(page.BtnBack);
    Frames(1);
    EXPECT_FALSE(GameLevelInfoManager::IsInGame());
    EXPECT_EQ(PageName(), "InGameLoading(Clone)");
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(GameLevelInfoManager::Instance().LoadStage(), 2);  // the level resumes there
}

TEST_F(GamePageTest, EachButtonOpensItsScreenOnlineAndOfflineOnlyTheNoNetworkTip) {
    struct Case {
        const char* button;
        qg::Ref<qg::Button> GamePage::*field;
        const char* popup;  // empty: the loading page instead
    };
    const Case cases[] = {{"BtnSetting", &GamePage::BtnSetting, "Setting"},
                          {"BtnSvip", &GamePage::BtnSvip, "UISvip"},
                          {"BtnOur", &GamePage::BtnOur, "UIOurStory"},
                          {"BtnBack", &GamePage::BtnBack, ""}};
    for (bool online : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.button) + (online ? " online" : " offline"));
            GameLevelInfoManager::IsInGame() = true;
            heard_->messages.clear();
            GamePage& page = Open();
            qg::Reachability::SetOnline(online);
            Press(page.*c.field);
            Frames(1);
            EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), online ? 0 : 1);
            if (*c.popup) {
                EXPECT_EQ(PopupOpen(c.popup), online);
                GameConst::PopupMgr()->ClosePopup(c.popup);
            } else {
                EXPECT_EQ(GameLevelInfoManager::IsInGame(), !online);
                EXPECT_EQ(PageName(), online ? "InGameLoading(Clone)" : "GamePage(Clone)");
            }
            qg::Reachability::SetOnline(true);
            Frames(1);
        }
    }
}

} // namespace
