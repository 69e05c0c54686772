/*
 * Runs the loading page against a local photo server and checks how long it stays, where it leads
 * and what it shows meanwhile. The in-game flag decides the direction: towards the lobby the bar
 * simply fills, towards the board it also waits for the preload of the level's first photo. Tests
 * set the flag, the level and the server's replies before opening the page, then move the loop's
 * time and look at the page shown. The background choice is tested apart from the page, as a table
 * of stored photo sets.
 */
#include "screens/InGameLoading.h"

#include "app/LanguageManager.h"
#include "content/GamePhotoManager.h"
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "screens/ScreensTestSupport.h"
#include "support/VideoClip.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace screenstest;

namespace {

class InGameLoadingTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpScreens(host, server);
        // Each test gets a fresh configuration, marked as received, so changes such as the tip
        // list do not carry over.
        GameConst::gameConfig() = OneCharacterConfig();
        GameConst::isGetConfig() = true;
    }
    void TearDown() override {
        // Comes before the screens are taken down, while host and screens are still there for file
        // work that has not finished.
        FlushFiles(host);
        TearDownScreens();
    }

    // Writes the stored value directly, so it has to be called before Open or BackgroundPhotoId
    // reads the level.
    void SetLevel(int level) { qg::SettingsStore::Main().SetInt(GameDataManager::GameLevelKey, level); }
    // Opens the page as the level's openers do and lets it start.
    InGameLoading* Open() {
        // The frame after ShowPage lets the page start. The result is null when no loading page is
        // in the layer, which the tests assert against.
        GameConst::PageMgr()->ShowPage("InGameLoading");
        host.loop().RunFrames(1);
        qg::GameObject* page = GameLayout::PageLayout()->gameObject()->Find("InGameLoading(Clone)");
        return page ? page->GetComponent<InGameLoading>() : nullptr;
    }
    // A stored set of photos with those ids for the level.
    static void StoreSet(int level, std::vector<int> ids) {
        V4PhotoItem set;
        std::vector<V4PhotoInfo> list;
        for (int id : ids) list.push_back(V4PhotoInfo{id, "", "", "", "", ""});
        set.Items.insert_or_assign(kTag, list);
        V4PhotoManager::Instance()->SavePhotoItem(level, set);
    }

    // The order matters: routes is built on server, and host, declared last, is destroyed first,
    // while the server and the template folder still exist.
    PhotoTestServer server{kKey};
    Routes routes{server};
    TemplateFolder templates;
    qg::HeadlessHost host;
};

TEST_F(InGameLoadingTest, LeavingTheBoardFillsTheBarInAQuarterSecondAndOpensTheLobby) {
    GameLevelInfoManager::IsInGame() = false;
    InGameLoading* page = Open();
    ASSERT_NE(page, nullptr);
    // At 4 per second the bar is near 0.8 after 0.2 s and full after 0.25 s, so the two steps of
    // 0.2 s and 0.1 s fall on either side of the change of page.
    host.loop().Advance(0.2);
    EXPECT_GT(page->slider->value(), 0.75f);  // 4 per second
    EXPECT_LT(page->slider->value(), 1.0f);
    EXPECT_EQ(ShownPage(), "InGameLoading(Clone)");
    host.loop().Advance(0.1);
    EXPECT_EQ(ShownPage(), "HomePage(Clone)");
    EXPECT_EQ(server.Count(), 0u);  // nothing to prepare on the way out
}

TEST_F(InGameLoadingTest, EnteringLevelOneWaitsAtNinetyFivePercentForTheFirstPhoto) {
    // With the usual bound the page would give up waiting before the 25 seconds below are over.
    qg::AppSettings::Set("preload_wait_seconds", "600");  // the bar as it creeps, without the bound
    GameLevelInfoManager::IsInGame() = true;
    SetLevel(1);
    routes.ServePhotos(server, 3);
    // The photo's picture can arrive but its video is held back, which shows that the bar waits
    // for both files.
    routes.Hold(VideoPath(1));  // the first photo's second file
    InGameLoading* page = Open();
    ASSERT_NE(page, nullptr);
    qg::Transform* bg = page->transBg.Get();
    ASSERT_NE(bg, nullptr);

    ASSERT_TRUE(host.loop().PumpUntil([&] { return Asked(server, VideoPath(1)); }, 20));
    // The bar needs about 19 s to creep up, so after 25 s it has stopped at its limit and is not
    // just passing it.
    host.loop().Advance(25);
    EXPECT_NEAR(page->slider->value(), 0.95f, 0.003f);
    EXPECT_EQ(page->text->text(), "95%");
    EXPECT_EQ(ShownPage(), "InGameLoading(Clone)");
    // Level 1 asks for level 0's photo, which does not exist: no background.
    EXPECT_FALSE(bg->gameObject()->Find("video")->activeSelf());
    EXPECT_FALSE(bg->gameObject()->Find("img")->GetComponent<qg::Image>()->texture().Valid());

    routes.Open(VideoPath(1));
    ASSERT_TRUE(host.loop().PumpUntil([] { return ShownPage() == "GamePage(Clone)"; }, 20));
    // Checked as soon as the board appears: picture and video of photo 1 must already be on disk
    // by then.
    EXPECT_TRUE(std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(1, "s", "png")));
    EXPECT_TRUE(std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(1, "v", "mp4")));
    EXPECT_EQ(V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(1, kTag), (std::vector<int>{1, 2, 3}));
    // The other photos go on downloading behind the board.
    ASSERT_TRUE(host.loop().PumpUntil([] { return PhotoStored(3); }, 20));
}

