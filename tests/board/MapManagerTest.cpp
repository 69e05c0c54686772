#include "ads/AdsComponents.h"
#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "board/MapManager.h"
#include "platform/core/LogCapture.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/Files.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MapManagerTest : ::testing::Test {
    qg::HeadlessHost host;
    MapManager& map = MapManager::Instance();
    std::vector<int> adRequests;  // the level's merge count at every forced-interstitial reply

    void SetUp() override {
        auto config = std::make_shared<GameConfig>();
        config->ads_config.merge = {0, 10, 8};
        GameConst::gameConfig() = config;
        GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_CONFLATE_AD, {this, &MapManagerTest::Hear});
        map.LevelCombineDataManager();  // fresh data folder: no counts
    }
    void TearDown() override {
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_CONFLATE_AD, {this, &MapManagerTest::Hear});
    }
    void Hear(std::uint32_t, const std::any&) {
        adRequests.push_back(map.GetCombineCount(GameDataManager::Instance().GetGameLevel()));
    }
    void Merge(int times) {
        for (int i = 0; i < times; ++i) map.AddConflateTimes(1);
    }
    // The names of the merge sounds played (no clips are loaded, so each play names itself).
    std::vector<std::string> Sounds(LogCapture& log) {
        std::vector<std::string> names;
        for (auto& line : log.Lines())
            if (line.text.starts_with("Sound not found: ")) names.push_back(line.text.substr(17));
        return names;
    }
};

} // namespace

TEST_F(MapManagerTest, MergesAreCountedPerLevelAndInTotalAndTheFileKeepsTheCounts) {
    GameDataManager::Instance().SetGameLevel(3);
    Merge(2);
    GameDataManager::Instance().SetGameLevel(1);
    Merge(1);
    EXPECT_EQ(map.GetCombineCount(3), 2);
    EXPECT_EQ(map.GetCombineCount(1), 1);
    EXPECT_EQ(map.GetCombineCount(2), 0);
    EXPECT_EQ(map.GetConflateTimes(), 3);

    // Levels in the order first counted, indented by two spaces.
    const std::string expected = "{\n  \"3\": 2,\n  \"1\": 1\n}";
    EXPECT_TRUE(host.loop().PumpUntil(
        [&] { return qg::Files::ReadAllText(qg::Files::DataPath("levelCombineData.json")) == expected; }, 5));
    map.combineCounts.clear();
    map.LevelCombineDataManager();
    EXPECT_EQ(map.GetCombineCount(3), 2);

    // The total is written without a save of the store: it reached the disk with the level's
    // save after the first two merges, the third is lost when the store is reloaded unsaved.
    qg::SettingsStore::ResetMainForTests(qg::SettingsStore::Main().Path());
    EXPECT_EQ(map.GetConflateTimes(), 2);
    EXPECT_EQ(map.GetCombineCount(3), 2);
}

TEST_F(MapManagerTest, DamagedFilesLoadAsNoCountsAndAreKeptAside) {
    const std::filesystem::path file = qg::Files::DataPath("levelCombineData.json");
    const std::filesystem::path aside = file.string() + ".corrupt";
    // One nests an unknown member far too deeply before a count.
    const std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"1":2})";
    const std::string cases[] = {"{\n  \"3\": 12,\n  \"1\"", "not json", "[1, 2]", "null", R"({"x": 1})", deep,
                                 R"({"1": "many"})"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_TRUE(qg::Files::WriteAllText(file, text));
        LogCapture log;
        map.LevelCombineDataManager();
        EXPECT_TRUE(map.combineCounts.empty());
        EXPECT_EQ(log.Count(qg::Log::Level::Error), 1);
        EXPECT_FALSE(qg::Files::Exists(file));
        EXPECT_TRUE(qg::Files::ReadAllText(aside) == text);  // not printed: the deep text is 0.2 MB
    }
    // The next change writes a fresh file and leaves the damaged one as it was.
    GameDataManager::Instance().SetGameLevel(1);
    Merge(1);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return qg::Files::ReadAllText(file) == "{\n  \"1\": 1\n}"; }, 5));
    EXPECT_EQ(qg::Files::ReadAllText(aside), R"({"1": "many"})");
    map.LevelCombineDataManager();
    EXPECT_EQ(map.GetCombineCount(1), 1);
}

