/*
 * Checks the player's saved progress and identity: what the two data managers return, which events
 * they send and what is still there after a restart. Both managers are singletons that keep their
 * values in the main SettingsStore. The fixture records the events it watches in a global list,
 * and Restart reopens the store from its file, so only values that were saved come back. Tests
 * that depend on time put in a manual clock, and those that advance the level wire the links to
 * other subsystems with recording functions.
 */
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "platform/core/LogCapture.h"
#include "platform/core/Time.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"
#include "support/Links.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using qg::SettingsStore;

namespace {

// Holds a copy of the data, so a test can look at it after the send has returned.
struct Sent {
    std::uint32_t id;
    std::any data;
};
// Global because Record is a plain function and has no fixture to write to. It outlives each test,
// so SetUp empties it.
std::vector<Sent> sent;
void Record(std::uint32_t id, const std::any& data) { sent.push_back({id, data}); }

// Other events are not recorded, so the sizes the tests compare count these ids only.
constexpr std::uint32_t kWatched[] = {EventName::EVENT_GAME_ADD_COINS_ANI, EventName::EVENT_BTN_REFRESH_COINS,
                                      EventName::EVENT_GAME_ADD_DIAMOND_ANI, EventName::EVENT_BTN_REFRESH_DIAMOND,
                                      EventName::EVENT_GAME_REFRESH_PLAYER_INFO};

// The text has to be a valid round-trip time, since the result is dereferenced directly.
std::chrono::system_clock::time_point Utc(std::string_view roundTrip) {
    return *qg::DateTimeText::ParseRoundTrip(roundTrip);
}

class PlayerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        sent.clear();
        for (std::uint32_t id : kWatched) GameConst::Messenger().RegisterEvent(id, &Record);
    }
    // Takes a manual clock out again, so that the next test does not run on a frozen time.
    void TearDown() override { qg::Time::SetWallClock(nullptr); }
    // The process "dies" and starts again: whatever was not saved is gone.
    void Restart() { SettingsStore::ResetMainForTests(host.dataDir() / "settings.json"); }

    // Puts in a whole new configuration, so fields that are not passed here have their defaults.
    void UseConfig(float initCoin, int gameId) {
        auto config = std::make_shared<GameConfig>();
        config->InitCoin = initCoin;
        config->GameId = gameId;
        GameConst::gameConfig() = config;
    }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // manager is fetched and outlasts the log capture.
    qg::HeadlessHost host;
    GameDataManager& data = GameDataManager::Instance();
    LogCapture logs;
};

TEST_F(PlayerDataTest, FreshInstallDefaults) {
    // This read must not store its 0: once a configuration is in force, the same call has to give
    // InitCoin, 150.25.
    EXPECT_EQ(data.GetCoins(), 0.0f);  // no configuration in force yet
    EXPECT_FALSE(data.IsPlatformGame());

    UseConfig(150.25f, 100);
    EXPECT_EQ(data.GetSaveGameLevel(), 1);
    EXPECT_EQ(data.GetGameLevel(), 1);
    EXPECT_FLOAT_EQ(data.GetCoins(), 150.25f);
    EXPECT_EQ(data.GetDiamonds(), 0);
    EXPECT_EQ(data.GetGuideStep(), 0);
    EXPECT_FALSE(data.IsFinishGuide());
    EXPECT_EQ(data.GetLeftSpinSaveTimes(), 0);
    EXPECT_FALSE(data.IsShowMovie());
    EXPECT_TRUE(data.IsPlatformGame());
    UseConfig(0, 7);
    EXPECT_FALSE(data.IsPlatformGame());
}

TEST_F(PlayerDataTest, CoinsAreRoundedToTwoDecimalsHalfToEvenAndNeverNegative) {
    struct Case {
        float start;
        double add;
        float expected;
    };
    // 0.125 and 0.375 are exact in binary, so the first two cases are true ties and not values
    // just beside one. In the last, 1.504 becomes 150.4 hundredths, which rounds to 150.
    const Case cases[] = {
        {2.0f, 0.125, 2.12f},  // 212.5 goes to the even 212
        {2.0f, 0.375, 2.38f},  // 237.5 goes to the even 238
        {3.2f, -5.0, 0.0f},    // spending more than there is leaves 0
        {0.0f, -1.0, 0.0f},
        {10.0f, -2.5, 7.5f},
        {1.5f, 0.004, 1.5f},
    };
    for (const Case& c : cases) {
        // Writes the balance directly, so no case depends on the one before it.
        SettingsStore::Main().SetFloat(GameDataManager::PlayerHasCoins, c.start);
        data.AddCoins(c.add, false);
        EXPECT_FLOAT_EQ(data.GetCoins(), c.expected) << c.start << " + " << c.add;
    }
    // A stored balance with more decimals reads rounded; a negative one reads as 0.
    SettingsStore::Main().SetFloat(GameDataManager::PlayerHasCoins, 4.125f);
    // 412.5 hundredths is a tie again and goes to the even 412.
    EXPECT_FLOAT_EQ(data.GetCoins(), 4.12f);
    SettingsStore::Main().SetFloat(GameDataManager::PlayerHasCoins, -3.0f);
    EXPECT_EQ(data.GetCoins(), 0.0f);
}

