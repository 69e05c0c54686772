#include "BothNetworksFixture.h"

#include "ads/MaxAdsIntManager.h"
#include "ads/MaxAdsOpenManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnOpenManager.h"
#include "ads/TopOnRewardManager.h"

#include <cstddef>
#include <string>
#include <vector>

using qg::sdk::AdErrorCode;
using qg::sdk::AdSimulator;
using Strings = std::vector<std::string>;

namespace {

struct AdUnitControllerTest : BothNetworksFixture {};

// Listeners left on the notices of every kind of each network's SDK.
std::size_t ListenersOf(qg::sdk::AdNetworkOne& sdk) {
    std::size_t n = 0;
    for (auto* k : {&sdk.rewarded, &sdk.interstitial, &sdk.appOpen})
        n += k->onLoaded.ListenerCount() + k->onLoadFailed.ListenerCount() + k->onDisplayed.ListenerCount() +
             k->onDisplayFailed.ListenerCount() + k->onClicked.ListenerCount() + k->onRevenuePaid.ListenerCount() +
             k->onRewardReceived.ListenerCount() + k->onHidden.ListenerCount();
    return n;
}
std::size_t ListenersOf(qg::sdk::AdNetworkTwo& sdk) {
    std::size_t n = 0;
    for (auto* k : {&sdk.rewardedVideo, &sdk.interstitial, &sdk.splash})
        n += k->onLoaded.ListenerCount() + k->onLoadFailed.ListenerCount() + k->onLoadTimeout.ListenerCount() +
             k->onShown.ListenerCount() + k->onShowFailed.ListenerCount() + k->onClicked.ListenerCount() +
             k->onReward.ListenerCount() + k->onClosed.ListenerCount();
    return n;
}

} // namespace

QG_BOTH_AD_NETWORKS(AdUnitControllerTest);

// A plain rewarded ad is answered at its reward (after the network's delay) and only then; the
// close or failure loads again where the network does so.
TEST_P(AdUnitControllerTest, APlainRewardedAdIsAnsweredAtItsRewardAndOnlyThen) {
    Script(AdKind::Rewarded, AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(1, 2)}));
    Script(AdKind::Interstitial, AdScript({AdScript::NeverAnswer()}, {ClosedAfter(3)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(3)}));
    Start();
    const Strings failed = {"Failed 7", "toast Ad Load Failed"};
    struct Case {
        const char* name;
        AdScript::ShowOutcome show;
        Strings beforeReply;  // heard up to just before the reply of a reward at 1 s
        Strings heard;
        bool reloads;  // after the close or the failure
    } cases[] = {
        {"watched", AdScript::Watched(1, 2), {}, {"Suss 7", "toast Ad Show Succeed"}, true},
        {"closed before the reward", AdScript::ClosedEarly(1), {}, {}, true},
        {"display failure", AdScript::DisplayFailed(0.1, AdErrorCode::kDisplayFailed, "broken"), failed, failed,
         net().reloadsAfterDisplayFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script(AdKind::Rewarded, AdScript({AdScript::NeverAnswer()}, {c.show}));
        Inject(AdNotice::Loaded, AdKind::Rewarded, Unit(AdKind::Rewarded));
        Advance(0.1);
        heard.clear();
        GameDataManager::IsShowOpenAd() = true;
        const std::size_t loads = Loads(AdKind::Rewarded);

        Request(AdType::Reward);
        EXPECT_FALSE(GameDataManager::IsShowOpenAd());
        Advance(0.95 + net().replyDelay);  // the reward comes at 1 s
        EXPECT_EQ(heard, c.beforeReply);
        Advance(5);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(Loads(AdKind::Rewarded), loads + (c.reloads ? 1 : 0));
        if (!c.heard.empty() && c.heard[0].rfind("Suss", 0) == 0) {
            EXPECT_TRUE(GameDataManager::IsShowOpenAd());
        }
    }
}

