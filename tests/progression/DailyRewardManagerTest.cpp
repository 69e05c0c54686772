/*
 * Checks the daily reward cycle against a clock the test moves by hand: when a cycle starts, which
 * days can be claimed, how claims are stored as text and what a claim pays. The manager is a
 * process-wide singleton, so the fixture resets it before each test, and the tests reach its
 * stored state through its settings keys. Reading the settings store again from disk plays the
 * part of an app restart. The last two tests leave the calendar aside and put made-up reward
 * tables through the award lookup and the payout.
 */
#include "progression/DailyRewardManager.h"

#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"

#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using qg::SettingsStore;
using namespace std::chrono;

namespace {

class DailyRewardManagerTest : public ::testing::Test {
protected:
    // 22:30 local time on 10 May (UTC+1).
    void SetUp() override {
        clock = std::make_shared<qg::ManualWallClock>(*qg::DateTimeText::ParseRoundTrip("2026-05-10T21:30:00Z"), 3600);
        // The clock goes in first, so that whatever asks for today from here on gets the test's
        // date.
        qg::Time::SetWallClock(clock);
        daily.ResetDailyReward();
    }
    // The clock is global. Left in place, it would set the time for later tests too.
    void TearDown() override { qg::Time::SetWallClock(nullptr); }
    // Replaces the settings store with one read from settings.json, so a value that was held in
    // memory but not saved is gone afterwards.
    void Restart() { SettingsStore::ResetMainForTests(host.dataDir() / "settings.json"); }
    void AdvanceHours(int hours) { clock->Set(clock->UtcNow() + std::chrono::hours(hours)); }