TEST_F(PlayerDataTest, CoinsAndDiamondsSendTheFlyInOnlyForAShownGain) {
    data.AddCoins(10, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, EventName::EVENT_GAME_ADD_COINS_ANI);
    // any_cast throws unless the type matches exactly, so this also fixes the data as a double.
    // For diamonds it is an int.
    EXPECT_EQ(std::any_cast<double>(sent[0].data), 10.0);

    // A gain that is not to be shown and a spending that asks for the animation both give the
    // plain refresh, without data.
    for (auto [amount, ani] : {std::pair{10.0, false}, std::pair{-10.0, true}}) {
        sent.clear();
        data.AddCoins(amount, ani);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, EventName::EVENT_BTN_REFRESH_COINS);
        EXPECT_FALSE(sent[0].data.has_value());
    }

    sent.clear();
    data.AddDiamonds(5, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, EventName::EVENT_GAME_ADD_DIAMOND_ANI);
    EXPECT_EQ(std::any_cast<int>(sent[0].data), 5);

    // Zero is not a gain: even with the animation asked for, it sends only the refresh.
    for (auto [amount, ani] : {std::pair{0, true}, std::pair{3, false}, std::pair{-9, true}}) {
        sent.clear();
        data.AddDiamonds(amount, ani);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, EventName::EVENT_BTN_REFRESH_DIAMOND);
        EXPECT_FALSE(sent[0].data.has_value());
    }
    // Diamonds have no lower bound: 5 + 0 + 3 - 9.
    EXPECT_EQ(data.GetDiamonds(), -1);
}

TEST_F(PlayerDataTest, ProgressIsSavedAtEveryChange) {
    data.AddCoins(12.5, false);
    data.AddDiamonds(4, false);
    data.AddGameLotteryTimes();
    data.SetShowGameMovie();
    data.SetGuideStepSkip();
    data.SetGameLevel(9);
    // No test code saves before this, so each call above must have saved its own change.
    Restart();
    EXPECT_FLOAT_EQ(data.GetCoins(), 12.5f);
    EXPECT_EQ(data.GetDiamonds(), 4);
    EXPECT_EQ(data.GetLeftSpinSaveTimes(), 1);
    EXPECT_TRUE(data.IsShowMovie());
    // Skipping sets the step to 100, which counts as a finished guide.
    EXPECT_EQ(data.GetGuideStep(), 100);
    EXPECT_TRUE(data.IsFinishGuide());
    EXPECT_EQ(data.GetSaveGameLevel(), 9);

    data.ResetGuideInfos();
    data.AddGuideStep();
    data.ResetGameLevel();
    Restart();
    // The reset goes back to 0 and the one step after it gives 1.
    EXPECT_EQ(data.GetGuideStep(), 1);
    EXPECT_EQ(data.GetSaveGameLevel(), 1);
}

