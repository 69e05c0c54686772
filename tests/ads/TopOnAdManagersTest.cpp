#include "TopOnTestFixture.h"

#include "ads/TopOnOpenManager.h"
#include "platform/sdk/AdKinds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A kind of the second network whose "Suss" goes out one second after a notice of its ad: the
// reward of a rewarded ad, the close of an interstitial or of a splash ad.
struct DelayedKind {
    const char* name;
    AdType request;
    qg::sdk::AdKind sdkKind;
    std::string (*placement)();
    qg::sdk::AdScript::ShowOutcome show;
    double noticeAt;  // seconds from the request to the notice that starts the delay
    // Every reply with its time from the first request, in order: "Suss 1" one second after
    // the notice, and the newer request's own outcome (made 0.2 s after the notice, it finds
    // no ad: the reload after the close never answers).
    std::vector<std::pair<std::string, double>> replies;
};

void PrintTo(const DelayedKind& kind, std::ostream* out) { *out << kind.name; }

std::string OpenPlacement() { return GameDataConst::AdsTpOpenKey(); }

struct TopOnAdManagersTest : TopOnTestFixture, ::testing::WithParamInterface<DelayedKind> {};

} // namespace

// The delayed "Suss" belongs to the request that the ad was shown for: a newer request made
// during the delay neither gets it in place of an ad of its own nor takes it from the older one.
TEST_P(TopOnAdManagersTest, ADelayedSussAnswersTheRequestThatShowedTheAd) {
    const DelayedKind& k = GetParam();
    WireSplash();  // the splash manager too
    sdk().SetScript(k.sdkKind, k.placement(), AdScript({AdScript::Fill(0.2), AdScript::NeverAnswer()}, {k.show}));
    Start();
    ASSERT_NE(TopOnAdsManager::Instance()->openManager.Get(), nullptr);
    const double start = Now();

    Request(k.request, 1);
    Advance(k.noticeAt + 0.2);
    EXPECT_TRUE(Replies().empty());
    Request(k.request, 2);
    Advance(5);

    std::vector<std::string> expected;
    for (const auto& reply : k.replies) expected.push_back(reply.first);
    ASSERT_EQ(Replies(), expected);
    for (std::size_t i = 0; i < k.replies.size(); ++i) EXPECT_NEAR(times[i] - start, k.replies[i].second, 0.05) << i;
}

INSTANTIATE_TEST_SUITE_P(
    SecondNetwork, TopOnAdManagersTest,
    ::testing::Values(
        // Rewarded at 2 s, closed at 2.1 s; the newer request's second look fails it at 4.2 s.
        DelayedKind{"Rewarded", AdType::Reward, qg::sdk::AdKind::Rewarded, &TopOnTestFixture::RewardPlacement,
                    qg::sdk::AdScript::Watched(2, 2.1), 2, {{"Suss 1", 3}, {"Failed 2", 4.2}}},
        // Closed at 3 s; the newer request's second look fails it at 5.2 s.
        DelayedKind{"Interstitial", AdType::Int, qg::sdk::AdKind::Interstitial, &TopOnTestFixture::IntPlacement,
                    qg::sdk::AdScript::ClosedEarly(3), 3, {{"Suss 1", 4}, {"Failed 2", 5.2}}},
        // Closed at 3 s; the newer request finds no splash ad and fails at once, at 3.2 s.
        DelayedKind{"Splash", AdType::Open, qg::sdk::AdKind::AppOpen, &OpenPlacement,
                    qg::sdk::AdScript::ClosedEarly(3), 3, {{"Failed 2", 3.2}, {"Suss 1", 4}}}),
    [](const ::testing::TestParamInfo<DelayedKind>& info) { return std::string(info.param.name); });

namespace {

struct TopOnAdManagersSequenceTest : TopOnTestFixture {};

} // namespace

// A newer request served as a rewarded ad followed by an interstitial starts its sequence during
// the delay: the sequence answers the newer request, the delayed "Suss" still the older one.
TEST_F(TopOnAdManagersSequenceTest, ASequenceStartedDuringTheDelayLeavesTheOlderReplyAlone) {
    ScriptInterstitial(IntPlacement(), {AdScript::Fill(0.2), AdScript::NeverAnswer()}, {AdScript::ClosedEarly(3)});
    ScriptRewarded({AdScript::Fill(0.2)}, {AdScript::Watched(2, 3)});
    ScriptInterstitial(AfterRewardPlacement(), {AdScript::Fill(0.2)}, {AdScript::ClosedEarly(3)});
    Start();
    const double start = Now();
    Request(AdType::Int, 1);
    Advance(3.2);  // closed at 3 s
    GameConst::gameConfig()->ads_config.add = 0;
    Request(AdType::Reward, 2);
    Advance(10);

    EXPECT_EQ(messages, (std::vector<std::string>{"mask open", "Suss 1", "mask close", "Suss 2"}));
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[1] - start, 4.0, 0.05);
    EXPECT_NEAR(times[3] - start, 9.2, 0.05);
}
