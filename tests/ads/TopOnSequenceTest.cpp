/*
 * Checks the sequence that plays a rewarded ad, then an interstitial, and answers with one reply.
 * Tests script the loads and shows of each placement before Start, because the first loads go out
 * during it, then make a request, advance simulated time and compare `messages`, which holds the
 * mask messages and the reply in order. A table of outcomes runs through one parameterised test;
 * the others cover the reply's timing, overlapping requests and a request made inside a reply
 * handler.
 */
#include "TopOnTestFixture.h"

#include "platform/sdk/AdKinds.h"
#include "platform/sdk/AdSimulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qg::sdk::AdErrorCode;
using qg::sdk::AdKind;
using qg::sdk::AdScript;
using qg::sdk::AdNotice;
using qg::sdk::AdSimulator;

struct TopOnSequenceTest : TopOnTestFixture {
    void SetUp() override {
        TopOnTestFixture::SetUp();
        GameConst::gameConfig()->ads_config.add = 0;  // every request is a rewarded ad, then an interstitial
    }
};

AdScript::LoadOutcome Fill() { return AdScript::Fill(0.2); }
AdScript::LoadOutcome NoFill() { return AdScript::Fail(0.2, AdErrorCode::kNoFill, "No fill"); }
// The -1 stands where a rewarded ad has its reward time: Watched(2, 3) rewards at 2 s and closes
// at 3 s, while an interstitial earns nothing.
AdScript::ShowOutcome ClosedAfter(double seconds) { return AdScript::Watched(-1, seconds); }

struct Outcome {
    const char* name;
    // Used one per load; when the list runs out, its last entry serves again.
    std::vector<AdScript::LoadOutcome> rewardedLoads;
    AdScript::ShowOutcome rewardedShow;
    AdScript::LoadOutcome afterRewardLoad;
    // Anything the test adds once the request is made.
    std::function<void(TopOnTestFixture&)> during;
    const char* reply;
    // Loads after the request: rewarded placement, interstitial after a rewarded ad.
    std::size_t rewardedReloads;
    std::size_t afterRewardReloads;
};

} // namespace

struct TopOnSequenceOutcomeTest : TopOnSequenceTest, ::testing::WithParamInterface<Outcome> {};

TEST_P(TopOnSequenceOutcomeTest, IsOneReplyBetweenOneMaskOpenAndClose) {
    const Outcome& o = GetParam();
    ScriptRewarded(o.rewardedLoads, {o.rewardedShow});
    ScriptInterstitial(AfterRewardPlacement(), {o.afterRewardLoad}, {ClosedAfter(3)});
    ScriptInterstitial(IntPlacement(), {Fill()}, {ClosedAfter(3)});
    // Six seconds let a failing rewarded placement use up its tries: each fails after 0.2 s and
    // retries come 2 s apart, so the third ends about 4.6 s after the first load. With a shorter
    // wait, late retries would be counted as reloads after the request.
    Start(6);
    const std::size_t rewardedLoads = CallCount("LoadRewardedVideo", RewardPlacement());
    const std::size_t afterLoads = CallCount("LoadInterstitial", AfterRewardPlacement());

    Request(AdType::Reward);
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    if (o.during) o.during(*this);
    Advance(30);

    EXPECT_EQ(messages, (std::vector<std::string>{"mask open", "mask close", std::string(o.reply) + " 7"}));
    EXPECT_FALSE(TopOnSequenceManager::_isShowingSequence());
    EXPECT_EQ(GameDataManager::IsShowOpenAd(), std::string(o.reply) == "Suss");
    EXPECT_EQ(CallCount("LoadRewardedVideo", RewardPlacement()) - rewardedLoads, o.rewardedReloads);
    EXPECT_EQ(CallCount("LoadInterstitial", AfterRewardPlacement()) - afterLoads, o.afterRewardReloads);
    // This placement is scripted to fill as well, so 0 shows that it was passed over, not that it
    // was empty.
    EXPECT_EQ(CallCount("ShowInterstitial", IntPlacement()), 0u);  // never the plain interstitial
}

