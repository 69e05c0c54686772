/*
 * Drives the daily reward popup as a player would, opening it, pressing its buttons and checking
 * toggles, coins, diamonds, toasts and stored claims. The fixture stops the date at 10 May 2026
 * and configures seven paying days and two milestones. Each test writes a start date and a claim
 * list to the settings store before opening the popup, which works out from them what can be
 * claimed. Claims go back to the same store, so its raw text shows what was taken.
 */
#include "screens/DailyReward.h"

#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "screens/DailyRewardItem.h"
#include "screens/RewardsTestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using qg::SettingsStore;
using rewardstest::Award;

class DailyRewardTest : public rewardstest::RewardPopupTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so the lines below add to the configuration and replace the
        // clock it leaves behind.
        RewardPopupTest::SetUp();
        // 10:00 local on 10 May.
        clock_ = std::make_shared<qg::ManualWallClock>(*qg::DateTimeText::ParseRoundTrip("2026-05-10T09:00:00Z"), 3600);
        qg::Time::SetWallClock(clock_);
        DailyRewardManager::Instance().ResetDailyReward();
        // Day d pays d coins, at rate 2; the milestones pay diamonds.
        for (int day = 1; day <= 7; ++day)
            config_->DailyRewardInfo.part1.push_back({day, day, 0, {Award("coin", static_cast<float>(day))}});
        // The first number is the id written to the claim list, the second the day it falls due.
        // Both milestones lie beyond the seven day cells, and the last one, 14, is the full length
        // of the bar.
        config_->DailyRewardInfo.part2 = {{10, 10, 0, {Award("diamond", 3)}}, {14, 14, 0, {Award("diamond", 5)}}};
        SetCoins(0);
    }
    void TearDown() override {
        // The base tears down while the fixed clock is still in place, so nothing in it sees the
        // date jump.
        RewardPopupTest::TearDown();
        qg::Time::SetWallClock(nullptr);
    }
    // The cycle began `daysAgo` calendar days before today, with these ids claimed.
    static void Cycle(int daysAgo, const std::string& claimed) {
        SettingsStore& store = SettingsStore::Main();
        // The start day itself counts as day 1: 9 days ago is 1 May, which makes today day 10. A
        // negative number puts the start after today, so -2 gives 12 May.
        const auto start = std::chrono::sys_days{std::chrono::year{2026} / std::chrono::May / 10} - std::chrono::days(daysAgo);
        store.SetString(DailyRewardManager::StartDateKey, qg::DateTimeText::FormatLocalDate(start, 0));
        store.SetString(DailyRewardManager::ClaimedDaysKey, claimed);
    }
    DailyReward* Open() { return RewardPopupTest::Open<DailyReward>("DailyReward"); }
    // The day cells whose toggle is on (1-based days).
    static std::vector<int> Selected(const DailyReward& popup) {
        // Cells are indexed from 0 and days from 1, hence the added one.
        std::vector<int> on;
        for (std::size_t i = 0; i < popup.togs.size(); ++i)
            if (popup.togs[i]->tog->isOn()) on.push_back(static_cast<int>(i) + 1);
        return on;
    }
    static std::string Claimed() { return SettingsStore::Main().GetString(DailyRewardManager::ClaimedDaysKey); }

    std::shared_ptr<qg::ManualWallClock> clock_;
};