TEST_F(PlayerDataTest, AddGameLevelRecordsThePhotosAndAdvancesOnlyANormalLevel) {
    std::vector<std::string> calls;
    auto& links = GameDataManager::Links();
    links.GetCharacterTag.Wire([&](int level) {
        calls.push_back("tag " + std::to_string(level));
        return std::string("girl");
    });
    links.GetPhotosIdByCharacterTag.Wire([&](int level, const std::string& tag) {
        calls.push_back("ids " + std::to_string(level) + " " + tag);
        return std::vector<int>{301, 302, 303};
    });
    links.AddStoryIds.Wire([&](int level, const std::vector<int>& ids) {
        calls.push_back("story " + std::to_string(level) + " " + std::to_string(ids.size()));
    });
    links.SaveStage.Wire([&](int stage) {
        // Reads the level at the time of the call, which shows whether it had already advanced
        // when the stage was saved.
        calls.push_back("stage " + std::to_string(stage) + " at level " + std::to_string(data.GetSaveGameLevel()));
    });
    data.SetGameLevel(4);

    // For these types the call does nothing at all: no link is asked and the level stays 4.
    for (LevelType other : {LevelType::Extra, LevelType::Special, LevelType::History, LevelType::Lover}) {
        GameDataManager::GameType() = other;
        data.AddGameLevel();
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(data.GetSaveGameLevel(), 4);

    GameDataManager::GameType() = LevelType::Normal;
    data.AddGameLevel();
    // The tag, the photos and the story all get the finished level, 4. Only then does the level
    // move to 5, and the stage goes back to 0 last.
    EXPECT_EQ(calls, (std::vector<std::string>{"tag 4", "ids 4 girl", "story 4 3", "stage 0 at level 5"}));
    Restart();
    EXPECT_EQ(data.GetSaveGameLevel(), 5);

    // In a context where the subsystems are not wired, the step stops with the link's name.
    {
        qg::GameContext bare;
        try {
            data.AddGameLevel();
            ADD_FAILURE() << "an unwired link answered";
        } catch (const qg::UnwiredLink& e) {
            // The tag is the first link the step uses, so its name is the one reported.
            EXPECT_EQ(e.name(), "GameDataManager.GetCharacterTag");
        }
    }
}

TEST_F(PlayerDataTest, AddGameLevelSavesTheNextLevelAndItsFirstStageInOneSave) {
    data.SetGameLevel(4);
    SettingsStore::Main().SetInt("CurrentStage", 2);
    ASSERT_TRUE(SettingsStore::Main().Save());
    // What a restart would find on disk: (level, stage).
    auto onDisk = [&] {
        // A second store opened on the same file sees only what was saved, not what is still
        // pending in the main store.
        SettingsStore saved(host.dataDir() / "settings.json");
        return std::pair(saved.GetInt(GameDataManager::GameLevelKey), saved.GetInt("CurrentStage"));
    };
    std::vector<std::pair<int, int>> seen;
    auto& links = GameDataManager::Links();
    // These links are not looked at here, but an unwired one would throw before the stage is
    // reached.
    qgtest::WireIdle(links.GetCharacterTag, links.GetPhotosIdByCharacterTag, links.AddStoryIds);
    links.SaveStage.Wire([&](int stage) {
        seen.push_back(onDisk());  // a kill here must not find level 5 at stage 2
        SettingsStore& store = SettingsStore::Main();
        store.SetInt("CurrentStage", stage);
        // Writes both values together: the level AddGameLevel has set but not yet saved, and the
        // stage set just above.
        store.Save();
    });
    data.AddGameLevel();
    seen.push_back(onDisk());
    // The file goes straight from level 4, stage 2 to level 5, stage 0. A save of the level on its
    // own would have shown up as {5, 2}.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{4, 2}, {5, 0}}));
}

TEST_F(PlayerDataTest, GetGameLevelFollowsTheGameType) {
    data.SetGameLevel(7);
    GameDataManager::HistoryLevel() = 3;
    GameDataManager::Links().SpecialLevel.Wire([] { return 45; });
    std::optional<int> card = 12;
    // Captures the card by reference, so the reset further down reaches the link without wiring it
    // again.
    GameDataManager::Links().SelectedExtraLevel.Wire([&] { return card; });

    // Special, Extra and History have a source of their own; the other types listed read the saved
    // level, 7.
    const std::pair<LevelType, int> cases[] = {
        {LevelType::Normal, 7},   {LevelType::Special, 45}, {LevelType::Extra, 12}, {LevelType::History, 3},
        {LevelType::WallPack, 7}, {LevelType::Our, 7},      {LevelType::Lover, 7},  {LevelType::Lottery, 7},
    };
    for (auto [type, level] : cases) {
        GameDataManager::GameType() = type;
        EXPECT_EQ(data.GetGameLevel(), level) << static_cast<int>(type);
    }
    // An extra level without a selected card plays the main line instead of failing.
    card.reset();
    GameDataManager::GameType() = LevelType::Extra;
    EXPECT_EQ(data.GetGameLevel(), 7);
    EXPECT_TRUE(logs.Contains("without a selected card"));
}

TEST_F(PlayerDataTest, InitTimeCountsADayFromTheFirstRead) {
    auto clock = std::make_shared<qg::ManualWallClock>(Utc("2026-03-04T05:06:07Z"), 0);
    qg::Time::SetWallClock(clock);
    EXPECT_FALSE(data.initTime());
    // The first read stores the current time as Unix seconds in a string, and later reads count
    // from it.
    EXPECT_EQ(SettingsStore::Main().GetString("initTime"), std::to_string(1772600767));
    clock->Set(Utc("2026-03-05T05:06:07Z"));  // exactly a day later: not more than a day
    // The difference is 86400 seconds, which is not enough; one second more, 86401, is.
    EXPECT_FALSE(data.initTime());
    clock->Set(Utc("2026-03-05T05:06:08Z"));
    EXPECT_TRUE(data.initTime());

    clock->Set(Utc("2026-03-04T05:06:07Z"));
    // The clock is back at the first moment, so no time has passed by it. The true after the
    // restart therefore comes from this call and shows that it was saved.
    data.SetInitTime(false);
    Restart();
    EXPECT_TRUE(data.initTime());
}

TEST_F(PlayerDataTest, IdentityIsMadeOnceAndKeptAcrossARestart) {
    PlayerDataManager& player = PlayerDataManager::Instance();
    const std::string uuid = player.GetUUID();
    // The form of a random UUID: the third group starts with 4 and the fourth with 8, 9, a or b,
    // all in lower case.
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << uuid;
    EXPECT_EQ(player.GetUUID(), uuid);

    const std::string name = player.GetPlayerName();
    EXPECT_TRUE(std::regex_match(name, std::regex("Player[1-9][0-9]{5}"))) << name;
    // The default name is built from the UID, so the two have to agree.
    EXPECT_EQ(name, "Player" + player.GetUID());
    const int icon = player.GetPlayerIconIndex();
    EXPECT_GE(icon, 0);
    EXPECT_LE(icon, 7);

    Restart();
    EXPECT_EQ(player.GetUUID(), uuid);
    EXPECT_EQ(player.GetPlayerName(), name);
    // Skips the six letters of "Player".
    EXPECT_EQ(player.GetUID(), name.substr(6));
    EXPECT_EQ(player.GetPlayerIconIndex(), icon);
    // Making the identity on first read sends no event; only the setters below do, one each.
    EXPECT_TRUE(sent.empty());

    player.SetPlayerName("Quenby");
    player.SetPlayerIconIndex(5);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, EventName::EVENT_GAME_REFRESH_PLAYER_INFO);
    EXPECT_EQ(sent[1].id, EventName::EVENT_GAME_REFRESH_PLAYER_INFO);
    Restart();
    EXPECT_EQ(player.GetPlayerName(), "Quenby");
    EXPECT_EQ(player.GetPlayerIconIndex(), 5);
}

