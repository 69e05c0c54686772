#pragma once
#include "platform/core/GameContext.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class MaxAdsManager;

// The first network's rewarded-then-interstitial sequence: from the configured level on every
// ad request is served as a rewarded ad followed by the interstitial after a rewarded ad, with
// the ad mask up from the start to the end and one reply for the pair: "Suss" when that
// interstitial was shown and closed, "Failed" otherwise.
//
// The rewarded and interstitial managers pass the outcome of the ad the sequence is showing to
// the steps below while a sequence is in progress. A step for an ad the sequence is not
// showing (a stray notice) is ignored, so a sequence always ends with exactly one reply.
class MaxAdsSequenceManager : public qg::Behaviour {
public:
    const char* TypeName() const override { return "MaxAdsSequenceManager"; }

    // The ad of the sequence on screen (or being put there).
    enum class Step { None, Rewarded, Interstitial };

    // Makes the one sequence manager on its own object, unless there is one (the first
    // network's CreateSequenceManager, once its SDK has started).
    static void Create(MaxAdsManager& network);
    // The one sequence manager, or null before the network has started.
    static MaxAdsSequenceManager* Instance() { return _instance().Get(); }
    // Whether a sequence is in progress (false without a sequence manager).
    static bool IsShowingSequence();

    // Starts a sequence for the facade's pending request; a request made while one runs gets
    // no reply of its own (the running sequence answers the facade's pending request).
    void ShowRewardedThenInterstitial();
    // The rewarded ad closed after earning its reward.
    void OnRewardedAdCompleted();
    // The rewarded ad closed without its reward or failed to show.
    void OnRewardedAdFailed();
    // The interstitial after the rewarded ad closed.
    void OnInterstitialCompleted();
    // The interstitial after the rewarded ad failed to show.
    void OnInterstitialFailed();
    // Ends the sequence: mask down, one reply.
    void OnSequenceComplete(bool shouldGiveReward);

    bool isShowingSequence() const { return _isShowingSequence; }
    Step CurrentStep() const { return step_; }

    // The first sequence manager becomes the instance and survives scene loads; a later one
    // destroys its own object.
    void Awake() override;
    void OnDestroy() override;

private:
    void RewardedDone(bool earned);
    void InterstitialDone(bool shown);
    void LoadInterstitialAgain();

    static qg::Ref<MaxAdsSequenceManager>& _instance() {
        struct Slot {
            qg::Ref<MaxAdsSequenceManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    bool _isShowingSequence = false;
    Step step_ = Step::None;
};