TEST_F(MapManagerTest, MergeIntervalPerLevelWithTheLastEntryBeyondTheList) {
    struct Case {
        std::vector<int> merge;
        int level;
        int interval;
    } cases[] = {
        {{0, 10, 8}, 1, 0}, {{0, 10, 8}, 2, 10}, {{0, 10, 8}, 3, 8}, {{0, 10, 8}, 40, 8},
        {{0, 10, 8}, 0, 0}, {{0, 10, 8}, -2, 0}, {{}, 5, 0},         {{6}, 1, 6},
    };
    for (const Case& c : cases) {
        GameConst::gameConfig()->ads_config.merge = c.merge;
        EXPECT_EQ(map.GetMergeAdTimes(c.level), c.interval) << "level " << c.level;
    }
    GameConst::gameConfig().reset();
    EXPECT_EQ(map.GetMergeAdTimes(3), 0);
}

TEST_F(MapManagerTest, ForcedInterstitialAtEveryNthMergeOfALevelAcrossRetries) {
    GameDataManager::Instance().SetGameLevel(1);
    Merge(25);  // interval 0: never
    EXPECT_TRUE(adRequests.empty());

    GameDataManager::Instance().SetGameLevel(2);
    Merge(20);
    EXPECT_EQ(adRequests, (std::vector<int>{10, 20}));

    adRequests.clear();
    GameDataManager::Instance().SetGameLevel(5);
    Merge(7);  // a lost attempt; the retry's first merge is the 8th of the level
    EXPECT_TRUE(adRequests.empty());
    Merge(1);
    EXPECT_EQ(adRequests, (std::vector<int>{8}));
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_CONFLATE_AD);
    EXPECT_EQ(std::any_cast<int>(ShowAdManager::Instance().AdReward()), 0);
}

TEST_F(MapManagerTest, NoForcedInterstitialWhileAnAdCountdownIsOpen) {
    RegisterAppFrameComponents();
    RegisterAdsComponents();
    GameLayout::CreateLayers(host.engine());
    GameConst::PopupMgr().Reset(qg::GameObject::Create("Main")->AddComponent<PopupManager>());
    GameConst::PopupMgr()->ShowPopup(UIConst::AdCountDownForce);
    ASSERT_TRUE(GameConst::PopupMgr()->CheckUIIsOpen(UIConst::AdCountDownForce));

    GameDataManager::Instance().SetGameLevel(3);
    Merge(8);  // reaches the interval: nothing
    EXPECT_TRUE(adRequests.empty());
    GameConst::PopupMgr()->ClosePopup(UIConst::AdCountDownForce);
    host.loop().Advance(1.0 / 60);
    Merge(7);  // the next request waits for the next multiple
    EXPECT_TRUE(adRequests.empty());
    Merge(1);
    EXPECT_EQ(adRequests, (std::vector<int>{16}));
}

TEST_F(MapManagerTest, SpecialSoundEveryPlaySpecialSthMergeOnlyInThePlatformVariant) {
    GameConst::gameConfig()->PlaySpecialS = 5;
    GameConst::gameConfig()->SUrls = {"a.mp3", "b.mp3"};
    GameDataManager::Instance().SetGameLevel(1);
    auto play = [&](int merges) {
        LogCapture log;
        for (int i = 0; i < merges; ++i) {
            map.PlayConflateSounds();  // before the merge is counted, as the board does
            map.AddConflateTimes(1);
        }
        return Sounds(log);
    };

    std::vector<std::string> plain = play(10);  // GameId 0
    EXPECT_EQ(plain, std::vector<std::string>(10, "mergequen"));

    GameConst::gameConfig()->GameId = 100;
    std::vector<std::string> sounds = play(10);  // merges 11..20 overall
    for (int i = 0; i < 10; ++i) {
        const int merge = 11 + i;
        SCOPED_TRACE(merge);
        if (merge % 5 == 0) {
            EXPECT_TRUE(sounds[i] == "cut1" || sounds[i] == "cut2") << sounds[i];
        } else {
            EXPECT_EQ(sounds[i], "mergequen");
        }
    }

    GameConst::gameConfig()->SUrls.clear();  // no extra sounds: always the first
    std::vector<std::string> more = play(5);
    EXPECT_EQ(more.back(), "cut1");

    GameConst::gameConfig()->PlaySpecialS = 0;  // switched off
    EXPECT_EQ(play(5), std::vector<std::string>(5, "mergequen"));
}

TEST(MapManagerFlags, WinFlagIsNeverSet) {
    EXPECT_FALSE(MapManager::isGameWin());
    EXPECT_EQ(MapManager::Instance().GetItemWAndH(), (std::pair<float, float>{15.0f, 15.2f}));
}
