#include "progression/DailyGiftManager.h"

#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using qg::SettingsStore;

namespace {

class DailyGiftManagerTest : public ::testing::Test {
protected:
    // 22:30 local time on 10 May (UTC+1).
    void SetUp() override {
        clock = std::make_shared<qg::ManualWallClock>(*qg::DateTimeText::ParseRoundTrip("2026-05-10T21:30:00Z"), 3600);
        qg::Time::SetWallClock(clock);
        SettingsStore::Main().DeleteKey(DailyGiftManager::LastClaimDateKey);
    }
    void TearDown() override { qg::Time::SetWallClock(nullptr); }
    void AdvanceHours(int hours) { clock->Set(clock->UtcNow() + std::chrono::hours(hours)); }

    qg::HeadlessHost host;
    std::shared_ptr<qg::ManualWallClock> clock;
    DailyGiftManager& gift = DailyGiftManager::Instance();
};

TEST_F(DailyGiftManagerTest, DueUntilMarkedThenAgainOnTheNextLocalDay) {
    EXPECT_TRUE(gift.CanClaimDailyReward());  // never paid
    gift.MarkRewardClaimed();
    EXPECT_FALSE(gift.CanClaimDailyReward());

    // The mark is the local date and is saved: a reload of the store still holds it.
    SettingsStore::ResetMainForTests(host.dataDir() / "settings.json");
    EXPECT_EQ(SettingsStore::Main().GetString(DailyGiftManager::LastClaimDateKey), "2026-05-10");
    EXPECT_FALSE(gift.CanClaimDailyReward());

    AdvanceHours(1);  // 23:30 local: still the same day
    EXPECT_FALSE(gift.CanClaimDailyReward());
    AdvanceHours(1);  // 00:30 local on 11 May
    EXPECT_TRUE(gift.CanClaimDailyReward());
    gift.MarkRewardClaimed();
    EXPECT_EQ(SettingsStore::Main().GetString(DailyGiftManager::LastClaimDateKey), "2026-05-11");
    EXPECT_FALSE(gift.CanClaimDailyReward());
}

TEST_F(DailyGiftManagerTest, AnyOtherStoredTextMakesTheGiftDue) {
    // A later day (the device's date set back) and texts that are no date all count as another day.
    for (const char* stored : {"2026-05-09", "2026-05-11", "2030-01-01", "10/05/2026", "", "garbage"}) {
        SettingsStore::Main().SetString(DailyGiftManager::LastClaimDateKey, stored);
        EXPECT_TRUE(gift.CanClaimDailyReward()) << stored;
    }
    SettingsStore::Main().SetString(DailyGiftManager::LastClaimDateKey, "2026-05-10");
    EXPECT_FALSE(gift.CanClaimDailyReward());
}

} // namespace