// A request that finds no ad is looked at once more 2 s later: the ad if one came meanwhile,
// else "Failed"; never both. Only the first network loads at the request.
TEST_P(AdUnitControllerTest, ARequestWithoutAnAdIsLookedAtAgainTwoSecondsLater) {
    Script(AdKind::Rewarded, AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(1, 2)}));
    Script(AdKind::Interstitial, AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Start();
    struct Case {
        const char* name;
        AdType request;
        AdKind kind;
        double fillAfter;  // < 0: no ad comes
        const char* reply;
    } cases[] = {
        {"rewarded, no ad", AdType::Reward, AdKind::Rewarded, -1, "Failed 7"},
        {"rewarded, an ad within 2 s", AdType::Reward, AdKind::Rewarded, 1.0, "Suss 7"},
        {"interstitial, no ad", AdType::Int, AdKind::Interstitial, -1, "Failed 7"},
        {"interstitial, an ad within 2 s", AdType::Int, AdKind::Interstitial, 1.0, "Suss 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        GameDataManager::IsShowOpenAd() = true;
        const std::size_t loads = Loads(c.kind);
        const std::size_t shows = Shows(c.kind);
        Request(c.request);
        EXPECT_EQ(Loads(c.kind), loads + (net().loadsWhenNotReady ? 1 : 0));
        if (c.fillAfter >= 0) Inject(AdNotice::Loaded, c.kind, Unit(c.kind), {}, c.fillAfter);
        Advance(1.95);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(Shows(c.kind), shows);
        Advance(0.1);
        EXPECT_EQ(Shows(c.kind), shows + (c.fillAfter >= 0 ? 1 : 0));
        Advance(5);
        ASSERT_EQ(Replies(), Strings{c.reply});
        // A failed second look keeps app-open ads off on the second network only; a "Suss"
        // allows them again on both.
        EXPECT_EQ(GameDataManager::IsShowOpenAd(), c.fillAfter >= 0 || !net().failedLookBlocksOpenAds);
    }
}

// A second look that finds a newer request's ad on screen leaves that request to its ad.
TEST_P(AdUnitControllerTest, ASecondLookAfterANewerShowDoesNothing) {
    Script(AdKind::Rewarded, AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(3, 3.5)}));
    Script(AdKind::Interstitial, AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Start();
    Request(AdType::Reward, 1);  // no ad: a second look in 2 s
    Inject(AdNotice::Loaded, AdKind::Rewarded, Unit(AdKind::Rewarded), {}, 0.5);
    Advance(1);
    Request(AdType::Reward, 2);  // finds the ad and shows it
    Advance(1.2);                // past the first request's second look
    EXPECT_TRUE(Replies().empty());
    Advance(10);
    EXPECT_EQ(Replies(), Strings{"Suss 2"});
    EXPECT_EQ(Shows(AdKind::Rewarded), 1u);
}

// The "Suss" of a watched ad goes to the request the ad was shown for; a newer request made
// while the ad is on screen gets its own outcome and does not take that reply.
TEST_P(AdUnitControllerTest, ASussGoesToTheRequestTheAdWasShownFor) {
    Script(AdKind::Rewarded, AdScript({AdScript::Fill(0.2), AdScript::NeverAnswer()}, {AdScript::Watched(2, 2.1)}));
    Script(AdKind::Interstitial, AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Start();
    const double start = qg::Time::unscaledTime;
    Request(AdType::Reward, 1);
    Advance(1.5);
    Request(AdType::Int, 2);  // no interstitial: failed at its second look, at 3.5 s
    Advance(5);
    ASSERT_EQ(Replies(), (Strings{"Suss 1", "Failed 2"}));
    EXPECT_NEAR(times[0] - start, 2.0 + net().replyDelay, 0.05);
}

// Four failed loads of the plain interstitial in a row: three reloads, then none; the next
// failure starts a new count.
TEST_P(AdUnitControllerTest, InterstitialLoadFailuresAreReloadedThreeTimesInARow) {
    Script(AdKind::Rewarded, AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(1, 2)}));
    Script(AdKind::Interstitial, AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Start();
    const std::size_t loads = Loads(AdKind::Interstitial);
    auto fail = [&] {
        Inject(AdNotice::LoadFailed, AdKind::Interstitial, Unit(AdKind::Interstitial),
               AdSimulator::Details::Error(AdErrorCode::kNoFill, "No fill"));
        Advance(0.05);
    };
    for (std::size_t i = 1; i <= 3; ++i) {
        fail();
        EXPECT_EQ(Loads(AdKind::Interstitial), loads + i);
    }
    fail();
    Advance(5);
    EXPECT_EQ(Loads(AdKind::Interstitial), loads + 3);
    fail();
    EXPECT_EQ(Loads(AdKind::Interstitial), loads + 4);
    EXPECT_TRUE(Replies().empty());
}

