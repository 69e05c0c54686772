#include "MaxAdsTestFixture.h"

#include "platform/sdk/AdKinds.h"

using qg::sdk::AdErrorCode;
using qg::sdk::AdKind;
using qg::sdk::AdNotice;
using qg::sdk::AdScript;
using Strings = std::vector<std::string>;

namespace {

struct MaxSequenceTest : MaxAdsFixture, ::testing::WithParamInterface<int> {
    void SetUp() override {
        MaxAdsFixture::SetUp();
        SetSequenceFromLevel(1);  // every request is a rewarded ad followed by an interstitial
    }
};

const Strings kSuss = {"mask open", "mask close", "Suss", "toast:Ad Show Succeed"};
const Strings kFailed = {"mask open", "mask close", "Failed", "toast:Ad Load Failed"};

struct Case {
    const char* name;
    AdScript rewarded;
    AdScript afterReward;
    Strings heardAtEnd;
    bool interstitialShown;
};

std::vector<Case> Cases() {
    const auto fill = AdScript::Fill(0.2);
    const auto noFill = AdScript::Fail(0.3, AdErrorCode::kNoFill, "No fill");
    return {
        {"rewarded watched, interstitial shown", AdScript({fill}, {AdScript::Watched(1, 1.5)}),
         AdScript({fill}, {AdScript::ClosedEarly(1)}), kSuss, true},
        {"rewarded watched, no interstitial ready", AdScript({fill}, {AdScript::Watched(1, 1.5)}),
         AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}), kFailed, false},
        {"rewarded closed early, interstitial shown", AdScript({fill}, {AdScript::ClosedEarly(0.5)}),
         AdScript({fill}, {AdScript::ClosedEarly(1)}), kSuss, true},
        {"no rewarded ad, interstitial shown", AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(1, 1.5)}),
         AdScript({fill}, {AdScript::ClosedEarly(1)}), kSuss, true},
        {"neither ad", AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(1, 1.5)}),
         AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}), kFailed, false},
        // The reload after the watched rewarded ad fails while the interstitial is on screen:
        // its plain handling only; the interstitial's close still answers.
        {"rewarded load failure during the interstitial", AdScript({fill, noFill}, {AdScript::Watched(1, 1.5)}),
         AdScript({fill}, {AdScript::ClosedEarly(2)}), kSuss, true},
        {"rewarded display failure, interstitial shown",
         AdScript({fill}, {AdScript::DisplayFailed(0.1, AdErrorCode::kDisplayFailed, "broken")}),
         AdScript({fill}, {AdScript::ClosedEarly(1)}), kSuss, true},
    };
}

} // namespace

// One case per run, each on a network of its own.
TEST_P(MaxSequenceTest, EverySequenceEndsWithExactlyOneReplyDecidedByTheInterstitial) {
    const Case c = Cases().at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(c.name);
    {
        MaxAdsRewardsManager* rewards = Start(c.rewarded, c.afterReward);
        ASSERT_NE(rewards, nullptr);

        Request(AdType::Reward);  // served as RAndI from the configured level
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front(), "mask open");
        EXPECT_FALSE(GameDataManager::IsShowOpenAd());
        EXPECT_TRUE(MaxAdsSequenceManager::IsShowingSequence() || c.heardAtEnd.size() == 4);
        host.loop().Advance(10);
        EXPECT_EQ(heard, c.heardAtEnd);
        EXPECT_FALSE(MaxAdsSequenceManager::IsShowingSequence());
        EXPECT_EQ(GameDataManager::IsShowOpenAd(), c.heardAtEnd == kSuss);
        EXPECT_EQ(Calls("ShowInterstitial", afterRewardUnit()), c.interstitialShown ? 1u : 0u);
        // Notices after the end leave the ended sequence alone.
        sdk().InjectNotice(AdNotice::LoadFailed, AdKind::Rewarded, rewardUnit(), qg::sdk::AdSimulator::Details::Error(1, "x"));
        sdk().InjectNotice(AdNotice::LoadFailed, AdKind::Interstitial, afterRewardUnit(),
                           qg::sdk::AdSimulator::Details::Error(1, "x"));
        host.loop().Advance(3);
        EXPECT_EQ(heard, c.heardAtEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MaxSequenceTest, ::testing::Range(0, static_cast<int>(Cases().size())));

namespace {

struct MaxSequenceAgainTest : MaxAdsFixture {
    void SetUp() override {
        MaxAdsFixture::SetUp();
        SetSequenceFromLevel(1);
    }
};

// Asks for the next ad from inside the handler of the first reply.
struct AskAgainOnce {
    int replies = 0;
    void OnReply(std::uint32_t, const std::any&) {
        if (++replies == 1)
            ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), MaxAdsFixture::kReplyId, 2);
    }
};

} // namespace

// A requester that asks for its next ad from inside its reply handler gets a sequence of its
// own and its own reply.
TEST_F(MaxSequenceAgainTest, ARequestFromTheReplyHandlerStartsTheNextSequence) {
    AskAgainOnce askAgain;
    Start(AdScript({AdScript::Fill(0.2)}, {AdScript::Watched(1, 1.5)}),
          AdScript({AdScript::Fill(0.2)}, {AdScript::ClosedEarly(1)}));
    GameConst::Messenger().RegisterEvent(kReplyId, {&askAgain, &AskAgainOnce::OnReply});
    Request(AdType::Reward);
    host.loop().Advance(10);
    GameConst::Messenger().UnRegisterEvent(kReplyId, {&askAgain, &AskAgainOnce::OnReply});

    EXPECT_EQ(Replies(), (Strings{"Suss", "Suss"}));
    EXPECT_EQ(Count("mask open"), 2);
    EXPECT_EQ(Count("mask close"), 2);
    EXPECT_EQ(Calls("ShowRewardedAd", rewardUnit()), 2u);
    EXPECT_EQ(Calls("ShowInterstitial", afterRewardUnit()), 2u);
    EXPECT_FALSE(MaxAdsSequenceManager::IsShowingSequence());
}