TEST_F(DailyRewardTest, TheCalendarSelectsTheEarliestClaimableDayAndPaysItTwice) {
    struct Case {
        const char* name;
        int daysAgo;
        const char* claimed;
        int selected;        // the id a claim takes; -1 for none
        float paid;          // coins paid by one claim
        int selectedAfter;   // the selection after that claim
    };
    // At rate 2, day 2 pays 4 coins. In the row with skipped days the cycle began on 6 May, so
    // today is day 5 and days 2 to 5 are open; one claim takes 2 and the selection moves to 3. A
    // selection of -1 afterwards means nothing is left for today.
    const Case cases[] = {
        {"first day", 0, "", 1, 2, -1},
        {"next day", 1, "1", 2, 4, -1},
        {"three days skipped", 4, "1", 2, 4, 3},  // one claim per tap, the earliest first
        {"everything claimed so far", 2, "1,2,3", -1, 0, -1},
        {"clock set back before the start", -2, "", -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cycle has to be stored before the popup opens, and the coins go back to 0 so that
        // the sum below is the pay of this row alone.
        Cycle(c.daysAgo, c.claimed);
        SetCoins(0);
        DailyReward* popup = Open();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->_getDayIndex, c.selected);
        EXPECT_EQ(Selected(*popup), c.selected > 0 ? std::vector<int>{c.selected} : std::vector<int>{});
        // The button is pressed even when nothing is selected. The press itself has to get through
        // in either case; coins and claims then tell whether it did anything.
        ASSERT_TRUE(Press(popup->BtnGet));
        EXPECT_FLOAT_EQ(Coins(), c.paid);
        if (c.selected > 0) {
            // The new id is appended after a comma unless the list was empty: an empty text
            // becomes 1, and 1 becomes 1,2.
            EXPECT_EQ(Claimed(), std::string(c.claimed) + (*c.claimed ? "," : "") + std::to_string(c.selected));
            EXPECT_TRUE(popup->togs[static_cast<std::size_t>(c.selected - 1)]->goMask->activeSelf());
        } else {
            EXPECT_EQ(Claimed(), c.claimed);  // nothing to claim: the button does nothing
        }
        EXPECT_EQ(popup->_getDayIndex, c.selectedAfter);
        // The next row needs a popup opened after its own cycle is written, so this one has to go
        // first.
        CloseAll("DailyReward");
    }
}

TEST_F(DailyRewardTest, TheCellsShowTheirDayAwardsAndClaims) {
    // The award name picks the icon: coins takes number 0, addGrid 5 and Refresh 3. The awards are
    // replaced before opening because the cells are filled from them.
    config_->DailyRewardInfo.part1[0].awards = {Award("coins", 1.5f), Award("addGrid", 1), Award("Refresh", 2)};
    config_->DailyRewardInfo.part1[1].awards = {Award("dr", 0.125f), Award("gem", 4)};
    Cycle(0, "1");
    DailyReward* popup = Open();
    ASSERT_NE(popup, nullptr);
    DailyRewardItem& first = *popup->togs[0];
    EXPECT_EQ(first.txtDay->text(), "Day 1");
    EXPECT_TRUE(first.goMask->activeSelf());
    EXPECT_FALSE(popup->togs[1]->goMask->activeSelf());
    const auto slot = [](DailyRewardItem& cell, int i) { return cell.awardGos[static_cast<std::size_t>(i)].Get(); };
    const auto amount = [&](DailyRewardItem& cell, int i) {
        return slot(cell, i)->transform()->Find("TxtNum")->gameObject()->GetComponent<qg::Text>()->text();
    };
    const auto sprite = [&](DailyRewardItem& cell, int i) { return slot(cell, i)->GetComponent<qg::Image>()->sprite(); };
    EXPECT_EQ(amount(first, 0), "x1.5");
    EXPECT_EQ(sprite(first, 0), first.icons[0]);
    EXPECT_EQ(sprite(first, 1), first.icons[5]);
    EXPECT_EQ(amount(first, 2), "x2");
    EXPECT_EQ(sprite(first, 2), first.icons[3]);
    DailyRewardItem& second = *popup->togs[1];
    // 0.125 is exact in binary, so it is a true tie between 0.12 and 0.13 and the even digit wins.
    EXPECT_EQ(amount(second, 0), "x0.12");  // 2 decimals, halves to even
    EXPECT_TRUE(slot(second, 1)->activeSelf());
    EXPECT_FALSE(slot(second, 2)->activeSelf());  // beyond the awards: as in the template
    // A capital letter makes no difference to the lookup. The name gem gives 100, yet its slot
    // above is shown all the same.
    EXPECT_EQ(DailyRewardItem::GetIndex("Coins"), 0);
    EXPECT_EQ(DailyRewardItem::GetIndex("gem"), 100);
}

