#include "screens/Loading.h"

#include "app/EventName.h"
#include "content/GamePhotoManager.h"
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "screens/ScreensTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace screenstest;

namespace {

class LoadingTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpScreens(host, server);
        StartOverlay();
    }
    void StartOverlay() {
        GameConst::PageMgr()->showLoading();
        host.loop().RunFrames(1);  // the overlay starts
        ASSERT_NE(Overlay(), nullptr);
    }
    void TearDown() override {
        FlushFiles(host);
        TearDownScreens();
    }

    Loading* Overlay() {
        qg::RectTransform* top = GameLayout::TopLayout().Get();
        if (!top || top->childCount() == 0) return nullptr;
        return top->GetChild(0)->gameObject()->GetComponent<Loading>();
    }
    float Bar() { return Overlay()->slider->value(); }
    // The configuration arrives, as the start-up announces it.
    void ConfigIn(int openStory = 1) {
        auto config = OneCharacterConfig();
        config->OpenStory = openStory;
        GameConst::gameConfig() = config;
        GameConst::isGetConfig() = true;
        GameConst::Messenger().SendEvent(EventName::LOAD_SUSS);
    }
    bool PumpUntilPage() { return host.loop().PumpUntil([] { return !ShownPage().empty(); }, 20); }

    PhotoTestServer server{kKey};
    Routes routes{server};
    TemplateFolder templates;
    qg::HeadlessHost host;
};

TEST_F(LoadingTest, WithoutConfigurationTheBarStopsAtThirtyPercentAndNothingOpens) {
    ASSERT_EQ(Events("page_view_customize").size(), 1u);
    EXPECT_EQ(Events("page_view_customize")[0], qg::Json({{"page_name", "Loading"}}));
    EXPECT_EQ(Overlay()->text->text(), "0%");

    host.loop().Advance(30);
    EXPECT_NEAR(Bar(), 0.15f, 0.002f);
    host.loop().Advance(30);
    EXPECT_NEAR(Bar(), 0.30f, 0.002f);
    EXPECT_EQ(Overlay()->text->text(), "30%");
    host.loop().Advance(120);
    EXPECT_NEAR(Bar(), 0.30f, 0.002f);
    EXPECT_EQ(ShownPage(), "");
    EXPECT_EQ(server.Count(), 0u);
}

TEST_F(LoadingTest, WithTheConfigurationInTheBarRisesAtTwoAndAHalfPercentAndWaitsAtNinetySeven) {
    qg::AppSettings::Set("preload_wait_seconds", "600");  // the bar as it creeps, without the bound
    routes.Hold(kSetPath);  // the set request never answers
    ConfigIn();
    host.loop().Advance(4);
    EXPECT_NEAR(Bar(), 0.10f, 0.002f);
    EXPECT_NEAR(Overlay()->_sliderEndValue, 0.8f + 0.035f * 4, 0.002f);
    host.loop().Advance(1);
    EXPECT_FLOAT_EQ(Overlay()->_sliderEndValue, 0.97f);  // reached after about 4.9 s

    host.loop().Advance(55);
    EXPECT_NEAR(Bar(), 0.97f, 0.002f);
    EXPECT_EQ(Overlay()->text->text(), "97%");
    EXPECT_EQ(ShownPage(), "");
    EXPECT_TRUE(Asked(server, kSetPath));

    routes.Open(kSetPath);  // a refusal at last: the bar completes
    EXPECT_TRUE(PumpUntilPage());
}

// A configuration reply can come in before the overlay's first frame: the overlay goes on from
// it as from its LOAD_SUSS.
class LoadingAfterTheConfigurationTest : public LoadingTest {
protected:
    void SetUp() override {
        SetUpScreens(host, server);
        routes.ServePhotos(server, 3);
        ConfigIn(0);
        StartOverlay();
    }
};

TEST_F(LoadingAfterTheConfigurationTest, TheOverlayPreloadsAndOpensTheFirstPage) {
    EXPECT_NEAR(Overlay()->_sliderEndValue, 0.8f, 0.002f);  // the ceiling of a configuration in, creeping
    EXPECT_FLOAT_EQ(Overlay()->_stageFinish, 5);
    ASSERT_TRUE(host.loop().PumpUntil([] { return !ShownPage().empty(); }, 5));
    EXPECT_EQ(ShownPage(), "GamePage(Clone)");
    EXPECT_TRUE(Asked(server, kSetPath));
    EXPECT_TRUE(std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(1, "s", "png")));
}

// The bar completes once the photos up to the saved stage are on the device, not before, and
// without waiting for the later ones.
struct StageCase {
    int stage;
    int lastPhoto;  // the photo whose small picture, its last file, is the last one needed
};
class LoadingStageTest : public LoadingTest, public testing::WithParamInterface<StageCase> {};

