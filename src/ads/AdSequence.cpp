#include "ads/AdSequence.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"

void AdSequence::Start() {
    if (isShowingSequence) {
        qg::Log::Info("ad sequence: a rewarded-then-interstitial request while one runs; the running one answers");
        return;
    }
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_OPEN);
    isShowingSequence = true;
    GameDataManager::IsShowOpenAd() = false;
    step_ = Step::Rewarded;
    if (units_.rewardedReady()) units_.showRewarded();
    else RewardedDone(false);
}

void AdSequence::RewardedCompleted() {
    if (step_ != Step::Rewarded) {
        qg::Log::Info("ad sequence: a rewarded close it is not waiting for; ignored");
        return;
    }
    RewardedDone(true);
}

void AdSequence::RewardedFailed() {
    if (step_ != Step::Rewarded) {
        qg::Log::Info("ad sequence: a rewarded failure it is not waiting for; ignored");
        return;
    }
    RewardedDone(false);
}

void AdSequence::InterstitialCompleted() {
    if (step_ != Step::Interstitial) {
        qg::Log::Info("ad sequence: an interstitial close it is not waiting for; ignored");
        return;
    }
    InterstitialDone(true);
}

void AdSequence::InterstitialFailed() {
    if (step_ != Step::Interstitial) {
        qg::Log::Info("ad sequence: an interstitial failure it is not waiting for; ignored");
        return;
    }
    InterstitialDone(false);
}

void AdSequence::RewardedDone(bool earned) {
    units_.loadRewarded();
    if (units_.interstitialReady()) {
        step_ = Step::Interstitial;
        units_.showInterstitial();
        return;
    }
    // After an earned reward the missing interstitial counts as failed (and is loaded again);
    // after a lost reward the sequence just ends.
    if (earned) {
        InterstitialDone(false);
        return;
    }
    Complete(false);
}

void AdSequence::InterstitialDone(bool shown) {
    units_.loadInterstitial();
    Complete(shown);
}

void AdSequence::Complete(bool shouldGiveReward) {
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_CLOSE);
    // Idle before the reply, so that a requester that asks for the next ad from its reply
    // handler starts a new sequence instead of being dropped as a request during this one.
    isShowingSequence = false;
    step_ = Step::None;
    if (shouldGiveReward) units_.replySuss();
    else units_.replyFailed();
}
