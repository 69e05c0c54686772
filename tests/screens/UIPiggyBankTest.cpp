/*
 * Opens the piggy bank popup at chosen balances and checks what it shows, what a withdrawal pays
 * and what stays in the bank. The fixture configures three marks and starts coins at zero, so the
 * final coins equal the payment. The balance is set before the popup opens, and a withdrawal then
 * runs from the button press through the ad reply to the payment. The portion is the balance up to
 * the second mark, and the coins paid are twice the portion.
 */
#include "screens/UIPiggyBank.h"

#include "platform/storage/SettingsStore.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/PiggyBankManager.h"
#include "screens/RewardsTestSupport.h"

#include <string>
#include <vector>

namespace {

using qg::SettingsStore;

class UIPiggyBankTest : public rewardstest::RewardPopupTest {
protected:
    void SetUp() override {
        RewardPopupTest::SetUp();
        // A withdrawal needs a balance above the first mark and takes at most the second; the bar
        // is full at the third.
        config_->PiggyBankInfo = PiggyBankInfo{{100, 300, 2000}, 200, 2};
        SetCoins(0);
        SetBalance(0);
    }
    static void SetBalance(float value) { PiggyBankManager::SetPiggyBankHas(value); }
    UIPiggyBank* Open() { return RewardPopupTest::Open<UIPiggyBank>("UIPiggyBank"); }
    // The process dies and starts again: the settings store and the balance are read anew.
    void Restart() {
        // The store is reopened from its file first, so that the balance is then loaded from what
        // was saved and not from values left in memory.
        SettingsStore::ResetMainForTests(host_.dataDir() / "settings.json");
        PiggyBankManager::InitData();
    }
};

TEST_F(UIPiggyBankTest, TheBalanceShowsAgainstTheMarksAndSetsThePortion) {
    struct Case {
        float balance;
        bool enabled;
        const char* pay;  // coins the next withdrawal pays
        const char* progress;
        float bar;
    };
    // The bar is the balance over the third mark: 1234.5 / 2000 = 0.61725. The payment doubles the
    // portion: 100.01 gives 200.02, while 1234.5 is cut to 300 and gives 600.
    const Case cases[] = {
        {100, false, "200", "100/2000", 0.05f},       // at the threshold: stays in the bank
        {100.01f, true, "200.02", "100.01/2000", 0.050005f},
        {1234.5f, true, "600", "1234.5/2000", 0.61725f},  // portions of the second mark
        {2500, true, "600", "2500/2000", 1.0f},        // above the full mark: a full bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        SetBalance(c.balance);
        UIPiggyBank* popup = Open();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->btnAdGet->interactable(), c.enabled);
        EXPECT_EQ(popup->txtAdGetCoin->text(), c.pay);
        EXPECT_EQ(popup->txtPro->text(), c.progress);
        EXPECT_NEAR(popup->slider->value(), c.bar, 1e-4);
        std::vector<std::string> marks;
        for (const auto& text : popup->txtTargets) marks.push_back(text->text());
        EXPECT_EQ(marks, (std::vector<std::string>{"100", "300", "2000"}));
        CloseAll("UIPiggyBank");
    }
}

TEST_F(UIPiggyBankTest, AWatchedAdPaysThePortionOnceAndTheBalanceIsSavedAtOnce) {
    SetBalance(450);
    UIPiggyBank* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Press(popup->btnAdGet));
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_PIGGY_BANK_AD);
    AdWatched();
    ShowAdManager::Instance().ShowAdSuss(true);  // a second reply to the same request is dropped
    // 450 is cut to the second mark, so 300 leaves the bank and 600 coins are paid. The 150 left
    // would pay 300 next.
    EXPECT_FLOAT_EQ(Coins(), 600);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 150);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 1);
    EXPECT_EQ(popup->txtHasCoin->text(), "150");
    EXPECT_EQ(popup->txtAdGetCoin->text(), "300");
    Restart();  // the process dies right after: the withdrawal is not paid again
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 150);
    EXPECT_FLOAT_EQ(Coins(), 600);
}

TEST_F(UIPiggyBankTest, AFailedAdPaysNothing) {
    SetBalance(450);
    UIPiggyBank* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Press(popup->btnAdGet));  // no ad network: answered "Failed" at once
    EXPECT_FLOAT_EQ(Coins(), 0);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 450);
    EXPECT_TRUE(popup->btnAdGet->interactable());
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{"No ad"});
}

TEST_F(UIPiggyBankTest, WithoutAnAdKindTheWithdrawalIsPaidAtOnceAndRoundsHalvesToEven) {
    config_->PiggyBankInfo.adType = 0;
    // A first mark of 0 lets a balance of 0.25 pass the threshold. Doubled it is exactly 0.5, a
    // true half in binary floating point.
    config_->PiggyBankInfo.quota = {0, 300, 2000};
    SetBalance(0.25f);
    UIPiggyBank* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Press(popup->btnAdGet));
    EXPECT_FLOAT_EQ(Coins(), 0);  // 0.5 coins round to the even 0
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 0);
}

TEST_F(UIPiggyBankTest, FewerThanThreeMarksDisableTheWithdrawal) {
    for (const std::vector<int>& quota : {std::vector<int>{100, 300}, std::vector<int>{}}) {
        SCOPED_TRACE(quota.size());
        config_->PiggyBankInfo.quota = quota;
        SetBalance(450);
        UIPiggyBank* popup = Open();
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->btnAdGet->interactable());
        EXPECT_FLOAT_EQ(popup->slider->value(), 0.0f);
        // The button is disabled, so the handler is called directly to check that it refuses by
        // itself, even when an ad reply follows.
        popup->OnBtnAdClick();
        AdWatched();
        EXPECT_FLOAT_EQ(Coins(), 0);
        EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 450);
        CloseAll("UIPiggyBank");
    }
}

} // namespace
