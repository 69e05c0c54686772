#pragma once
#include "ads/AdSequence.h"
#include "app/Singleton.h"

#include <cstdint>

// The second network's rewarded-then-interstitial sequence (AdSequence over this network's
// rewarded placement and its interstitial after a rewarded ad). While a sequence runs, the
// rewarded and interstitial managers report the outcome of the ad the sequence is showing to
// it instead of answering the request; load failures keep their plain handling.
class TopOnSequenceManager : public Singleton<TopOnSequenceManager> {
public:
    using Step = AdSequence::Step;

    // Set from the start of a sequence to its end.
    static bool& _isShowingSequence() { return Instance().sequence_.isShowingSequence; }

    // Starts a sequence for the facade's pending request; a request made while one runs gets
    // no reply of its own (the running sequence answers the facade's pending request).
    void ShowRewardedThenInterstitial();
    // The rewarded ad closed after granting its reward.
    void OnRewardedAdCompleted();
    // The rewarded ad closed without its reward, failed to show, or was not ready at the start.
    void OnRewardedAdFailed();
    // The interstitial after the rewarded ad closed.
    void OnInterstitialCompleted();
    // The interstitial after the rewarded ad failed to show or was not ready.
    void OnInterstitialFailed();
    // Ends the sequence: mask down, back to idle, then one reply (a request made from the
    // reply handler starts the next sequence).
    void OnSequenceComplete(bool shouldGiveReward);

    Step CurrentStep() const { return sequence_.CurrentStep(); }
    // Whether a notice of that kind belongs to the running sequence.
    static bool IsShowingRewarded() { return Instance().sequence_.ShowingRewarded(); }
    static bool IsShowingInterstitial() { return Instance().sequence_.ShowingInterstitial(); }

private:
    friend class Singleton<TopOnSequenceManager>;
    TopOnSequenceManager();

    AdSequence sequence_;
};
