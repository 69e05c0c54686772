/*
 * Tests the records of unlocked characters, kept in memory as one plain list and one list per
 * level, and stored as two texts. Ids are parted by commas, and level entries such as 3|10,11 by
 * semicolons. The tests plant such texts, change the records with or without saving, and reload
 * the store from its file to tell memory from what was written. The last test looks up a
 * configuration entry instead.
 */
#include "progression/UnlockCharacterManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using qg::SettingsStore;

namespace {

class UnlockCharacterManagerTest : public ::testing::Test {
protected:
    // The manager lives on through this, so a change that was not saved is missing from the store
    // while its memory still has it.
    void Restart() { SettingsStore::ResetMainForTests(host.dataDir() / "settings.json"); }
    // The default tells an absent key from one stored as an empty text, which is what the manager
    // writes for empty records.
    std::string Stored(std::string_view key) { return SettingsStore::Main().GetString(key, "<none>"); }
    // Has to run before the manager is first asked for, or be followed by LoadData, because the
    // texts are read at those moments.
    void Store(const std::string& clear, const std::string& levels) {
        SettingsStore::Main().SetString(UnlockCharacterManager::CLEAR_UNLOCK_KEY, clear);
        SettingsStore::Main().SetString(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY, levels);
    }

    // Each test has its own scene, so the manager is made anew on first use.
    qg::HeadlessHost host;
};

TEST_F(UnlockCharacterManagerTest, StoredTextsLoadSkippingWhatDoesNotParse) {
    // Of the level entries only 3|10,11 and 4| are kept. The empty part, x|5 with no level number,
    // 5 with no bar and 5|1|2 with two bars are dropped. Level 4 is then known but has no ids.
    Store("1,,2,a", "3|10,11;;x|5;5|1|2;4|");
    UnlockCharacterManager& records = *UnlockCharacterManager::Instance();
    EXPECT_EQ(records.gameObject()->name(), "UnlockCharacterManager");
    EXPECT_EQ(records.GetClearUnlockCharacters(), (std::vector<int>{1, 2}));
    EXPECT_EQ(records.GetAllLevelsWithExtraUnlock(), (std::vector<int>{3, 4}));
    EXPECT_EQ(records.GetLevelExtraUnlockCharacters(3), (std::vector<int>{10, 11}));
    EXPECT_TRUE(records.IsInLevelExtraUnlock(4));
    EXPECT_TRUE(records.GetLevelExtraUnlockCharacters(4).empty());
    EXPECT_FALSE(records.IsInLevelExtraUnlock(5));

    records.SaveData();  // levels with empty lists are left out
    EXPECT_EQ(Stored(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY), "3|10,11");
    EXPECT_EQ(Stored(UnlockCharacterManager::CLEAR_UNLOCK_KEY), "1,2");

    // A level named twice keeps its last entry, so level 3 ends with 12 alone and not with 10 and
    // 12.
    Store("", "3|10;3|12");
    records.LoadData();
    EXPECT_EQ(records.GetLevelExtraUnlockCharacters(3), (std::vector<int>{12}));
    EXPECT_EQ(records.GetClearUnlockCharacters(), (std::vector<int>{1, 2}));  // an empty text changes nothing
}

TEST_F(UnlockCharacterManagerTest, AddingRecordsAnIdOnceAndSavesBothKeysWhenAsked) {
    UnlockCharacterManager& records = *UnlockCharacterManager::Instance();
    EXPECT_TRUE(records.AddToLevelExtraUnlock(3, 10, true));
    EXPECT_FALSE(records.AddToLevelExtraUnlock(3, 10, true));
    Restart();
    EXPECT_EQ(Stored(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY), "3|10");
    EXPECT_EQ(Stored(UnlockCharacterManager::CLEAR_UNLOCK_KEY), "");

    // A repeated id writes nothing, even to a store changed behind the manager's back.
    SettingsStore::Main().SetString(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY, "changed");
    EXPECT_FALSE(records.AddToLevelExtraUnlock(3, 10, true));
    EXPECT_EQ(Stored(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY), "changed");

    EXPECT_TRUE(records.AddToLevelExtraUnlock(7, 99, false));  // in memory only
    Restart();
    EXPECT_EQ(Stored(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY), "3|10");
    // A save writes the whole record, so it also carries out 7|99, which had stayed in memory
    // since the unsaved call above.
    EXPECT_TRUE(records.AddToLevelExtraUnlock(3, 2207, true));
    EXPECT_TRUE(records.AddToClearUnlock(4, true));
    Restart();
    EXPECT_EQ(Stored(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY), "3|10,2207;7|99");
    EXPECT_EQ(Stored(UnlockCharacterManager::CLEAR_UNLOCK_KEY), "4");

    // Ranges pass over ids already there, 4 in the plain list and 99 under level 7, and add the
    // others in the order given.
    records.AddRangeToClearUnlock({10, 4, 5}, false);
    records.AddRangeToLevelExtraUnlock(7, {99, 5, 6}, false);
    // The plain list comes first, then the levels, with each id once: 4, 10, 5, then 2207 from
    // level 3, whose 10 is a repeat, then 99 and 6 from level 7, whose 5 is a repeat.
    EXPECT_EQ(records.GetAllUnlockedCharacters(), (std::vector<int>{4, 10, 5, 2207, 99, 6}));
    EXPECT_EQ(records.GetAllLevelExtraUnlockCharacters(), (std::vector<int>{10, 2207, 99, 5, 6}));
    EXPECT_EQ(records.GetAllLevelExtraUnlockTotalCount(), 5);
    EXPECT_TRUE(records.IsUnlocked(6));
    EXPECT_TRUE(records.IsInAnyExtraUnlock(2207));
    // Id 4 is in the plain list alone, so the question about levels misses it.
    EXPECT_FALSE(records.IsInAnyLevelExtraUnlock(4));
}

TEST_F(UnlockCharacterManagerTest, RemovingTheLastIdDropsTheLevelAndEmptyRecordsSaveAsEmptyTexts) {
    UnlockCharacterManager& records = *UnlockCharacterManager::Instance();
    records.AddToLevelExtraUnlock(5, 77, false);
    // Neither call finds its target, as level 6 has no record and id 1 is not under level 5, so 77
    // is still there to be removed next.
    EXPECT_FALSE(records.RemoveFromLevelExtraUnlock(6, 77, true));
    EXPECT_FALSE(records.RemoveFromLevelExtraUnlock(5, 1, true));
    // Taking out the only id erases level 5 itself, and the save that follows writes two empty
    // texts.
    EXPECT_TRUE(records.RemoveFromLevelExtraUnlock(5, 77, true));
    EXPECT_FALSE(records.IsInLevelExtraUnlock(5));
    Restart();
    EXPECT_EQ(Stored(UnlockCharacterManager::LEVEL_EXTRA_UNLOCK_KEY), "");
    EXPECT_EQ(Stored(UnlockCharacterManager::CLEAR_UNLOCK_KEY), "");

    records.AddToClearUnlock(8, true);
    // The id was saved when added but is removed in memory only, so the store still holds 8 until
    // the reset deletes the key.
    EXPECT_TRUE(records.RemoveFromClearUnlock(8, false));
    EXPECT_FALSE(records.RemoveFromClearUnlock(8, false));
    records.ResetAllData();
    Restart();
    EXPECT_FALSE(SettingsStore::Main().HasKey(UnlockCharacterManager::CLEAR_UNLOCK_KEY));
    EXPECT_EQ(records.GetClearUnlockCount(), 0);
}

TEST_F(UnlockCharacterManagerTest, TheLoverEntryOfALevelIsTheFirstOneNamingIt) {
    UnlockCharacterManager& records = *UnlockCharacterManager::Instance();
    EXPECT_FALSE(records.GetLoverItemByLevel(2).has_value());  // no configuration yet
    auto config = std::make_shared<GameConfig>();
    // Two entries name level 2; bea stands before cleo and is the one returned. No entry names
    // level 3, so that lookup comes back empty.
    config->LoverInfo = {{1, "anna", "coin", 100, 0}, {2, "bea", "ad", 3, 5}, {2, "cleo", "diamond", 9, 0}};
    GameConst::gameConfig() = config;
    ASSERT_TRUE(records.GetLoverItemByLevel(2).has_value());
    EXPECT_EQ(records.GetLoverItemByLevel(2)->tag, "bea");
    EXPECT_FALSE(records.GetLoverItemByLevel(3).has_value());
}

} // namespace
