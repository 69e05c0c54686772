#include "TopOnTestFixture.h"

#include "platform/sdk/AdKinds.h"

#include <gtest/gtest.h>

namespace {

using qg::sdk::AdErrorCode;

struct TopOnIntTest : TopOnTestFixture {
    // Interstitials can be closed from 2 s on; these close by themselves.
    static AdScript::ShowOutcome ClosedAfter(double seconds) { return AdScript::Watched(-1, seconds); }
};

} // namespace

TEST_F(TopOnIntTest, AClosedInterstitialIsAnsweredOnceOneSecondAfterItsClose) {
    ScriptInterstitial(IntPlacement(), {AdScript::Fill(0.2)}, {ClosedAfter(4)});
    ScriptInterstitial(AfterRewardPlacement(), {AdScript::Fill(0.2)}, {ClosedAfter(4)});
    Start();
    EXPECT_EQ(CallCount("LoadInterstitial", IntPlacement()), 1u);
    EXPECT_EQ(CallCount("LoadInterstitial", AfterRewardPlacement()), 1u);
    Request(AdType::Int, 9);
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    EXPECT_EQ(CallCount("ShowInterstitial", IntPlacement()), 1u);

    Advance(4.1);  // closed: reloaded at once, answered a second later
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(CallCount("LoadInterstitial", IntPlacement()), 2u);
    Advance(1.0);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Suss 9"}));
    EXPECT_TRUE(GameDataManager::IsShowOpenAd());
    Advance(10);
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(CallCount("LoadInterstitial", AfterRewardPlacement()), 1u);
    // The impression report names the placement as the ad unit.
    ASSERT_EQ(Analytics("ad_imp").size(), 1u);
    EXPECT_NE(Analytics("ad_imp")[0].find("\"PlacementId\":\"" + IntPlacement() + "\""), std::string::npos);
}

TEST_F(TopOnIntTest, NoFillFailsAfterTheSecondLookAndFailedLoadsNeverAnswer) {
    // The other placement's load (which resets the shared count) is answered first.
    ScriptInterstitial(IntPlacement(), {AdScript::Fail(0.3, AdErrorCode::kNoFill, "No fill")}, {ClosedAfter(4)});
    ScriptInterstitial(AfterRewardPlacement(), {AdScript::Fill(0.1)}, {ClosedAfter(4)});
    Start(2.0);
    // Three immediate reloads after the first failure, then none.
    EXPECT_EQ(CallCount("LoadInterstitial", IntPlacement()), 4u);
    EXPECT_EQ(TopOnIntManager::Current()->_interLoadFailedCount, 0);
    EXPECT_TRUE(Replies().empty());

    Request(AdType::Int, 4);
    Advance(1.9);
    EXPECT_TRUE(Replies().empty());
    Advance(0.2);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Failed 4"}));
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    EXPECT_EQ(CallCount("LoadInterstitial", IntPlacement()), 4u);  // the request loads nothing
    EXPECT_EQ(messages.size(), 1u);                                 // and no mask message ever
}

TEST_F(TopOnIntTest, AFailedLoadOfTheAfterRewardPlacementReloadsThePlainOne) {
    ScriptInterstitial(IntPlacement(), {AdScript::Fill(0.1)}, {ClosedAfter(4)});
    ScriptInterstitial(AfterRewardPlacement(), {AdScript::Fail(0.1, AdErrorCode::kNoFill, "No fill")}, {ClosedAfter(4)});
    Start();
    EXPECT_EQ(CallCount("LoadInterstitial", AfterRewardPlacement()), 1u);
    EXPECT_EQ(CallCount("LoadInterstitial", IntPlacement()), 2u);
    EXPECT_TRUE(Replies().empty());
}

TEST_F(TopOnIntTest, ADisplayFailureIsAnsweredFailedWithoutAReload) {
    ScriptInterstitial(IntPlacement(), {AdScript::Fill(0.2)},
                       {AdScript::DisplayFailed(0.3, AdErrorCode::kDisplayFailed, "broken")});
    Start();
    Request(AdType::Int, 6);
    Advance(0.5);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Failed 6"}));
    Advance(10);
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(CallCount("LoadInterstitial", IntPlacement()), 1u);
    EXPECT_EQ(TopOnIntManager::Current()->_interDisplayFailedCount, 1);
}

// A second look that finds a newer request's interstitial on screen does not fail that request.
TEST_F(TopOnIntTest, ASecondLookAfterANewerShowDoesNothing) {
    ScriptInterstitial(IntPlacement(), {AdScript::Fill(1.0)}, {ClosedAfter(4)});
    Start(0.2);
    Request(AdType::Int, 1);
    Advance(1.5);
    Request(AdType::Int, 2);  // ready now: shown at once
    Advance(1.0);
    EXPECT_TRUE(Replies().empty());
    Advance(10);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Suss 2"}));
}