// The interstitial decides the reply: an early close or a display failure of the rewarded ad still
// ends in Suss if the interstitial is shown, and a watched ad ends in Failed without one. The last
// two numbers are the reloads; 3 is a failed reload plus its two retries.
INSTANTIATE_TEST_SUITE_P(
    SecondNetwork, TopOnSequenceOutcomeTest,
    ::testing::Values(
        Outcome{"WatchedInterstitialShown", {Fill()}, AdScript::Watched(2, 3), Fill(), {}, "Suss", 1, 1},
        Outcome{"WatchedNoInterstitialReady", {Fill()}, AdScript::Watched(2, 3), NoFill(), {}, "Failed", 1, 1},
        Outcome{"ClosedEarlyInterstitialShown", {Fill()}, AdScript::ClosedEarly(1), Fill(), {}, "Suss", 1, 1},
        Outcome{"ClosedEarlyNoInterstitialReady", {Fill()}, AdScript::ClosedEarly(1), NoFill(), {}, "Failed", 1, 0},
        Outcome{"DisplayFailureInterstitialShown", {Fill()},
                AdScript::DisplayFailed(0.2, AdErrorCode::kDisplayFailed, "broken"), Fill(), {}, "Suss", 1, 1},
        Outcome{"NothingReady", {NoFill()}, AdScript::Watched(2, 3), NoFill(), {}, "Failed", 1, 0},
        // The rewarded reload fails while the interstitial is on screen (and is retried twice).
        Outcome{"RewardedLoadFailureDuringTheInterstitial",
                {Fill(), AdScript::Fail(0.5, AdErrorCode::kNoFill, "No fill")}, AdScript::Watched(2, 3), Fill(), {},
                "Suss", 3, 1},
        // A failed interstitial load while the rewarded ad plays is not the sequence's outcome.
        Outcome{"InterstitialLoadFailureDuringTheRewardedAd", {Fill()}, AdScript::Watched(2, 3), Fill(),
                [](TopOnTestFixture& t) {
                    // One second in, the 3-second rewarded ad is still playing. The expected
                    // counts equal those of the first row, so the notice must cause no extra load
                    // of this placement.
                    t.sdk().InjectNotice(AdNotice::LoadFailed, AdKind::Interstitial, TopOnTestFixture::AfterRewardPlacement(),
                                         AdSimulator::Details::Error(AdErrorCode::kNoFill, "No fill"), 1.0);
                },
                "Suss", 1, 1}),
    [](const ::testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

// 3 s of rewarded ad plus 3 s of interstitial give 6 s: the sequence does not add the one-second
// wait that follows the close of a lone interstitial.
TEST_F(TopOnSequenceTest, ItsSuccessIsAnsweredAtTheInterstitialsClose) {
    ScriptRewarded({Fill()}, {AdScript::Watched(2, 3)});
    ScriptInterstitial(AfterRewardPlacement(), {Fill()}, {ClosedAfter(3)});
    Start();
    const double start = Now();
    Request(AdType::Reward);
    Advance(5.9);  // rewarded closed at 3 s, the interstitial closes at 6 s
    EXPECT_TRUE(Replies().empty());
    EXPECT_TRUE(TopOnSequenceManager::_isShowingSequence());
    Advance(0.2);
    ASSERT_EQ(Replies(), (std::vector<std::string>{"Suss 7"}));
    EXPECT_NEAR(times.back() - start, 6.0, 0.05);
}

// A second request while one runs starts nothing; the single reply goes to the newer request.
TEST_F(TopOnSequenceTest, TwoRequestsInQuickSuccessionRunOneSequenceWithOneReply) {
    ScriptRewarded({Fill()}, {AdScript::Watched(2, 3)});
    ScriptInterstitial(AfterRewardPlacement(), {Fill()}, {ClosedAfter(3)});
    Start();
    Request(AdType::Reward, 1);
    Advance(0.5);
    Request(AdType::Int, 2);
    Advance(30);
    EXPECT_EQ(messages, (std::vector<std::string>{"mask open", "mask close", "Suss 2"}));
    EXPECT_EQ(CallCount("ShowRewardedVideo"), 1u);
    EXPECT_EQ(CallCount("ShowInterstitial"), 1u);
}

// A requester that asks for its next ad from inside its reply handler gets a sequence of its
// own and its own reply.
TEST_F(TopOnSequenceTest, ARequestFromTheReplyHandlerStartsTheNextSequence) {
    struct AskAgainOnce {
        TopOnTestFixture* test;
        int replies = 0;
        void OnReply(std::uint32_t, const std::any&) {
            // Asks on the first reply only; asking on each would start one sequence after another
            // without end.
            if (++replies == 1) test->Request(AdType::Reward, 2);
        }
    } askAgain{this};
    ScriptRewarded({Fill()}, {AdScript::Watched(2, 3)});
    ScriptInterstitial(AfterRewardPlacement(), {Fill()}, {ClosedAfter(3)});
    Start();
    GameConst::Messenger().RegisterEvent(kReply, {&askAgain, &AskAgainOnce::OnReply});
    Request(AdType::Reward, 1);
    Advance(30);
    // The handler is a local object, so it must leave the messenger before the test returns.
    GameConst::Messenger().UnRegisterEvent(kReply, {&askAgain, &AskAgainOnce::OnReply});

    // Needs the running sequence to be marked as over before its reply goes out; otherwise the
    // request from the handler would count as a second one and start nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{"mask open", "mask close", "Suss 1", "mask open", "mask close",
                                                  "Suss 2"}));
    EXPECT_EQ(CallCount("ShowRewardedVideo"), 2u);
    EXPECT_EQ(CallCount("ShowInterstitial", AfterRewardPlacement()), 2u);
    EXPECT_FALSE(TopOnSequenceManager::_isShowingSequence());
}
