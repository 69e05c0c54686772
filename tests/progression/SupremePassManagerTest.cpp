/*
 * Follows a thirty-day season of the pass through start, expiry and restart, together with its
 * claims and block balance, on a clock the test moves by hand. The pass manager is a singleton
 * that works on the settings store, so the tests also read or plant raw keys.
 */
#include "progression/SupremePassManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using qg::SettingsStore;

namespace {

class SupremePassManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 09:00 UTC with an offset of 3600 seconds is 10:00 local time, the hour that appears in
        // the stored end of the season.
        clock = std::make_shared<qg::ManualWallClock>(*qg::DateTimeText::ParseRoundTrip("2026-05-10T09:00:00Z"), 3600);
        qg::Time::SetWallClock(clock);
        auto config = std::make_shared<GameConfig>();
        config->SupremePassInfo.durationTime = 30;
        // The first number of a row is its tier. The tiers 1, 4 and 8 have gaps, so the next tier
        // comes from the row order and not from adding one.
        config->SupremePassInfo.supremeAwards = {{1, 3, 0, "coin", 50, "diamond", 5}, {4, 0, 0, "undo", 1, "coin", 80},
                                                 {8, 2, 0, "Remove", 1, "Refresh", 2}};
        GameConst::gameConfig() = config;
    }
    void TearDown() override {
        // The clock is shared by the whole process, so it is taken out here lest later tests run
        // on a stopped time.
        qg::Time::SetWallClock(nullptr);
    }
    void AdvanceHours(int hours) { clock->Set(clock->UtcNow() + std::chrono::hours(hours)); }

    qg::HeadlessHost host;
    std::shared_ptr<qg::ManualWallClock> clock;
    SupremePassManager& pass = SupremePassManager::Instance();
};

TEST_F(SupremePassManagerTest, ASeasonStartsRunsOutAndStartsAgainWithNothingKept) {
    EXPECT_FALSE(pass.IsStartSupremePass());
    EXPECT_TRUE(pass.IsExpired());  // no end stored: the earliest time
    EXPECT_EQ(pass.GetRemainingDays(), 0);
    // Blocks are not counted while no season runs; the call is ignored.
    pass.AddSpeBlock(2);
    EXPECT_EQ(pass.GetSpeBlockCount(), 0);

    pass.SetStartSupremePass();
    EXPECT_TRUE(pass.IsStartSupremePass());
    // Thirty days from 10 May: 21 lead to 31 May and 9 more to 9 June, at the same local hour.
    EXPECT_EQ(SettingsStore::Main().GetString("SupremePass_ExpireDate"), "2026-06-09 10:00:00");
    EXPECT_EQ(pass.GetRemainingDays(), 30);
    AdvanceHours(30);
    EXPECT_EQ(pass.GetRemainingDays(), 28);  // 28 days and 18 hours, truncated
    pass.AddSpeBlock(4);
    pass.ClaimLevel(1, false);
    pass.SetStartSupremePass();  // running: nothing changes
    EXPECT_EQ(pass.GetSpeBlockCount(), 4);

    // The clock is now 30 days and 6 hours past the start, so the season is over. Its 4 blocks
    // stay readable but no more are added, and the next start clears them along with the claims.
    AdvanceHours(29 * 24);
    EXPECT_TRUE(pass.IsExpired());
    pass.AddSpeBlock(1);
    EXPECT_EQ(pass.GetSpeBlockCount(), 4);
    pass.SetStartSupremePass();
    EXPECT_EQ(pass.GetSpeBlockCount(), 0);
    EXPECT_TRUE(pass.GetClaimedLevels(false).empty());
    EXPECT_EQ(pass.GetRemainingDays(), 30);

    // An end date that does not parse counts as expired, not as running.
    SettingsStore::Main().SetString("SupremePass_ExpireDate", "next week");
    EXPECT_TRUE(pass.IsExpired());
}

TEST_F(SupremePassManagerTest, ClaimsMoveTheCurrentTierAndTheListsReadBackWhatIsReadable) {
    EXPECT_EQ(pass.GetCurrentLevel(), 1);
    // The current tier is the one after the latest claim, not after the highest, and the claim's
    // flag makes no difference: 4 leads to 8, and the later claim of 1 leads back to 4.
    pass.ClaimLevel(4, true);
    EXPECT_EQ(pass.GetCurrentLevel(), 8);
    pass.ClaimLevel(8, false);
    EXPECT_EQ(pass.GetCurrentLevel(), 8);  // the last tier stays current
    pass.ClaimLevel(1, false);
    EXPECT_EQ(pass.GetCurrentLevel(), 4);  // an earlier claim moves it back
    EXPECT_EQ(pass.GetClaimedLevels(false), (std::vector<int>{8, 1}));
    EXPECT_TRUE(pass.IsLevelClaimed(4, true));
    EXPECT_FALSE(pass.IsLevelClaimed(4, false));

    // A part must be an integer from end to end: 7b is dropped whole, not read as 7, while -2 is
    // accepted.
    SettingsStore::Main().SetString("SupremePass_FreeClaimed", "3,x,,12,7b,-2");
    EXPECT_EQ(pass.GetClaimedLevels(false), (std::vector<int>{3, 12, -2}));

    pass.SetSpeBlockCount(4);
    // Spending is all or nothing: 4 less 3 leaves 1, and the second request for 3 is refused with
    // that 1 untouched.
    EXPECT_TRUE(pass.SpendSpeBlock(3));
    EXPECT_FALSE(pass.SpendSpeBlock(3));
    EXPECT_EQ(pass.GetSpeBlockCount(), 1);
}

} // namespace