TEST_F(InGameLoadingTest, AFailedSetReleasesTheBarAtOnce) {
    GameLevelInfoManager::IsInGame() = true;
    SetLevel(2);
    // The request is answered, but with a failure code and no set, so there is no photo left to
    // wait for.
    routes.SetReply({{"code", 0}});
    ASSERT_NE(Open(), nullptr);
    // Taken from the loop's own time, so the limit does not depend on how fast the machine is.
    const double start = qg::Time::time;
    ASSERT_TRUE(host.loop().PumpUntil([] { return ShownPage() == "GamePage(Clone)"; }, 20));
    EXPECT_LT(qg::Time::time - start, 2.0);  // the creeping bar alone takes 19 s
}

// A photo API that does not answer holds the board back only for the preload's bound; the
// preload goes on behind the board, and the set and files it brings later are where the board
// looks for a stage's media.
TEST_F(InGameLoadingTest, AHangingPhotoApiHoldsTheBoardBackOnlyForTheBound) {
    GameLevelInfoManager::IsInGame() = true;
    SetLevel(2);
    routes.ServePhotos(server, 3);
    routes.Hold(kSetPath);
    ASSERT_NE(Open(), nullptr);
    // 11.8 s is still within the bound and 12.3 s is past it, so the two checks enclose the moment
    // of release.
    host.loop().Advance(11.8);
    EXPECT_EQ(ShownPage(), "InGameLoading(Clone)");
    host.loop().Advance(0.5);
    EXPECT_EQ(ShownPage(), "GamePage(Clone)");

    routes.Open(kSetPath);  // the set arrives late
    ASSERT_TRUE(host.loop().PumpUntil([] { return PhotoStored(3); }, 20));
    // Stages count from zero: stage 1 is the second photo of the set, id 2.
    EXPECT_EQ(V4PhotoManager::Instance()->GetPhotoId(2, 1, kTag), 2);  // the next stage's photo
    EXPECT_TRUE(ShowPhotoUtil::Links().LocalFilePath(2).has_value());
}

// A first photo that cannot be fetched (its files named by a local path) releases the bar as
// a fetched one does, and the photos after it are still fetched.
TEST_F(InGameLoadingTest, APhotoThatCannotBeFetchedLeavesTheOthersToLoad) {
    GameLevelInfoManager::IsInGame() = true;
    SetLevel(2);
    routes.ServePhotos(server, 3, 1);
    ASSERT_NE(Open(), nullptr);
    const double start = qg::Time::time;
    ASSERT_TRUE(host.loop().PumpUntil([] { return ShownPage() == "GamePage(Clone)"; }, 20));
    EXPECT_LT(qg::Time::time - start, 2.0);
    // Waits for the last photo; by then photo 2 must be stored as well, and photo 1 must have left
    // no files that count as stored.
    ASSERT_TRUE(host.loop().PumpUntil([] { return PhotoStored(3); }, 20));
    EXPECT_TRUE(PhotoStored(2));
    EXPECT_FALSE(PhotoStored(1));
}

// inGame tells whether the page leads into the level or out of it, and an expected id of 0 means
// no background.
struct BackgroundCase {
    const char* name;
    LevelType gameType;
    bool inGame;
    int level;
    std::map<int, int> stored;  // level -> its first photo id
    int expected;
};
class InGameLoadingBackgroundTest : public InGameLoadingTest, public testing::WithParamInterface<BackgroundCase> {};

TEST_P(InGameLoadingBackgroundTest, PicksTheBackgroundPhoto) {
    const BackgroundCase& c = GetParam();
    // The ids run on from the first, so a wrong pick within a set shows up as, say, 502 instead of
    // 501.
    for (const auto& [level, id] : c.stored) StoreSet(level, {id, id + 1, id + 2});
    GameDataManager::GameType() = c.gameType;
    // The history level and the saved level get the same number, so the game type alone decides
    // which rule applies.
    GameDataManager::HistoryLevel() = c.level;
    GameLevelInfoManager::IsInGame() = c.inGame;
    SetLevel(c.level);
    EXPECT_EQ(InGameLoading::BackgroundPhotoId(), c.expected);
}

