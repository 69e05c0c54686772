/*
 * Runs a rewarded ad followed by an interstitial on either ad network and checks what one show
 * request makes of the pair. A test scripts the ads first, then starts the network, which makes
 * the managers and lets the first loads answer, then sends a request and moves the manual clock
 * on. The results are read from the messages the base fixture wrote down in order and from the
 * load and show calls the SDK recorded. AdSequenceOutcomeTest goes through a table of outcomes,
 * while AdSequenceTest covers overlapping requests and late notices.
 */
#include "BothNetworksFixture.h"

#include "ads/MaxAdsSequenceManager.h"
#include "ads/TopOnSequenceManager.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using qg::sdk::AdErrorCode;
using qg::sdk::AdScript;
using Strings = std::vector<std::string>;

namespace {

bool SequenceRunning(const Network& network) {
    return network.second ? TopOnSequenceManager::_isShowingSequence() : MaxAdsSequenceManager::IsShowingSequence();
}

struct AdSequenceTest : BothNetworksFixture {
    void SetUp() override {
        BothNetworksFixture::SetUp();
        // The base SetUp installs a new config with add at 100000, so add has to be set to 0 after
        // it, on that config.
        ServeEverythingAsSequence();
    }
};

// One outcome of a sequence: how its two ads go, the reply, and the reloads it makes.
struct Outcome {
    const char* name;
    AdScript rewarded;
    AdScript afterReward;
    const char* reply;
    // Both counts leave out the loads made at the start. They hold for both networks even where an
    // ad fails to display, although Network::reloadsAfterDisplayFailure differs between them for
    // ads outside a sequence.
    std::size_t rewardedReloads;
    std::size_t afterRewardReloads;
};

// GoogleTest finds this by argument lookup in the type's own namespace and prints the case name
// instead of the struct's raw bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.name; }

// With no interstitial ready, its reload depends on the reward: WatchedNoInterstitial expects 1
// and ClosedEarlyNoInterstitial expects 0, though both reply "Failed".
std::vector<Outcome> Outcomes() {
    const auto fill = AdScript::Fill(0.2);
    const auto never = AdScript::NeverAnswer();
    // A reward time below zero means no reward comes; the ad just closes after 3 s.
    const auto closed = AdScript::Watched(-1, 3);
    const auto broken = AdScript::DisplayFailed(0.2, AdErrorCode::kDisplayFailed, "broken");
    return {
        {"WatchedInterstitialShown", AdScript({fill}, {AdScript::Watched(2, 3)}), AdScript({fill}, {closed}), "Suss", 1, 1},
        {"WatchedNoInterstitial", AdScript({fill}, {AdScript::Watched(2, 3)}), AdScript({never}, {closed}), "Failed", 1, 1},
        {"ClosedEarlyInterstitialShown", AdScript({fill}, {AdScript::ClosedEarly(1)}), AdScript({fill}, {closed}), "Suss",
         1, 1},
        {"ClosedEarlyNoInterstitial", AdScript({fill}, {AdScript::ClosedEarly(1)}), AdScript({never}, {closed}), "Failed", 1,
         0},
        {"RewardedDisplayFailureInterstitialShown", AdScript({fill}, {broken}), AdScript({fill}, {closed}), "Suss", 1, 1},
        {"NoRewardedInterstitialShown", AdScript({never}, {AdScript::Watched(2, 3)}), AdScript({fill}, {closed}), "Suss", 1,
         1},
        {"NothingReady", AdScript({never}, {AdScript::Watched(2, 3)}), AdScript({never}, {closed}), "Failed", 1, 0},
        {"InterstitialDisplayFailure", AdScript({fill}, {AdScript::Watched(2, 3)}), AdScript({fill}, {broken}), "Failed", 1,
         1},
    };
}

// Derives from the base directly because its parameter is a network and an outcome together, while
// BothNetworksFixture fixes the parameter to the network alone.
struct AdSequenceOutcomeTest : BothNetworksBase, ::testing::WithParamInterface<std::tuple<Network, Outcome>> {
    const Network& net() const override { return std::get<0>(GetParam()); }
    void SetUp() override {
        BothNetworksBase::SetUp();
        ServeEverythingAsSequence();
    }
};

} // namespace

QG_BOTH_AD_NETWORKS(AdSequenceTest);