TEST_P(LoadingStageTest, TheBarCompletesOnceThePhotosUpToTheSavedStageAreIn) {
    const StageCase c = GetParam();
    qg::AppSettings::Set("preload_wait_seconds", "600");
    qg::SettingsStore::Main().SetInt(GameLevelInfoManager::STAGE_KEY, c.stage);
    routes.ServePhotos(server, 3);
    routes.Hold(SmallPath(c.lastPhoto));
    if (c.lastPhoto < 3) routes.Hold(VideoPath(c.lastPhoto + 1));

    ConfigIn(0);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return Asked(server, SmallPath(c.lastPhoto)); }, 20));
    host.loop().Advance(60);
    EXPECT_NEAR(Bar(), 0.97f, 0.002f);
    EXPECT_EQ(ShownPage(), "");

    routes.Open(SmallPath(c.lastPhoto));
    ASSERT_TRUE(PumpUntilPage());
    EXPECT_EQ(ShownPage(), "GamePage(Clone)");
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 0);  // the overlay is gone
    EXPECT_TRUE(std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(c.lastPhoto, "s", "png")));
    EXPECT_TRUE(std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(c.lastPhoto, "v", "mp4")));
    EXPECT_EQ(V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(1, kTag), (std::vector<int>{1, 2, 3}));
    // The photos after the target go on downloading after the overlay is gone.
    routes.Open(VideoPath(c.lastPhoto + 1));
    ASSERT_TRUE(host.loop().PumpUntil(
        [] { return std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(3, "s", "png")); }, 20));
}

INSTANTIATE_TEST_SUITE_P(SavedStages, LoadingStageTest, testing::Values(StageCase{0, 1}, StageCase{2, 3}));

// A photo API that does not answer holds the first page back only for the preload's bound;
// the preload goes on behind the page, and the set and files it brings later are where the
// board looks for a stage's media.
TEST_F(LoadingTest, AHangingPhotoApiHoldsTheFirstPageBackOnlyForTheBound) {
    routes.ServePhotos(server, 3);
    routes.Hold(kSetPath);
    ConfigIn(0);
    host.loop().Advance(11.8);
    EXPECT_EQ(ShownPage(), "");
    host.loop().Advance(0.4);
    EXPECT_EQ(ShownPage(), "GamePage(Clone)");
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 0);  // the overlay is gone
    EXPECT_EQ(GameLevelInfoManager::Instance().GetCurPhotoId(1), 0);  // nothing to show yet

    routes.Open(kSetPath);  // the set arrives late
    ASSERT_TRUE(host.loop().PumpUntil([] { return PhotoStored(3); }, 20));
    EXPECT_EQ(GameLevelInfoManager::Instance().GetCurPhotoId(1), 1);  // the stage on show
    EXPECT_EQ(V4PhotoManager::Instance()->GetPhotoId(1, 1, kTag), 2);  // the next stage
    EXPECT_TRUE(ShowPhotoUtil::Links().LocalFilePath(2).has_value());
}

// A photo that cannot be fetched (its files named by a local path) is left out: the bar waits
// for the photos after it up to the saved stage, and the rest are still fetched.
TEST_F(LoadingTest, APhotoThatCannotBeFetchedLeavesTheOthersToLoad) {
    for (const int stage : {0, 2}) {
        SCOPED_TRACE("saved stage " + std::to_string(stage));
        if (!Overlay()) {  // the next start, with no configuration yet
            GameConst::isGetConfig() = false;
            GameConst::PageMgr()->showLoading();
            host.loop().RunFrames(1);
        }
        qg::SettingsStore::Main().SetInt(GameLevelInfoManager::STAGE_KEY, stage);
        GamePhotoManager::Instance()->RemoveUserBg();
        V4PhotoLoader::ClearAllCache();
        routes.ServePhotos(server, 3, 1);
        ConfigIn(0);
        ASSERT_TRUE(host.loop().PumpUntil([] { return GameLayout::TopLayout()->childCount() == 0; }, 20));
        if (stage == 2) {
            EXPECT_TRUE(PhotoStored(2) && PhotoStored(3));  // in before the page opened
        }
        ASSERT_TRUE(host.loop().PumpUntil([] { return PhotoStored(3); }, 20));
        EXPECT_TRUE(PhotoStored(2));
        EXPECT_FALSE(PhotoStored(1));
        EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), 2);  // the first photo fetched
    }
}

