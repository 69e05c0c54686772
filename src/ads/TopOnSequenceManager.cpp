/*
 * Binds the general AdSequence to the second network: the callbacks built here give it readiness,
 * show, load and reply, and the methods pass outcomes on to it. Shows go straight to the SDK, and
 * the rewarded notices come back through TopOnRewardManager, which calls the outcome methods here.
 */
#include "ads/TopOnSequenceManager.h"

#include "ads/ShowAdManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnRewardManager.h"
#include "app/GameDataConst.h"
#include "platform/sdk/AdNetworkTwo.h"

using qg::sdk::AdNetworkTwo;

namespace {

AdSequence::Units SecondNetworkUnits() {
    AdSequence::Units units;
    units.rewardedReady = [] {
        // The manager may not exist yet; without one the ad counts as not ready, and a load
        // request is dropped.
        TopOnRewardManager* rewards = TopOnRewardManager::GetInstance();
        return rewards && rewards->IsRewardedAdReady();
    };
    units.showRewarded = [] { AdNetworkTwo::Current().ShowRewardedVideo(GameDataConst::AdsTpRewardKey()); };
    units.loadRewarded = [] {
        if (TopOnRewardManager* rewards = TopOnRewardManager::GetInstance()) rewards->LoadRewarded();
    };
    units.interstitialReady = [] {
        TopOnIntManager* interstitials = TopOnIntManager::GetInstance();
        return interstitials && interstitials->IsInterstitialAfterRewardReady();
    };
    // A placement of its own, separate from the rewarded one, so each needs its own load and
    // readiness check.
    units.showInterstitial = [] { AdNetworkTwo::Current().ShowInterstitial(GameDataConst::AdsTpIntAfterRewardKey()); };
    units.loadInterstitial = [] {
        if (TopOnIntManager* interstitials = TopOnIntManager::GetInstance()) interstitials->LoadInterThenReward();
    };
    // Both replies go to the facade directly, bypassing the managers' controllers.
    units.replySuss = [] { ShowAdManager::Instance().ShowAdSuss(true); };
    units.replyFailed = [] { ShowAdManager::Instance().ShowAdFailed(); };
    return units;
}

} // namespace

TopOnSequenceManager::TopOnSequenceManager() : sequence_(SecondNetworkUnits()) {}

void TopOnSequenceManager::ShowRewardedThenInterstitial() {
    // The mark is cleared only while idle; clearing it during a run would turn an earned reward
    // into a failure when the ad closes.
    if (!sequence_.Running())
        if (TopOnRewardManager* rewards = TopOnRewardManager::GetInstance()) rewards->_receivedReward = false;
    sequence_.Start();
}

void TopOnSequenceManager::OnRewardedAdCompleted() { sequence_.RewardedCompleted(); }

void TopOnSequenceManager::OnRewardedAdFailed() { sequence_.RewardedFailed(); }

void TopOnSequenceManager::OnInterstitialCompleted() { sequence_.InterstitialCompleted(); }

void TopOnSequenceManager::OnInterstitialFailed() { sequence_.InterstitialFailed(); }

void TopOnSequenceManager::OnSequenceComplete(bool shouldGiveReward) { sequence_.Complete(shouldGiveReward); }