TEST_F(PlayerDataTest, TheUidReachesStorageOnlyWithTheNextSave) {
    PlayerDataManager& player = PlayerDataManager::Instance();
    const std::string uid = player.GetUID();
    EXPECT_TRUE(std::regex_match(uid, std::regex("[1-9][0-9]{5}"))) << uid;
    EXPECT_EQ(player.GetUID(), uid);
    // The UID was given out and repeated within the run, but it was only in memory, so the restart
    // loses it.
    Restart();  // died before any save
    EXPECT_FALSE(SettingsStore::Main().HasKey("UID"));

    const std::string kept = player.GetUID();
    // A save writes the whole store, so saving the icon also writes the pending UID.
    player.SetPlayerIconIndex(2);  // any explicit save takes it along
    Restart();
    EXPECT_EQ(player.GetUID(), kept);
}

TEST_F(PlayerDataTest, FirstLoginTimeIsStoredInRoundTripFormAndAnUnreadableOneReplaced) {
    qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(Utc("2026-03-04T05:06:07.1234567Z"), 3600));
    PlayerDataManager& player = PlayerDataManager::Instance();
    SettingsStore::Main().SetString(PlayerDataManager::FirstLoginTimeKey, "not a time");
    // Unreadable text is treated like a missing time: the current time takes its place and is
    // stored in UTC, ending in Z.
    EXPECT_EQ(player.EnsureFirstLoginTime(), Utc("2026-03-04T05:06:07.1234567Z"));
    EXPECT_EQ(SettingsStore::Main().GetString(PlayerDataManager::FirstLoginTimeKey), "2026-03-04T05:06:07.1234567Z");

    SettingsStore::Main().SetString(PlayerDataManager::FirstLoginTimeKey, "2025-01-02T03:04:05.0000000+02:00");
    Restart();  // the text above was never saved
    // The time ensured before the restart comes back, so EnsureFirstLoginTime had saved it.
    EXPECT_EQ(player.GetActiveTime(), Utc("2026-03-04T05:06:07.1234567Z"));
    SettingsStore::Main().SetString(PlayerDataManager::FirstLoginTimeKey, "2025-01-02T03:04:05.0000000+02:00");
    // A readable time is kept and its offset applied: 03:04:05 at +02:00 is 01:04:05 UTC.
    EXPECT_EQ(player.EnsureFirstLoginTime(), Utc("2025-01-02T01:04:05Z"));
}

TEST_F(PlayerDataTest, NetworkStatusIsAskedEveryTime) {
    PlayerDataManager& player = PlayerDataManager::Instance();
    const std::pair<qg::NetworkReachability, int> cases[] = {
        {qg::NetworkReachability::NotReachable, 0},
        {qg::NetworkReachability::ReachableViaCarrierDataNetwork, 2},
        {qg::NetworkReachability::ReachableViaLocalAreaNetwork, 3},
    };
    // The same manager is asked after each change, so an answer kept from an earlier call would
    // fail the next case.
    for (auto [reachability, status] : cases) {
        qg::Reachability::Set(reachability);
        EXPECT_EQ(player.GetNetworkStatus(), status);
    }
}

} // namespace