    qg::HeadlessHost host;
    std::shared_ptr<qg::ManualWallClock> clock;
    DailyRewardManager& daily = DailyRewardManager::Instance();
};

TEST_F(DailyRewardManagerTest, ACycleBeginsTodayAndIsSaved) {
    EXPECT_FALSE(daily.IsDailyRewardActive());
    // This is more than a read: with no start date stored, it takes today's local date, begins the
    // cycle and saves it.
    EXPECT_EQ(daily.LoadStartDate(), year_month_day{2026y / May / 10});
    EXPECT_TRUE(daily.IsDailyRewardActive());
    Restart();
    EXPECT_EQ(SettingsStore::Main().GetString(DailyRewardManager::StartDateKey), "2026-05-10");

    // A start date that does not read as yyyy-MM-dd begins a new cycle today; claims stay.
    SettingsStore::Main().SetString(DailyRewardManager::ClaimedDaysKey, "1,2");
    unsigned dayOfMonth = 10;
    // Among these are slashes, a month without its leading zero and a 30 February. The clock moves
    // on a day each time, so that a new start on 11, 12, 13 or 14 May can be told from the
    // previous start being kept.
    for (const char* bad : {"10/05/2026", "2026-5-10", "2026-02-30", ""}) {
        SettingsStore::Main().SetString(DailyRewardManager::StartDateKey, bad);
        AdvanceHours(24);
        ++dayOfMonth;
        EXPECT_EQ(daily.LoadStartDate(), year_month_day{2026y / May / std::chrono::day{dayOfMonth}}) << bad;
        EXPECT_EQ(SettingsStore::Main().GetString(DailyRewardManager::StartDateKey),
                  "2026-05-" + std::to_string(dayOfMonth));
        EXPECT_EQ(daily.GetDaysSinceStart(), 0);
    }
    EXPECT_EQ(daily.LoadClaimedDays(), (std::vector<int>{1, 2}));
}

TEST_F(DailyRewardManagerTest, AnEntryBecomesClaimableOnItsCalendarDayAndStaysSo) {
    daily.LoadStartDate();
    EXPECT_EQ(daily.GetDaysSinceStart(), 0);
    EXPECT_TRUE(daily.CanClaimReward(1, 1));
    // The second argument is the reward's day, counted from 1. A day is open once it is at most
    // the days since the start plus 1, so day 0 is open from the beginning.
    EXPECT_TRUE(daily.CanClaimReward(9, 0));
    EXPECT_FALSE(daily.CanClaimReward(2, 2));

    AdvanceHours(2);  // 00:30 local on 11 May: the next calendar day
    // Two hours have passed, yet the count is 1, because calendar dates are compared and not spans
    // of 24 hours.
    EXPECT_EQ(daily.GetDaysSinceStart(), 1);
    EXPECT_TRUE(daily.CanClaimReward(2, 2));
    EXPECT_FALSE(daily.CanClaimReward(3, 3));

    AdvanceHours(24 * 3);  // skipped three days: everything up to day 5 waits to be claimed
    EXPECT_EQ(daily.GetDaysSinceStart(), 4);
    for (int day = 1; day <= 5; ++day) EXPECT_TRUE(daily.CanClaimReward(day, day)) << day;
    // Claims need not follow the order of the days: 3 is taken before 2, and 2 stays open.
    daily.ClaimReward(1);
    daily.ClaimReward(3);
    EXPECT_FALSE(daily.CanClaimReward(1, 1));
    EXPECT_TRUE(daily.CanClaimReward(2, 2));
    EXPECT_TRUE(daily.HasClaimedId(3));
    EXPECT_EQ(daily.GetMaxClaimedId(), 3);

    Restart();  // claims are saved at once
    EXPECT_EQ(SettingsStore::Main().GetString(DailyRewardManager::ClaimedDaysKey), "1,3");

    daily.ResetDailyReward();
    EXPECT_FALSE(daily.IsDailyRewardActive());
    // Entry 2 was not claimed before the reset; it is refused because no cycle is active.
    EXPECT_FALSE(daily.CanClaimReward(2, 2));
    EXPECT_EQ(daily.GetMaxClaimedId(), 0);
    Restart();
    EXPECT_FALSE(SettingsStore::Main().HasKey(DailyRewardManager::StartDateKey));
    EXPECT_FALSE(SettingsStore::Main().HasKey(DailyRewardManager::ClaimedDaysKey));
}

TEST_F(DailyRewardManagerTest, ClaimedPartsThatAreNoIntegersAreSkipped) {
    // Spaces around a number and a leading sign are accepted, so " 4 " reads as 4 and "+5" as 5.
    // 7.5 is no integer and 99999999999 does not fit an int, so both are dropped while their
    // neighbours stay. Duplicates are kept.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"1,x,3", {1, 3}}, {"", {}}, {" 4 ,+5,-6,,7.5,99999999999", {4, 5, -6}}, {"2,2", {2, 2}}};
    for (const auto& [text, ids] : cases) {
        SettingsStore::Main().SetString(DailyRewardManager::ClaimedDaysKey, text);
        EXPECT_EQ(daily.LoadClaimedDays(), ids) << text;
    }
    // The ids are written in the order given, and the maximum goes by value: 7 stands first here,
    // not last.
    daily.SaveClaimedIds({7, 1, 4});
    EXPECT_EQ(SettingsStore::Main().GetString(DailyRewardManager::ClaimedDaysKey), "7,1,4");
    EXPECT_EQ(daily.GetMaxClaimedId(), 7);
}

AwardsItem Award(std::string type, float num) { return AwardsItem{std::move(type), num}; }

TEST_F(DailyRewardManagerTest, AClaimPaysTheAwardsOfTheEntryWhoseIdWasClaimed) {
    DailyRewardInfo info;
    // Ids that differ from the days: entry 12 is the second day's, milestone 2 comes on day 5.
    info.part1 = {{11, 1, 0, {Award("coin", 10)}}, {12, 2, 0, {Award("diamond", 1)}}, {13, 3, 0, {}}};
    // Id 13 is in both tables, with an empty award list in the first, so the lookup has to go on
    // to this one.
    info.part2 = {{2, 5, 0, {Award("undo", 3)}}, {13, 9, 0, {Award("Remove", 4)}}};
    const std::pair<int, std::vector<std::string>> cases[] = {
        {11, {"coin"}},
        {12, {"diamond"}},
        {2, {"undo"}},     // not the day-2 entry's diamond
        {13, {"Remove"}},  // a day entry without awards leaves them to the milestone
        {1, {}},           // no entry has that id
    };
    for (const auto& [id, types] : cases) {
        std::vector<std::string> found;
        for (const AwardsItem& award : DailyRewardManager::FindClaimAwards(info, id)) found.push_back(award.type);
        EXPECT_EQ(found, types) << id;
    }
    // Where every id is its day, the awards are those of that day.
    info.part1 = {{1, 1, 0, {Award("coin", 1)}}, {2, 2, 0, {Award("coin", 2)}}};
    info.part2 = {{10, 10, 0, {Award("diamond", 3)}}};
    // at() throws on an empty result, so a failed lookup fails the test instead of reading past
    // the end.
    EXPECT_FLOAT_EQ(DailyRewardManager::FindClaimAwards(info, 2).at(0).num, 2);
    EXPECT_EQ(DailyRewardManager::FindClaimAwards(info, 10).at(0).type, "diamond");
}

TEST_F(DailyRewardManagerTest, AnAwardPaysEveryWordItsTypeHoldsAtTheRate) {
    auto config = std::make_shared<GameConfig>();
    // The type is searched for known words, so "coins" counts as coin and "undoRefresh" pays two
    // tools. "gem" holds none of them and pays nothing.
    config->DailyRewardInfo.part1 = {{5, 1, 0,
                                      {Award("coins", 2.5f), Award("diamond", 2.5f), Award("Remove", 1.25f),
                                       Award("addGrid", 0), Award("undoRefresh", 1.5f), Award("gem", 9)}}};
    GameConst::gameConfig() = config;
    std::map<std::string, int> tools;
    // The extra 1000 counts the addGrid calls. That award is 0, so a total of 1000 means one call
    // with the number 0, where 2000 would mean two.
    DailyRewardManager::Links().AddTool.Wire([&tools](const std::string& tool, int num) { tools[tool] += num + 1000 * (tool == "addGrid"); });
    GameDataManager& data = GameDataManager::Instance();
    // The balances belong to a shared object and may start anywhere, so the test checks what was
    // gained.
    const float coins = data.GetCoins();
    const int diamonds = data.GetDiamonds();

    daily.AddDailyItemReward(5, 2);
    EXPECT_FLOAT_EQ(data.GetCoins(), coins + 5);
    EXPECT_EQ(data.GetDiamonds(), diamonds + 5);
    // 1.25 x 2 = 2.5 goes to the even 2; 1.5 x 2 = 3 for both words of "undoRefresh".
    EXPECT_EQ(tools, (std::map<std::string, int>{{"Remove", 2}, {"addGrid", 1000}, {"undo", 3}, {"Refresh", 3}}));

    daily.AddDailyItemReward(6, 2);  // no such entry: nothing
    EXPECT_FLOAT_EQ(data.GetCoins(), coins + 5);
    // The configuration is global too and is cleared for the tests that follow.
    GameConst::gameConfig().reset();
}

} // namespace
