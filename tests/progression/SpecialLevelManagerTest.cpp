/*
 * Exercises the special level's state that outlives the process: the drawn level, the chosen photo
 * and the list of closed levels, all held in the settings store. Tests change state through the
 * manager, reload the store from its file to mimic a restart, and read the raw keys to see what
 * was really written.
 */
#include "progression/SpecialLevelManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/core/LogCapture.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using qg::Json;
using qg::SettingsStore;

namespace {

class SpecialLevelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The singleton outlives each fixture, so a level or photo held since the previous test
        // has to be dropped here.
        special.CleanSpecialLevelInfo();
    }
    // Reloads the store alone. The manager keeps what it holds in memory, so after this call it is
    // the raw keys that tell what reached the file.
    void Restart() { SettingsStore::ResetMainForTests(host.dataDir() / "settings.json"); }
    void UseLevels(std::vector<int> levels) {
        auto config = std::make_shared<GameConfig>();
        config->SpecialLevelInfo.GameLevels = std::move(levels);
        GameConst::gameConfig() = config;
    }
    // The two adjacent raw literals join into one JSON text. Its type and id are what the file
    // name spe_42_s is later built from.
    static Json Photo() {
        return Json::parse(R"({"type":"spe","imageInfoDetail":{"imageInfo":{"id":42,"l":"L","s":"S","v":"","hid":"h42"},)"
                           R"("timeDate":"2026-05-10 21:30:00"}})");
    }

    qg::HeadlessHost host;
    SpecialLevelManager& special = SpecialLevelManager::Instance();
};

TEST_F(SpecialLevelManagerTest, TheLevelIsDrawnOnceAndKeptUntilTheSpecialLevelCloses) {
    UseLevels({12, 30, 45});
    EXPECT_TRUE(special.IsNewGame());
    special.GetGameLevel();
    const int drawn = SpecialLevelManager::specialLevel();
    // Which of the three levels comes up is not fixed, so any is accepted and later calls are
    // compared with this value.
    EXPECT_TRUE(drawn == 12 || drawn == 30 || drawn == 45) << drawn;
    EXPECT_FALSE(special.IsNewGame());
    Restart();
    EXPECT_EQ(SettingsStore::Main().GetInt("CurrentStartedLevel", -1), drawn);
    // Ten repeats make a redraw show itself: with an even draw from three levels, all ten would
    // match by luck about once in 59,000 runs.
    for (int i = 0; i < 10; ++i) {
        special.GetGameLevel();
        EXPECT_EQ(SpecialLevelManager::specialLevel(), drawn);
    }
    EXPECT_EQ(special.GetCurrentStartedLevel(), drawn);

    SettingsStore::Main().SetString(SpecialLevelManager::LIST_KEY, "3,7");
    special.SetCurrentSelectedPhotoItem(Photo());
    // Closing appends without looking for duplicates, so 3,7 and 7 give 3,7,7. The same call drops
    // the drawn level and the photo, which makes the next game a new one.
    special.SaveListToPrefs(7);
    EXPECT_TRUE(special.IsNewGame());
    EXPECT_FALSE(special.HasCurrentSelectedPhotoItem());
    Restart();
    EXPECT_EQ(SettingsStore::Main().GetString(SpecialLevelManager::LIST_KEY), "3,7,7");
    EXPECT_FALSE(SettingsStore::Main().HasKey("CurrentStartedLevel"));
    EXPECT_FALSE(SettingsStore::Main().HasKey("CurrentSelectedPhotoItem"));
}

TEST_F(SpecialLevelManagerTest, WithoutConfiguredLevelsNothingIsDrawnAndTheMainLineLevelIsKept) {
    LogCapture logs;
    SettingsStore::Main().SetInt("GameLevel", 5);
    special.GetGameLevel();  // no configuration at all
    // When nothing can be drawn, the value is the stored GameLevel: 5 here, and 6 after the key
    // changes, not a stale number.
    EXPECT_EQ(SpecialLevelManager::specialLevel(), 5);
    UseLevels({});
    SettingsStore::Main().SetInt("GameLevel", 6);
    special.GetGameLevel();
    EXPECT_TRUE(special.IsNewGame());
    EXPECT_FALSE(SettingsStore::Main().HasKey("CurrentStartedLevel"));
    EXPECT_EQ(SpecialLevelManager::specialLevel(), 6);
    EXPECT_TRUE(logs.Contains("no special levels configured"));
}

TEST_F(SpecialLevelManagerTest, ThePhotoIsStoredAndNamesItsFiles) {
    EXPECT_EQ(special.GetCurrentSelectedPhotoItemString("s"), "");
    // This form takes the type and the detail object apart and has to build the same record that
    // Photo() spells out whole.
    special.SetCurrentSelectedPhotoItem("spe", Photo()["imageInfoDetail"]);
    EXPECT_EQ(*special.CurrentSelectedPhotoItem(), Photo());
    EXPECT_EQ(special.GetCurrentSelectedPhotoItemString("s"), "spe_42_s");
    Restart();
    EXPECT_EQ(Json::parse(SettingsStore::Main().GetString("CurrentSelectedPhotoItem")), Photo());

    // An empty optional deletes the stored key as well as the choice. The text planted next equals
    // the old photo, so a photo still held would make the read below prove nothing.
    special.SetCurrentSelectedPhotoItem(std::nullopt);
    EXPECT_FALSE(SettingsStore::Main().HasKey("CurrentSelectedPhotoItem"));
    SettingsStore::Main().SetString("CurrentSelectedPhotoItem", Photo().dump());
    EXPECT_EQ(special.GetCurrentSelectedPhotoItem(), Photo());  // read from the store when none is held
    special.ClearCurrentSelectedPhotoItem();
    SettingsStore::Main().SetString("CurrentSelectedPhotoItem", "{broken");
    EXPECT_FALSE(special.HasCurrentSelectedPhotoItem());
    // A record nested far too deeply is no photo either.
    SettingsStore::Main().SetString("CurrentSelectedPhotoItem",
                                    R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"type":"girl"})");
    // The brackets balance, 100,000 each way, so the text is not simply cut short; the query has
    // to answer false without crashing.
    EXPECT_FALSE(special.HasCurrentSelectedPhotoItem());
}

TEST_F(SpecialLevelManagerTest, TheClosingListSkipsPartsThatAreNoIntegers) {
    SettingsStore::Main().SetString(SpecialLevelManager::LIST_KEY, "3,x,,5");
    // The x does not parse and the part between the two commas is empty. Both are skipped and the
    // rest keep their order.
    EXPECT_EQ(SpecialLevelManager::LoadListFromPrefs(), (std::vector<int>{3, 5}));

    // The answer is true when the current game level is on the stored list: 5 is on it, 4 is not.
    GameDataManager::Instance().SetGameLevel(5);
    EXPECT_TRUE(special.CurLevelNoFinishedSpecial());
    GameDataManager::Instance().SetGameLevel(4);
    EXPECT_FALSE(special.CurLevelNoFinishedSpecial());

    SpecialLevelManager::ClearListFromPrefs();
    Restart();
    EXPECT_TRUE(SpecialLevelManager::LoadListFromPrefs().empty());
    EXPECT_FALSE(special.CurLevelNoFinishedSpecial());
}

} // namespace
