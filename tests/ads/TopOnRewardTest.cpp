#include "TopOnTestFixture.h"

#include "platform/sdk/AdKinds.h"

#include <gtest/gtest.h>

namespace {

using qg::sdk::AdErrorCode;

struct TopOnRewardTest : TopOnTestFixture {};

} // namespace

TEST_F(TopOnRewardTest, AWatchedAdIsAnsweredOnceOneSecondAfterItsReward) {
    ScriptRewarded({AdScript::Fill(0.2)}, {AdScript::Watched(5, 6)});
    Start();
    Request(AdType::Reward, 11);
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    EXPECT_EQ(CallCount("ShowRewardedVideo", RewardPlacement()), 1u);
    const double shownAt = Now();

    Advance(5.9);  // the reward came at 5 s
    EXPECT_TRUE(Replies().empty());
    Advance(0.2);
    ASSERT_EQ(Replies(), (std::vector<std::string>{"Suss 11"}));
    EXPECT_NEAR(times.back() - shownAt, 6.0, 0.05);
    EXPECT_TRUE(GameDataManager::IsShowOpenAd());

    Advance(10);  // the close reloads and answers nothing more
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(CallCount("LoadRewardedVideo", RewardPlacement()), 2u);
    // The start of the video sent its impression report.
    ASSERT_EQ(Analytics("ad_imp").size(), 1u);
    EXPECT_NE(Analytics("ad_imp")[0].find("\"RewardedVideo\""), std::string::npos);
    // Loads are reported with empty placement and network texts.
    EXPECT_EQ(Analytics("ad_request")[0], R"({"ad_type":"RewardedVideo","PlacementId":"","NetworkFirmId":""})");
}

TEST_F(TopOnRewardTest, AnAdClosedBeforeItsRewardIsNeverAnswered) {
    ScriptRewarded({AdScript::Fill(0.2)}, {AdScript::ClosedEarly(2)});
    Start();
    Request(AdType::Reward);
    Advance(30);
    EXPECT_TRUE(Replies().empty());
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    EXPECT_EQ(CallCount("LoadRewardedVideo", RewardPlacement()), 2u);  // reloaded at the close
}

TEST_F(TopOnRewardTest, NoFillFailsAfterTheSecondLookAndLoadsStopAfterThreeFailures) {
    ScriptRewarded({AdScript::Fail(0.2, AdErrorCode::kNoFill, "No fill")}, {AdScript::Watched(5, 6)});
    Start(0.5);
    Request(AdType::Reward, 3);
    Advance(1.9);
    EXPECT_TRUE(Replies().empty());
    Advance(0.2);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Failed 3"}));
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());

    Advance(30);
    // The first load and two retries, 2 s apart; the request itself loads nothing, and the
    // placement then stays unloaded.
    EXPECT_EQ(CallCount("LoadRewardedVideo", RewardPlacement()), 3u);
    EXPECT_EQ(TopOnRewardManager::Current()->_rewardLoadRetryCount, 3);
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(CallCount("ShowRewardedVideo"), 0u);
}

TEST_F(TopOnRewardTest, ADisplayFailureIsAnsweredFailedWithoutAReload) {
    ScriptRewarded({AdScript::Fill(0.2)}, {AdScript::DisplayFailed(0.3, AdErrorCode::kDisplayFailed, "broken")});
    Start();
    Request(AdType::Reward, 5);
    Advance(0.5);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Failed 5"}));
    Advance(10);
    EXPECT_EQ(Replies().size(), 1u);
    EXPECT_EQ(CallCount("LoadRewardedVideo", RewardPlacement()), 1u);
    EXPECT_EQ(TopOnRewardManager::Current()->_rewardDisplayRetryCount, 1);
}

// A second look that finds a newer request's ad on screen leaves that request alone: its ad
// answers it, once.
TEST_F(TopOnRewardTest, ASecondLookAfterANewerShowDoesNothing) {
    ScriptRewarded({AdScript::Fill(1.0)}, {AdScript::Watched(5, 6)});
    Start(0.2);
    Request(AdType::Reward, 1);  // no ad yet: a second look in 2 s
    Advance(1.5);
    ASSERT_TRUE(TopOnRewardManager::Current()->IsRewardedAdReady());
    Request(AdType::Reward, 2);  // shown at once
    Advance(1.0);                // past the first request's second look
    EXPECT_TRUE(Replies().empty());
    Advance(10);
    EXPECT_EQ(Replies(), (std::vector<std::string>{"Suss 2"}));
    EXPECT_EQ(CallCount("ShowRewardedVideo"), 1u);
}
