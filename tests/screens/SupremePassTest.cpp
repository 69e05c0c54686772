// The season pass popup: its tiers, claims on both tracks, the bar and the countdown.
#include "screens/SupremePass.h"

#include "app/GameDataManager.h"
#include "app/LanguageManager.h"
#include "board/GameToolManager.h"
#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/SupremePassManager.h"
#include "screens/SimpleList.h"
#include "screens/SupremePassItem.h"
#include "screens/WallsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

class SupremePassTest : public wallstest::WallsTest {
protected:
    void SetUp() override {
        WallsTest::SetUp();
        // A clock set by hand keeps the countdown independent of the day the tests run. It is
        // installed before a popup is opened.
        clock = std::make_shared<qg::ManualWallClock>(*qg::DateTimeText::ParseRoundTrip("2026-05-10T09:00:00Z"), 3600);
        qg::Time::SetWallClock(clock);
        // Each row starts with the level and the blocks it costs, and ends with the free reward
        // and the second track's reward, each as a word and an amount. The spellings vary on
        // purpose: "coin" and "Coin" are treated differently, and "undos" is matched by the
        // letters it contains.
        config->SupremePassInfo.supremeAwards = {{1, 3, 0, "coin", 50, "diamond", 5},
                                                 {5, 0, 0, "Coin", 10, "undos", 2},
                                                 {9, 1, 0, "Remove", 1, "addGrid", 1}};
        // Level 5 opens the tiers at 1 and 5 and leaves the one at 9 locked.
        GameDataManager::Instance().SetGameLevel(5);
    }
    void TearDown() override {
        WallsTest::TearDown();
        // The clock is global, so it is taken out again for the tests that follow.
        qg::Time::SetWallClock(nullptr);
    }
    SupremePass* OpenPass() { return Open<SupremePass>("SupremePass"); }
    std::vector<SupremePassItem*> Cells(SupremePass* popup) const {
        std::vector<SupremePassItem*> out;
        // Inactive entries are leftovers of the list's pool. The cast relies on this popup's list
        // holding SupremePassItem cells only.
        for (const auto& item : popup->simpleList->Items())
            if (item && item->gameObject()->activeSelf()) out.push_back(static_cast<SupremePassItem*>(item.Get()));
        return out;
    }
    std::shared_ptr<qg::ManualWallClock> clock;
    SupremePassManager& pass = SupremePassManager::Instance();
};

TEST_F(SupremePassTest, TiersShowTheirRewardsAndClaimsPayOnceOnEachTrack) {
    // Enough for one claim of the first tier at 3 blocks, but not for two.
    pass.SetSpeBlockCount(4);
    SupremePass* popup = OpenPass();
    ASSERT_NE(popup, nullptr);
    std::vector<SupremePassItem*> cells = Cells(popup);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->txtFreeNum->text(), "x50");
    EXPECT_EQ(cells[0]->imgFree->sprite(), "reward_coin");
    EXPECT_EQ(cells[0]->imgSup->sprite(), "reward_diamond");
    EXPECT_EQ(cells[1]->imgSup->sprite(), "tool_undo");
    EXPECT_FALSE(cells[0]->ImgLockFree->activeSelf());
    EXPECT_TRUE(cells[2]->ImgLockFree->activeSelf());  // level 9 is ahead
    EXPECT_EQ(popup->TxtLevel->text(), "1");
    // The bar is capped: 4 / 3 would run past its end.
    EXPECT_FLOAT_EQ(popup->Slider->value(), 1.0f);  // 4 of 3 blocks

    // Balances are noted first and compared as differences, so the test does not depend on what a
    // new player starts with.
    const int coins = static_cast<int>(GameDataManager::Instance().GetCoins());
    const int undos = GameToolManager::GetGameUndo();
    struct Claim {
        int cell;
        bool free;
        const char* toast;  // nullptr: paid
    } claims[] = {
        {0, true, nullptr},                 // 3 blocks spent, 1 left
        {0, true, "Already claimed"},       // once per track
        {0, false, "Conditions not met"},   // the second track needs 3 blocks too
        {1, true, nullptr},                 // "Coin" is no coin word: claimed, pays nothing
        {1, false, nullptr},                // "undos" holds the letters of undo
        {2, true, "Not available yet"},
    };
    for (const Claim& claim : claims) {
        SCOPED_TRACE(std::to_string(claim.cell) + (claim.free ? " free" : " second"));
        heard->messages.clear();
        // The cells are looked up again for every claim, because a successful one rebuilds the
        // list and could leave older pointers pointing at the wrong cell.
        SupremePassItem* cell = Cells(popup)[static_cast<std::size_t>(claim.cell)];
        Press(claim.free ? cell->BtnFree : cell->BtnSup);
        if (claim.toast) {
            EXPECT_EQ(Toasts(), std::vector<std::string>{claim.toast});
        } else {
            EXPECT_TRUE(Toasts().empty());
        }
    }
    // 4 - 3 = 1. Both claims on the second tier cost 0 and the refused ones take nothing.
    EXPECT_EQ(pass.GetSpeBlockCount(), 1);
    EXPECT_EQ(pass.GetClaimedLevels(false), (std::vector<int>{1, 5}));
    EXPECT_EQ(pass.GetClaimedLevels(true), (std::vector<int>{5}));
    // Tier 1 still has its second track open, yet the pass has moved on to the tier at level 9.
    EXPECT_EQ(pass.GetCurrentLevel(), 9);
    EXPECT_EQ(GameToolManager::GetGameUndo(), undos + 2);
    host.loop().Advance(2);  // the coin fly-in lands
    // Only the first tier's 50 arrives. The 10 of the "Coin" reward was claimed without paying, so
    // the sum is not 60.
    EXPECT_EQ(static_cast<int>(GameDataManager::Instance().GetCoins()), coins + 50);
    // The list was rebuilt with the claims marked.
    cells = Cells(popup);
    EXPECT_TRUE(cells[0]->MaskFree->activeSelf());
    EXPECT_TRUE(cells[0]->GoImgPro->activeSelf());
    EXPECT_FALSE(cells[0]->MaskSup->activeSelf());
    EXPECT_TRUE(cells[1]->MaskSup->activeSelf());
}

