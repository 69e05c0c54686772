/*
 * Checks the records of revivals used per level and level type, both in memory and as the text
 * stored under "LevelDataList". A lookup may create a record without storing it, while a change
 * writes the whole list, so the tests compare the stored text after each kind of call. Reloading
 * from disk then proves what a later run would see. The manager is a singleton, so each test first
 * loads from the new host's fresh store to drop what the last one left.
 */
#include "board/GameRevivalManager.h"
#include "platform/core/LogCapture.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GameRevivalManagerTest : ::testing::Test {
    // Declared before the manager reference so that the store exists before the manager is first
    // used.
    qg::HeadlessHost host;
    GameRevivalManager& revival = GameRevivalManager::Instance();

    void SetUp() override { revival.LoadData(); }  // fresh store: no records
    // The marker tells a missing key from a stored empty text.
    static std::string Stored() { return qg::SettingsStore::Main().GetString("LevelDataList", "<absent>"); }
    // The records as the next run loads them from disk.
    void Reload() {
        // Reopens the same path, so the records come from the file and not from values still held
        // in memory.
        qg::SettingsStore::ResetMainForTests(qg::SettingsStore::Main().Path());
        revival.LoadData();
    }
};

} // namespace

TEST_F(GameRevivalManagerTest, FirstLossMakesARecordInMemoryOnlyAndARevivalStoresIt) {
    LevelData& first = revival.GetLevelData(5, LevelType::Normal);
    EXPECT_EQ(first.level, 5);
    EXPECT_EQ(first.adCount, 0);
    EXPECT_FALSE(first.usedCoin);
    EXPECT_EQ(revival.levelDataList.size(), 1u);
    EXPECT_EQ(Stored(), "<absent>");

    revival.IncrementAdCount(5, LevelType::Normal);
    // The exact text is the save format: renaming a field or changing a level type's number would
    // lose players' records. Normal is stored as 0.
    EXPECT_EQ(Stored(), R"({"dataList":[{"level":5,"adCount":1,"usedCoin":false,"levelType":0}]})");
    Reload();
    // The size is checked first, because GetLevelData would make up a missing record.
    ASSERT_EQ(revival.levelDataList.size(), 1u);
    EXPECT_EQ(revival.GetLevelData(5, LevelType::Normal).adCount, 1);

    revival.DeleteLevelData(5, LevelType::Normal);
    // Deleting the last record stores an empty list; ClearAllData removes the key itself.
    EXPECT_EQ(Stored(), R"({"dataList":[]})");
    Reload();
    EXPECT_TRUE(revival.levelDataList.empty());
}

TEST_F(GameRevivalManagerTest, RecordsArePerLevelAndLevelType) {
    revival.IncrementAdCount(5, LevelType::Normal);
    revival.UpdateCoinUsage(5, LevelType::Extra, true);
    revival.AddOrUpdateLevelData(6, LevelType::Normal, 3, false);
    revival.AddOrUpdateLevelData(6, LevelType::Normal, 2, true);  // updates, no second record
    Reload();

    // Four calls but three pairs of level and type: 5 Normal, 5 Extra and 6 Normal.
    ASSERT_EQ(revival.levelDataList.size(), 3u);
    EXPECT_EQ(revival.GetLevelData(5, LevelType::Normal).adCount, 1);
    // One ad without coins does not finish the revivals, while using coins does, even with no ads.
    EXPECT_FALSE(revival.GetFinishRevival(5, LevelType::Normal));
    EXPECT_EQ(revival.GetLevelData(5, LevelType::Extra).adCount, 0);
    EXPECT_TRUE(revival.GetFinishRevival(5, LevelType::Extra));
    // The second call replaces the count, 3 becoming 2, and does not add to it.
    EXPECT_EQ(revival.GetLevelData(6, LevelType::Normal).adCount, 2);
    EXPECT_EQ(revival.GetLevelDataByLevel(5).size(), 2u);
    EXPECT_EQ(revival.GetLevelDataByType(LevelType::Normal).size(), 2u);

    revival.DeleteLevelData(5, LevelType::Extra);  // the other type of level 5 stays
    Reload();
    EXPECT_EQ(revival.levelDataList.size(), 2u);
    EXPECT_EQ(revival.GetLevelData(5, LevelType::Normal).adCount, 1);

    revival.ClearAllData();
    EXPECT_EQ(Stored(), "<absent>");
    EXPECT_TRUE(revival.GetAllLevelData().empty());
}

TEST_F(GameRevivalManagerTest, DeletingAnAbsentPairLeavesTheStoreAlone) {
    revival.IncrementAdCount(2, LevelType::Normal);
    const std::string before = Stored();
    revival.GetLevelData(9, LevelType::Normal);  // in memory only
    revival.DeleteLevelData(3, LevelType::Normal);
    // Had the delete written anything, the unsaved level 9 would now show in the text.
    EXPECT_EQ(Stored(), before);
    revival.DeleteLevelData(9, LevelType::Normal);  // removes the unsaved record, stores the rest
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(revival.levelDataList.size(), 1u);
}

TEST_F(GameRevivalManagerTest, UnreadableStoredTextLoadsAsNoRecordsAndIsReplaced) {
    // Empty text, broken JSON, a list of the wrong type, a missing list and a bare null must all
    // load without an exception.
    for (const char* text : {"", "{not json", R"({"dataList":"x"})", R"({"other":1})", "null"}) {
        SCOPED_TRACE(text);
        qg::SettingsStore::Main().SetString("LevelDataList", text);
        LogCapture log;
        revival.LoadData();
        EXPECT_TRUE(revival.levelDataList.empty());
    }
    {
        qg::SettingsStore::Main().SetString("LevelDataList", "{not json");
        LogCapture log;
        revival.LoadData();
        EXPECT_TRUE(log.Contains("加载关卡数据时出错: "));
    }
    revival.IncrementAdCount(1, LevelType::Normal);
    // A failed load leaves the manager usable: the next change starts from an empty list and
    // overwrites the bad text.
    EXPECT_EQ(Stored(), R"({"dataList":[{"level":1,"adCount":1,"usedCoin":false,"levelType":0}]})");
}
