#include "ads/MaxAdsSequenceManager.h"

#include "ads/MaxAdsIntManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdNetworkOne.h"

using qg::sdk::AdNetworkOne;

void MaxAdsSequenceManager::Create(MaxAdsManager&) {
    if (_instance()) return;
    qg::GameObject::Create("MaxAdsSequenceManager")->AddComponent<MaxAdsSequenceManager>();
}

bool MaxAdsSequenceManager::IsShowingSequence() {
    MaxAdsSequenceManager* sequence = Instance();
    return sequence && sequence->_isShowingSequence;
}

void MaxAdsSequenceManager::Awake() {
    if (_instance() && _instance().Get() != this) {
        qg::GameObject::Destroy(gameObject());
        return;
    }
    _instance().Reset(this);
    gameObject()->DontDestroyOnLoad();
}

void MaxAdsSequenceManager::OnDestroy() {
    if (_instance().Get() == this) _instance().Reset();
}

void MaxAdsSequenceManager::ShowRewardedThenInterstitial() {
    if (_isShowingSequence) return;  // the running sequence answers the pending request
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_OPEN);
    _isShowingSequence = true;
    GameDataManager::IsShowOpenAd() = false;
    step_ = Step::Rewarded;
    auto& sdk = AdNetworkOne::Current();
    if (sdk.IsRewardedAdReady(GameDataConst::AdsMaxRewardKey())) sdk.ShowRewardedAd(GameDataConst::AdsMaxRewardKey());
    else RewardedDone(false);
}

void MaxAdsSequenceManager::OnRewardedAdCompleted() {
    if (step_ != Step::Rewarded) {
        qg::Log::Info("ad sequence: a rewarded close it is not waiting for; ignored");
        return;
    }
    RewardedDone(true);
}

void MaxAdsSequenceManager::OnRewardedAdFailed() {
    if (step_ != Step::Rewarded) {
        qg::Log::Info("ad sequence: a rewarded failure it is not waiting for; ignored");
        return;
    }
    RewardedDone(false);
}

void MaxAdsSequenceManager::OnInterstitialCompleted() {
    if (step_ != Step::Interstitial) {
        qg::Log::Info("ad sequence: an interstitial close it is not waiting for; ignored");
        return;
    }
    InterstitialDone(true);
}

void MaxAdsSequenceManager::OnInterstitialFailed() {
    if (step_ != Step::Interstitial) {
        qg::Log::Info("ad sequence: an interstitial failure it is not waiting for; ignored");
        return;
    }
    InterstitialDone(false);
}

void MaxAdsSequenceManager::RewardedDone(bool earned) {
    if (MaxAdsRewardsManager* rewards = MaxAdsRewardsManager::Current()) rewards->LoadRewarded();
    else AdNetworkOne::Current().LoadRewardedAd(GameDataConst::AdsMaxRewardKey());
    auto& sdk = AdNetworkOne::Current();
    if (sdk.IsInterstitialReady(GameDataConst::AdsMaxIntAfterRewardKey())) {
        step_ = Step::Interstitial;
        sdk.ShowInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
        return;
    }
    if (earned) {
        InterstitialDone(false);  // the interstitial-failed step: reload it, then "Failed"
        return;
    }
    OnSequenceComplete(false);
}

void MaxAdsSequenceManager::InterstitialDone(bool shown) {
    LoadInterstitialAgain();
    OnSequenceComplete(shown);
}

void MaxAdsSequenceManager::LoadInterstitialAgain() {
    MaxAdsManager* network = MaxAdsManager::GetInstance();
    if (MaxAdsIntManager* inter = network ? network->intManager.Get() : nullptr) inter->LoadInterThenReward();
    else AdNetworkOne::Current().LoadInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
}

void MaxAdsSequenceManager::OnSequenceComplete(bool shouldGiveReward) {
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_CLOSE);
    // Idle before the reply, so that a requester that asks for the next ad from its reply
    // handler starts a new sequence instead of being dropped as a request during this one.
    _isShowingSequence = false;
    step_ = Step::None;
    if (shouldGiveReward) MaxAdsManager::ShowAdSuss(true);
    else MaxAdsManager::ShowAdFailed();
}