TEST_F(SupremePassTest, TheBarOfATierWithoutBlocksIsFullNeverUndefined) {
    // No blocks needed counts as done, with or without blocks in hand, which avoids dividing by
    // zero. Otherwise the value is owned over needed, as in 1 / 4.
    EXPECT_FLOAT_EQ(SupremePass::BarValue(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(SupremePass::BarValue(2, 0), 1.0f);
    EXPECT_FLOAT_EQ(SupremePass::BarValue(1, 4), 0.25f);
    EXPECT_FLOAT_EQ(SupremePass::BarValue(3, std::nullopt), 0.0f);  // no tier is the current one
    pass.ClaimLevel(1, true);  // tier 5, of 0 blocks, is current
    SupremePass* popup = OpenPass();
    EXPECT_EQ(popup->TxtLevel->text(), "5");
    EXPECT_FLOAT_EQ(popup->Slider->value(), 1.0f);
}

// The countdown's texts in the language of the table's column.
struct CountdownCase {
    const char* code;
    const char* noSeason;
    const char* start;  // 3 days and 20 hours left: whole days from now
    const char* later;  // 66 h 59 min left
    const char* ended;
};
class SupremePassCountdownTest : public SupremePassTest, public testing::WithParamInterface<CountdownCase> {};

TEST_P(SupremePassCountdownTest, TheCountdownRunsInWholeDaysAndEndsAtZero) {
    const CountdownCase& c = GetParam();
    // Set before the popup opens, so its first text is already in the chosen language.
    LanguageManager::Instance()->SetLanguage(c.code);
    SupremePass* popup = OpenPass();
    EXPECT_EQ(popup->TxtTime->text(), c.noSeason);
    // Closed and opened again, so that the popup starts its countdown from the date stored in
    // between.
    Press(popup->BtnClose);
    host.loop().Advance(0.5);

    // Stored as local date text, 92 hours ahead. The countdown drops the odd 20 hours and starts
    // at 72.
    qg::SettingsStore::Main().SetString("SupremePass_ExpireDate", qg::DateTimeText::FormatLocalDateTime(
                                                                    clock->UtcNow() + std::chrono::hours(3 * 24 + 20)));
    popup = OpenPass();
    EXPECT_EQ(popup->TxtTime->text(), c.start);
    // Five hours of the 72 are used up, leaving just under 67, which reads as 2 days and 18 hours.
    // The loop then runs for more than a second so that the label is refreshed.
    clock->Set(clock->UtcNow() + std::chrono::hours(5));
    host.loop().Advance(1.1);
    EXPECT_EQ(popup->TxtTime->text(), c.later);
    // Now 72 hours have passed since the opening, and the text stays at zero without turning
    // negative.
    clock->Set(clock->UtcNow() + std::chrono::hours(67));
    host.loop().Advance(1.1);
    EXPECT_EQ(popup->TxtTime->text(), c.ended);  // 20 hours before the season's end
}

// Arabic expects the same texts as English. The language code becomes the test's name, so it must
// be unique in this list.
INSTANTIATE_TEST_SUITE_P(Languages, SupremePassCountdownTest,
                         testing::Values(CountdownCase{"en", "0d0h0m", "3d 0h", "2d 18h", "0d0h"},
                                         CountdownCase{"fr", "0 j 0 h 0 min", "3 j 0 h", "2 j 18 h", "0 j 0 h"},
                                         CountdownCase{"ja", "0日0時間0分", "3日0時間", "2日18時間", "0日0時間"},
                                         CountdownCase{"ar", "0d0h0m", "3d 0h", "2d 18h", "0d0h"}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST_F(SupremePassTest, ATimeTextWithoutBothPlaceholdersFallsBackToTheKeysFormat) {
    auto& column = LanguageManager::Instance()->localizedTexts["{0}d {1}h"];
    // The placeholders may change places: {0} is still the days and {1} the hours, whatever their
    // order in the text.
    column["en"] = "{1}h left of day {0}";
    EXPECT_EQ(SupremePass::TimeLeftText(3, 20), "20h left of day 3");
    // One placeholder missing, one used twice, and none at all. Each must give the plain "3d 20h".
    for (const char* broken : {"{0} days", "{0}d {1}h {1}", "no place-holders"}) {
        column["en"] = broken;
        EXPECT_EQ(SupremePass::TimeLeftText(3, 20), "3d 20h") << broken;
    }
}

} // namespace
