#include "ads/TopOnSequenceManager.h"

#include "ads/ShowAdManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnRewardManager.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/sdk/AdNetworkTwo.h"

using qg::sdk::AdNetworkTwo;

bool TopOnSequenceManager::IsShowingRewarded() {
    return _isShowingSequence() && Instance().step_ == Step::Rewarded;
}

bool TopOnSequenceManager::IsShowingInterstitial() {
    return _isShowingSequence() && Instance().step_ == Step::Interstitial;
}

bool TopOnSequenceManager::AnswersRequest(std::uint64_t requestNumber) {
    return _isShowingSequence() && requestNumber == ShowAdManager::Instance().RequestNumber();
}

void TopOnSequenceManager::ShowRewardedThenInterstitial() {
    if (_isShowingSequence()) {
        qg::Log::Info("ad network two: a rewarded-then-interstitial request while one runs; the running one answers");
        return;
    }
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_OPEN);
    _isShowingSequence() = true;
    TopOnRewardManager* rewards = TopOnRewardManager::GetInstance();
    if (rewards) rewards->_receivedReward = false;
    GameDataManager::IsShowOpenAd() = false;
    if (rewards && rewards->IsRewardedAdReady()) {
        step_ = Step::Rewarded;
        AdNetworkTwo::Current().ShowRewardedVideo(GameDataConst::AdsTpRewardKey());
        return;
    }
    OnRewardedAdFailed();
}

void TopOnSequenceManager::OnRewardedAdCompleted() { ShowInterstitialOrFinish(true); }

void TopOnSequenceManager::OnRewardedAdFailed() { ShowInterstitialOrFinish(false); }

void TopOnSequenceManager::ShowInterstitialOrFinish(bool rewardedCompleted) {
    if (TopOnRewardManager* rewards = TopOnRewardManager::GetInstance()) rewards->LoadRewarded();
    TopOnIntManager* interstitials = TopOnIntManager::GetInstance();
    if (interstitials && interstitials->IsInterstitialAfterRewardReady()) {
        step_ = Step::Interstitial;
        AdNetworkTwo::Current().ShowInterstitial(GameDataConst::AdsTpIntAfterRewardKey());
        return;
    }
    // After a granted reward the missing interstitial counts as failed (and is loaded again);
    // after a lost reward the sequence just ends.
    if (rewardedCompleted) OnInterstitialFailed();
    else OnSequenceComplete(false);
}

void TopOnSequenceManager::OnInterstitialCompleted() {
    if (TopOnIntManager* interstitials = TopOnIntManager::GetInstance()) interstitials->LoadInterThenReward();
    OnSequenceComplete(true);
}

void TopOnSequenceManager::OnInterstitialFailed() {
    if (TopOnIntManager* interstitials = TopOnIntManager::GetInstance()) interstitials->LoadInterThenReward();
    OnSequenceComplete(false);
}

void TopOnSequenceManager::OnSequenceComplete(bool shouldGiveReward) {
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_CLOSE);
    // Idle before the reply, so that a requester that asks for the next ad from its reply
    // handler starts a new sequence instead of being dropped as a request during this one.
    _isShowingSequence() = false;
    step_ = Step::None;
    if (shouldGiveReward) ShowAdManager::Instance().ShowAdSuss(true);
    else ShowAdManager::Instance().ShowAdFailed();
}
