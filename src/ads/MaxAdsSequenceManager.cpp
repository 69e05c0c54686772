/*
 * Binds the general AdSequence to this network: a set of callbacks gives it the ready tests,
 * shows, loads and replies, and the step methods forward the managers' notices to it. The step
 * order and the running state live in AdSequence; this class adds the single instance. That
 * instance is set in Awake, not in Create.
 */
#include "ads/MaxAdsSequenceManager.h"

#include "ads/MaxAdsIntManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "app/GameDataConst.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdNetworkOne.h"

using qg::sdk::AdNetworkOne;

namespace {

AdSequence::Units FirstNetworkUnits() {
    AdSequence::Units units;
    units.rewardedReady = [] { return AdNetworkOne::Current().IsRewardedAdReady(GameDataConst::AdsMaxRewardKey()); };
    units.showRewarded = [] { AdNetworkOne::Current().ShowRewardedAd(GameDataConst::AdsMaxRewardKey()); };
    // Prefers the manager's load, which also sends the "ad_request" report; the bare SDK call
    // serves when there is no manager.
    units.loadRewarded = [] {
        if (MaxAdsRewardsManager* rewards = MaxAdsRewardsManager::Current()) rewards->LoadRewarded();
        else AdNetworkOne::Current().LoadRewardedAd(GameDataConst::AdsMaxRewardKey());
    };
    // The sequence's interstitial has an ad unit of its own, so all three interstitial callbacks
    // must use this same key.
    units.interstitialReady = [] {
        return AdNetworkOne::Current().IsInterstitialReady(GameDataConst::AdsMaxIntAfterRewardKey());
    };
    units.showInterstitial = [] { AdNetworkOne::Current().ShowInterstitial(GameDataConst::AdsMaxIntAfterRewardKey()); };
    units.loadInterstitial = [] {
        MaxAdsManager* network = MaxAdsManager::GetInstance();
        // Either the network or its interstitial manager may be absent; both cases fall through to
        // the direct load.
        if (MaxAdsIntManager* inter = network ? network->intManager.Get() : nullptr) inter->LoadInterThenReward();
        else AdNetworkOne::Current().LoadInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
    };
    units.replySuss = [] { MaxAdsManager::ShowAdSuss(true); };
    units.replyFailed = [] { MaxAdsManager::ShowAdFailed(); };
    return units;
}

} // namespace

MaxAdsSequenceManager::MaxAdsSequenceManager() : sequence_(FirstNetworkUnits()) {}

void MaxAdsSequenceManager::Create(MaxAdsManager&) {
    // The new component is not stored here, since Awake fills the slot.
    if (_instance()) return;
    qg::GameObject::Create("MaxAdsSequenceManager")->AddComponent<MaxAdsSequenceManager>();
}

bool MaxAdsSequenceManager::IsShowingSequence() {
    MaxAdsSequenceManager* sequence = Instance();
    return sequence && sequence->isShowingSequence();
}

void MaxAdsSequenceManager::Awake() {
    // A duplicate removes its whole object and returns before touching the slot, so the first
    // manager stays in place.
    if (_instance() && _instance().Get() != this) {
        qg::GameObject::Destroy(gameObject());
        return;
    }
    _instance().Reset(this);
    gameObject()->DontDestroyOnLoad();
}

void MaxAdsSequenceManager::OnDestroy() {
    // A duplicate being destroyed also gets here; the test keeps it from clearing the first
    // manager's slot.
    if (_instance().Get() == this) _instance().Reset();
}

void MaxAdsSequenceManager::ShowRewardedThenInterstitial() { sequence_.Start(); }

void MaxAdsSequenceManager::OnRewardedAdCompleted() { sequence_.RewardedCompleted(); }

void MaxAdsSequenceManager::OnRewardedAdFailed() { sequence_.RewardedFailed(); }

void MaxAdsSequenceManager::OnInterstitialCompleted() { sequence_.InterstitialCompleted(); }

void MaxAdsSequenceManager::OnInterstitialFailed() { sequence_.InterstitialFailed(); }

void MaxAdsSequenceManager::OnSequenceComplete(bool shouldGiveReward) { sequence_.Complete(shouldGiveReward); }
