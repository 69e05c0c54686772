#pragma once
#include "ads/AdSequence.h"
#include "platform/core/GameContext.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class MaxAdsManager;

// The first network's rewarded-then-interstitial sequence (AdSequence over this network's
// rewarded unit and its interstitial after a rewarded ad). The rewarded and interstitial
// managers pass the notices of a running sequence to the steps below.
class MaxAdsSequenceManager : public qg::Behaviour {
public:
    MaxAdsSequenceManager();
    const char* TypeName() const override { return "MaxAdsSequenceManager"; }

    using Step = AdSequence::Step;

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

    bool isShowingSequence() const { return sequence_.Running(); }
    Step CurrentStep() const { return sequence_.CurrentStep(); }

    // The first sequence manager becomes the instance and survives scene loads; a later one
    // destroys its own object.
    void Awake() override;
    void OnDestroy() override;

private:
    static qg::Ref<MaxAdsSequenceManager>& _instance() {
        struct Slot {
            qg::Ref<MaxAdsSequenceManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    AdSequence sequence_;
};