// An app-open request never waits: a ready ad is shown and its close answers "Suss" (after the
// network's delay) and loads the next one; without an ad the request fails at once and loads.
TEST_P(AdUnitControllerTest, AnAppOpenRequestNeverWaits) {
    Script(AdKind::AppOpen, AdScript({AdScript::Fill(0.2)}, {AdScript::ClosedEarly(3)}));
    Start(0.5);
    EXPECT_EQ(Loads(AdKind::AppOpen), net().loadsOpenAtStart ? 1u : 0u);
    if (!net().loadsOpenAtStart) {
        Request(AdType::Open, 1);  // the first request of the run loads one
        EXPECT_EQ(Replies(), Strings{"Failed 1"});
        Advance(0.5);
    }
    heard.clear();
    const std::size_t loads = Loads(AdKind::AppOpen);
    Request(AdType::Open, 2);
    EXPECT_EQ(Shows(AdKind::AppOpen), 1u);
    Advance(3.05);  // closed: the next load at once
    EXPECT_EQ(Loads(AdKind::AppOpen), loads + 1);
    Advance(net().replyDelay);
    EXPECT_EQ(heard, (Strings{"Suss 2", "toast Ad Show Succeed"}));
    Advance(3);
    EXPECT_EQ(Replies().size(), 1u);
}

// App-open notices with no show of the manager behind them answer nobody: not the pending
// request of another kind.
TEST_P(AdUnitControllerTest, AppOpenNoticesNobodyAskedForAnswerNothing) {
    Script(AdKind::Rewarded, AdScript({AdScript::Fill(0.2)}, {AdScript::ClosedEarly(1)}));
    Script(AdKind::Interstitial, AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Script(AdKind::Interstitial, AfterRewardUnit(), AdScript({AdScript::NeverAnswer()}, {ClosedAfter(1)}));
    Script(AdKind::AppOpen, AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}));
    Start();
    Request(AdType::Reward, 5);  // closed before its reward: still unanswered
    Advance(2);
    const std::size_t loads = Loads(AdKind::AppOpen);
    Inject(AdNotice::Hidden, AdKind::AppOpen, Unit(AdKind::AppOpen));
    Inject(AdNotice::DisplayFailed, AdKind::AppOpen, Unit(AdKind::AppOpen),
           AdSimulator::Details::Error(AdErrorCode::kDisplayFailed, "late"), 0.5);
    Advance(3);
    EXPECT_TRUE(Replies().empty());
    EXPECT_EQ(Loads(AdKind::AppOpen), loads + 2);  // each only loads again
}

// A destroyed manager leaves no listener behind on the SDK's notices.
TEST_P(AdUnitControllerTest, DestroyedManagersStopListening) {
    Start();
    std::vector<qg::GameObject*> objects;
    if (net().second) {
        objects = {TopOnRewardManager::Current()->gameObject(), TopOnIntManager::Current()->gameObject(),
                   TopOnAdsManager::Instance()->openManager->gameObject()};
        EXPECT_GT(ListenersOf(qg::sdk::AdNetworkTwo::Current()), 0u);
    } else {
        MaxAdsManager* network = MaxAdsManager::Instance();
        objects = {network->intManager->gameObject(), network->rewardsManager->gameObject(),
                   network->openManager->gameObject()};
        EXPECT_GT(ListenersOf(qg::sdk::AdNetworkOne::Current()), 0u);
    }
    for (qg::GameObject* object : objects) qg::GameObject::Destroy(object);
    Advance(0.05);
    if (net().second) EXPECT_EQ(ListenersOf(qg::sdk::AdNetworkTwo::Current()), 0u);
    else EXPECT_EQ(ListenersOf(qg::sdk::AdNetworkOne::Current()), 0u);
}