// Going into a normal level takes the first photo of the level before, or level 1's when that set
// is missing: level 6 gives 501, or 101 without level 5, even though 601 is stored. Leaving takes
// the level's own photo. A history level uses its own set and does not fall back, so it ends at 0.
// The names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rules, InGameLoadingBackgroundTest,
    testing::Values(BackgroundCase{"IntoLevel6", LevelType::Normal, true, 6, {{5, 501}, {1, 101}}, 501},
                    BackgroundCase{"IntoLevel6WithoutLevel5", LevelType::Normal, true, 6, {{1, 101}, {6, 601}}, 101},
                    BackgroundCase{"IntoLevel1NothingStored", LevelType::Normal, true, 1, {}, 0},
                    BackgroundCase{"IntoLevel1WithItsSet", LevelType::Normal, true, 1, {{1, 101}}, 101},
                    BackgroundCase{"OutOfLevel6", LevelType::Normal, false, 6, {{6, 601}, {5, 501}}, 601},
                    BackgroundCase{"History3", LevelType::History, true, 3, {{3, 301}, {2, 201}}, 301},
                    BackgroundCase{"History3WithoutSet", LevelType::History, true, 3, {{1, 101}}, 0}),
    [](const testing::TestParamInfo<BackgroundCase>& info) { return std::string(info.param.name); });

TEST_F(InGameLoadingTest, PlaysTheVideoOfTheLevelBeforeBehindTheBar) {
    // The clip is put in the cache under the name the loader would give it, so the page finds it
    // without a download.
    ASSERT_TRUE(qgtest::WriteVideoClip(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(501, "v", "mp4"), {}));
    StoreSet(5, {501, 502, 503});
    GameLevelInfoManager::IsInGame() = false;  // no preload to wait for
    // On the way out the level's own set counts, so level 5 leads to photo 501.
    SetLevel(5);
    InGameLoading* page = Open();
    ASSERT_NE(page, nullptr);
    qg::GameObject* video = page->transBg->gameObject()->Find("video");
    auto* player = video->GetComponent<qg::VideoPlayer>();
    ASSERT_TRUE(host.loop().PumpUntil([&] { return video->activeSelf() && player->isPlaying(); }, 20));
    EXPECT_NE(player->url.find("501_v.mp4"), std::string::npos);
}

// special and typeNumber are separate fields of the event: History is reported with type 3 and
// still not as special.
struct AnalyticsCase {
    LevelType gameType;
    bool special;
    int typeNumber;
};
class InGameLoadingAnalyticsTest : public InGameLoadingTest, public testing::WithParamInterface<AnalyticsCase> {};

TEST_P(InGameLoadingAnalyticsTest, ReportsThePageWithTheLevelAndItsKind) {
    GameDataManager::GameType() = GetParam().gameType;
    // Both level sources hold 4, so the History case has a valid level as well as the others.
    GameDataManager::HistoryLevel() = 4;
    SetLevel(4);
    ASSERT_NE(Open(), nullptr);
    const auto events = Events("page_show");
    ASSERT_EQ(events.size(), 1u);
    const int level = GameDataManager::Instance().GetGameLevel();
    EXPECT_EQ(events[0].dump(), qg::Json({{"page_name", "In_Game_Loading"},
                                          {"game_level", level},
                                          {"is_special", GetParam().special},
                                          {"game_type", GetParam().typeNumber}})
                                    .dump());
}

INSTANTIATE_TEST_SUITE_P(Kinds, InGameLoadingAnalyticsTest,
                         testing::Values(AnalyticsCase{LevelType::Normal, false, 0}, AnalyticsCase{LevelType::Special, true, 1},
                                         AnalyticsCase{LevelType::History, false, 3}));

TEST_F(InGameLoadingTest, ShowsALocalisedTipFromTheConfiguration) {
    Language row;
    row.key = "tip_b";
    row.en = "Tip B";
    GameConst::gameConfig()->Language = {row};
    qg::AppSettings::Set("language", "en");
    qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
    LanguageManager::Instance()->OnInitDataEnd();

    // A single entry leaves no choice, so the expected tip is certain; it is a key and not the
    // text itself.
    GameConst::gameConfig()->InGameTips = {"tip_b"};
    InGameLoading* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tips->text(), "Tip B");

    // An empty list leaves the line as the template has it; the rest still starts.
    GameConst::gameConfig()->InGameTips.clear();
    page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tips->text(), "");
    // Half a second is twice what the bar needs on the way to the lobby, so an empty tip list has
    // not stopped it.
    host.loop().Advance(0.5);
    EXPECT_EQ(ShownPage(), "HomePage(Clone)");
}

} // namespace