// Nothing to fetch the set from (offline), a refused set, a list shorter than the saved stage, a
// failed download: the bar completes at once. A set without the level's character lifts the
// ceiling without speeding the bar up: full after 40 s at 2.5% per second.
struct FailureCase {
    const char* name;
    void (*prepare)(Routes& routes, PhotoTestServer& server);
    double seconds;  // at most, from the configuration on
    int loadsOn = 0;  // the last photo still fetched behind the page (0: none)
};
class LoadingFailureTest : public LoadingTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LoadingFailureTest, TheBarCompletesWithoutThePhotos) {
    GetParam().prepare(routes, server);
    const double start = qg::Time::time;
    ConfigIn(0);
    ASSERT_TRUE(PumpUntilPage());
    EXPECT_LT(qg::Time::time - start, GetParam().seconds);
    EXPECT_EQ(ShownPage(), "GamePage(Clone)");
    if (GetParam().loadsOn > 0) {
        const int last = GetParam().loadsOn;
        ASSERT_TRUE(host.loop().PumpUntil([last] { return PhotoStored(last); }, 20));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoadingFailureTest,
    testing::Values(
        FailureCase{"Offline", [](Routes&, PhotoTestServer&) { qg::AppSettings::Set("server_url", "http://127.0.0.1:9/api"); }, 4},
        FailureCase{"Refused", [](Routes& r, PhotoTestServer&) { r.SetReply({{"code", 0}}); }, 2},
        FailureCase{"NoCharacter", [](Routes& r, PhotoTestServer&) { r.SetReply({{"code", 1}, {"data", {{"other", qg::Json::array()}}}}); }, 40.5},
        FailureCase{"ShortList",
                    [](Routes& r, PhotoTestServer& s) {
                        qg::SettingsStore::Main().SetInt(GameLevelInfoManager::STAGE_KEY, 2);
                        r.ServePhotos(s, 1);
                    }, 2},
        FailureCase{"DownloadFails", [](Routes& r, PhotoTestServer& s) {
                        r.ServePhotos(s, 3);
                        r.Media(VideoPath(1), "");  // an empty body fails the download
                    }, 2, 3}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The first page once the bar is full.
struct PageCase {
    const char* name;
    int level;
    bool storyShown;
    int openStory;
    const char* startPage;
    const char* page;
    LevelType gameType;  // a cold start plays Normal; Lottery here shows whether it was set
};
class LoadingPageTest : public LoadingTest, public testing::WithParamInterface<PageCase> {};

TEST_P(LoadingPageTest, OpensTheFirstPage) {
    const PageCase c = GetParam();
    qg::SettingsStore::Main().SetInt(GameDataManager::GameLevelKey, c.level);
    qg::SettingsStore::Main().SetInt(GameDataManager::GameShowMovieKey, c.storyShown ? 100 : 0);
    qg::AppSettings::Set("start_page", c.startPage);
    GameDataManager::GameType() = LevelType::Lottery;
    routes.SetReply({{"code", 0}});
    ConfigIn(c.openStory);
    ASSERT_TRUE(PumpUntilPage());
    EXPECT_EQ(ShownPage(), std::string(c.page) + "(Clone)");
    EXPECT_EQ(GameDataManager::GameType(), c.gameType);
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LoadingPageTest,
    testing::Values(PageCase{"Level1StoryToPlay", 1, false, 1, "", "HomePage", LevelType::Lottery},
                    PageCase{"Level1NoStory", 1, false, 0, "", "GamePage", LevelType::Normal},
                    PageCase{"Level1StoryShown", 1, true, 1, "", "GamePage", LevelType::Normal},
                    PageCase{"Level5", 5, false, 0, "", "HomePage", LevelType::Lottery},
                    PageCase{"Level5StoryShown", 5, true, 1, "", "HomePage", LevelType::Lottery},
                    PageCase{"DeveloperBoard", 5, false, 1, "GamePage", "GamePage", LevelType::Normal},
                    PageCase{"DeveloperLobby", 1, false, 0, "HomePage", "HomePage", LevelType::Lottery}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(LoadingTest, TheFirstPhotoBecomesTheWallpaperOnlyWhenThereIsNone) {
    routes.ServePhotos(server, 3);
    for (const int preset : {0, 7}) {
        SCOPED_TRACE("wallpaper before: " + std::to_string(preset));
        if (!Overlay()) {  // the next start, with no configuration yet
            GameConst::isGetConfig() = false;
            GameConst::PageMgr()->showLoading();
            host.loop().RunFrames(1);
        }
        if (preset > 0) GamePhotoManager::Instance()->SetUserBg(preset);
        V4PhotoLoader::ClearAllCache();
        ConfigIn(0);
        ASSERT_TRUE(host.loop().PumpUntil([] { return GameLayout::TopLayout()->childCount() == 0; }, 20));
        EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), preset > 0 ? preset : 1);
        // The other photos load behind the page; the next start begins after them.
        ASSERT_TRUE(host.loop().PumpUntil([] { return PhotoStored(3); }, 20));
    }
}

class LoadingTutorialTest : public LoadingTest, public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(LoadingTutorialTest, AnUnfinishedTutorialStartsAgainAtTheConfiguration) {
    const auto [stored, expected] = GetParam();
    routes.SetReply({{"code", 0}});
    qg::SettingsStore::Main().SetInt(GameDataManager::GameGuideStep, stored);
    ConfigIn();
    EXPECT_EQ(GameDataManager::Instance().GetGuideStep(), expected);
    EXPECT_TRUE(PumpUntilPage());
}

INSTANTIATE_TEST_SUITE_P(StoredSteps, LoadingTutorialTest,
                         testing::Values(std::pair{3, 0}, std::pair{7, 0}, std::pair{8, 8}, std::pair{9, 9}));

} // namespace