// Every sequence is one mask open, one mask close and then one reply, decided by the
// interstitial after the rewarded ad alone.
TEST_P(AdSequenceOutcomeTest, IsOneReplyBetweenOneMaskOpenAndClose) {
    const Outcome& o = std::get<1>(GetParam());
    Script(AdKind::Rewarded, o.rewarded);
    Script(AdKind::Interstitial, AfterRewardUnit(), o.afterReward);
    // The plain interstitial can fill too, so the zero shows expected at the end are not merely
    // due to a lack of ads.
    Script(AdKind::Interstitial, AdScript({AdScript::Fill(0.2)}, {ClosedAfter(3)}));
    Start();
    // Taken after Start, so that the differences below count only loads made from the request on.
    const std::size_t rewardedLoads = Loads(AdKind::Rewarded);
    const std::size_t afterLoads = AfterRewardLoads();

    Request(AdType::Reward);
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    Advance(30);

    const bool suss = std::string(o.reply) == "Suss";
    EXPECT_EQ(heard, (Strings{"mask open", "mask close", std::string(o.reply) + " 7",
                              suss ? "toast Ad Show Succeed" : "toast Ad Load Failed"}));
    EXPECT_FALSE(SequenceRunning(net()));
    // The request turned app-open ads off at once; a "Suss" allows them again, and a failed
    // sequence leaves them off.
    EXPECT_EQ(GameDataManager::IsShowOpenAd(), suss);
    EXPECT_EQ(Loads(AdKind::Rewarded) - rewardedLoads, o.rewardedReloads);
    EXPECT_EQ(AfterRewardLoads() - afterLoads, o.afterRewardReloads);
    EXPECT_EQ(Shows(AdKind::Interstitial), 0u);  // never the plain interstitial
}

// Two networks times eight outcomes give 16 tests, with names such as FirstNetwork_NothingReady.
INSTANTIATE_TEST_SUITE_P(BothNetworks, AdSequenceOutcomeTest,
                         ::testing::Combine(::testing::Values(kFirstNetwork, kSecondNetwork), ::testing::ValuesIn(Outcomes())),
                         [](const ::testing::TestParamInfo<std::tuple<Network, Outcome>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A second request while a sequence runs starts nothing; the one reply goes to the newer
// request (the facade keeps one).
TEST_P(AdSequenceTest, ARequestDuringASequenceGetsNoReplyOfItsOwn) {
    Script(AdKind::Rewarded, AdScript({AdScript::Fill(0.2)}, {AdScript::Watched(2, 3)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::Fill(0.2)}, {ClosedAfter(3)}));
    Start();
    Request(AdType::Reward, 1);
    Advance(0.5);
    // At 0.5 s the rewarded ad, which closes at 3 s, is still on screen.
    Request(AdType::Int, 2);
    Advance(30);
    EXPECT_EQ(heard, (Strings{"mask open", "mask close", "Suss 2", "toast Ad Show Succeed"}));
    EXPECT_EQ(Shows(AdKind::Rewarded), 1u);
    EXPECT_EQ(AfterRewardShows(), 1u);
}

// A rewarded request made after the sequence's rewarded ad earned its reward leaves that
// reward earned: its close takes the completed step, which loads the interstitial after a
// rewarded ad again when none was ready.
TEST_P(AdSequenceTest, ARewardedRequestDuringASequenceKeepsTheEarnedReward) {
    // The reward at 1 s and the close at 3 s leave a gap in which the second request, at 2 s,
    // falls.
    Script(AdKind::Rewarded, AdScript({AdScript::Fill(0.2)}, {AdScript::Watched(1, 3)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(3)}));
    Start();
    const std::size_t afterLoads = AfterRewardLoads();
    Request(AdType::Reward, 1);
    Advance(2);  // the reward came at 1 s
    Request(AdType::Reward, 2);
    Advance(10);
    EXPECT_EQ(Replies(), Strings{"Failed 2"});
    // One reload shows that the reward was kept; a close without it would make none, as in
    // ClosedEarlyNoInterstitial.
    EXPECT_EQ(AfterRewardLoads() - afterLoads, 1u);
    EXPECT_EQ(Count("mask open"), 1);
}

// Notices that come after the end leave the ended sequence alone.
TEST_P(AdSequenceTest, LoadFailuresAfterTheEndAnswerNobody) {
    Script(AdKind::Rewarded, AdScript({AdScript::Fill(0.2)}, {AdScript::Watched(1, 2)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::Fill(0.2)}, {ClosedAfter(3)}));
    Start();
    Request(AdType::Reward);
    Advance(10);
    // The sequence takes about 5 s, 2 for the rewarded ad and 3 for the interstitial, so it must
    // have ended here or the notices below would not be late.
    ASSERT_EQ(Replies(), Strings{"Suss 7"});
    Inject(AdNotice::LoadFailed, AdKind::Rewarded, Unit(AdKind::Rewarded), qg::sdk::AdSimulator::Details::Error(1, "x"));
    Inject(AdNotice::LoadFailed, AdKind::Interstitial, AfterRewardUnit(), qg::sdk::AdSimulator::Details::Error(1, "x"));
    Advance(5);
    EXPECT_EQ(Replies(), Strings{"Suss 7"});
    // A second "mask close" would mean that a late notice had run the end of the sequence again.
    EXPECT_EQ(Count("mask close"), 1);
}