TEST_F(DailyRewardTest, AMilestoneIsClaimedFromItsButtonOnceItsDayHasCome) {
    Cycle(9, "1,2,3,4,5,6,7");  // day 10 of the cycle
    // Adding the negated balance brings the diamonds to 0, so the 6 found later is the milestone
    // alone: 3 at rate 2.
    GameDataManager::Instance().AddDiamonds(-GameDataManager::Instance().GetDiamonds(), false);
    DailyReward* popup = Open();
    ASSERT_NE(popup, nullptr);
    // Day 10 has no day cell, and a milestone that has come due is not selected by itself; it
    // waits for its own button.
    EXPECT_EQ(popup->_getDayIndex, -1);
    EXPECT_EQ(popup->Btns[0]->gameObject()->transform()->Find("Text")->gameObject()->GetComponent<qg::Text>()->text(), "10");
    // The bar follows the claims, neither today's date nor how many there are: 7 of 14 although
    // day 10 has come, then 10 of 14 after a single further claim.
    EXPECT_FLOAT_EQ(popup->Slider->value(), 7.0f / 14.0f);

    // This press only selects the milestone. The diamonds are paid by the get button, as for a
    // day.
    ASSERT_TRUE(Press(popup->Btns[0]));
    EXPECT_EQ(popup->_getDayIndex, 10);
    EXPECT_TRUE(heard_->Texts(EventName::SHOW_TOAST).empty());
    ASSERT_TRUE(Press(popup->BtnGet));
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 6);
    EXPECT_EQ(popup->Btns[0]->gameObject()->GetComponent<qg::Image>()->sprite(), popup->BtnGetSprite);
    EXPECT_FALSE(popup->Btns[0]->interactable());
    EXPECT_FLOAT_EQ(popup->Slider->value(), 10.0f / 14.0f);

    // The button was switched off by the claim, so its handler is called directly to reach the
    // answer for a claimed milestone.
    popup->OnBtnsClick(0);  // claimed already
    ASSERT_TRUE(Press(popup->Btns[1]));  // day 14 has not come
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"Claimed already", "Not yet"}));
    EXPECT_EQ(popup->_getDayIndex, -1);
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 6);
}

TEST_F(DailyRewardTest, AFullBarEndsTheCycleAfterShowingIt) {
    // The cycle began on 27 April, so today is day 14. With 14 claimed the bar is full, although
    // days 2 to 7 and milestone 10 were never taken.
    Cycle(13, "1,14");  // the last milestone's day reached, other entries still open
    DailyReward* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->Slider->value(), 1.0f);
    EXPECT_TRUE(popup->togs[0]->goMask->activeSelf());  // the finished cycle is still on show
    // Opening the popup on a full bar has already ended the cycle in the manager, so the open days
    // can no longer be claimed and the press below pays nothing.
    EXPECT_FALSE(DailyRewardManager::Instance().IsDailyRewardActive());
    EXPECT_EQ(popup->_getDayIndex, -1);
    ASSERT_TRUE(Press(popup->BtnGet));
    EXPECT_FLOAT_EQ(Coins(), 0);
}

TEST_F(DailyRewardTest, AMilestoneListWithoutADayNeitherEndsTheCycleNorBreaksTheClaims) {
    // One list holds a milestone whose day is 0, the other is empty. Neither gives a last day to
    // measure the bar against, so it has to stay at 0; a bar taken for full would end the cycle.
    const std::vector<std::vector<Part2Item>> shapes = {{{10, 0, 0, {}}}, {}};
    for (const auto& part2 : shapes) {
        SCOPED_TRACE(part2.size());
        config_->DailyRewardInfo.part2 = part2;
        Cycle(1, "1");
        DailyReward* popup = Open();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(DailyRewardManager::Instance().IsDailyRewardActive());
        EXPECT_FLOAT_EQ(popup->Slider->value(), 0.0f);
        // Just the first button may show, and only when there is a milestone for it. The loop
        // takes the buttons by reference, so comparing addresses tells which one is at hand.
        for (const auto& button : popup->Btns) EXPECT_EQ(button->gameObject()->activeSelf(), !part2.empty() && &button == &popup->Btns[0]);
        ASSERT_TRUE(Press(popup->BtnGet));
        // Day 2 is claimed as usual, whatever the state of the milestones.
        EXPECT_EQ(Claimed(), "1,2");
        EXPECT_TRUE(DailyRewardManager::Instance().IsDailyRewardActive());
        CloseAll("DailyReward");
    }
}

TEST_F(DailyRewardTest, OfflineTheButtonsOnlyShowTheTip) {
    Cycle(0, "");
    DailyReward* popup = Open();
    ASSERT_NE(popup, nullptr);
    // The connection drops after the popup has opened, so there are buttons to press. Each of the
    // two presses sends the network message and does nothing else, and the wait gives a closing
    // popup time to disappear.
    qg::Reachability::SetOnline(false);
    ASSERT_TRUE(Press(popup->BtnGet));
    ASSERT_TRUE(Press(popup->BtnClose));
    Wait(0.5);
    EXPECT_EQ(Claimed(), "");
    EXPECT_TRUE(IsOpen("DailyReward"));
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 2);
}

} // namespace
