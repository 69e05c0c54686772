#pragma once
#include <functional>
#include <utility>

// The rewarded-then-interstitial sequence as both networks run it: from the configured level on
// every ad request is served as a rewarded ad followed by the interstitial after a rewarded ad,
// with the ad mask up from the start to the end and one reply for the pair: "Suss" when that
// interstitial was shown and closed, "Failed" otherwise.
//
// The rewarded and interstitial managers pass the outcome of the ad the sequence is showing to
// the steps below while it is in progress. A step for an ad the sequence is not showing (a
// stray notice) is ignored, so a sequence always ends with exactly one reply. Each network's
// sequence manager owns one and gives it its units (Units).
class AdSequence {
public:
    // The ad of the sequence on screen (or being put there).
    enum class Step { None, Rewarded, Interstitial };

    // What the network does for the sequence.
    struct Units {
        std::function<bool()> rewardedReady;
        std::function<void()> showRewarded;
        std::function<void()> loadRewarded;
        std::function<bool()> interstitialReady;  // the interstitial after a rewarded ad
        std::function<void()> showInterstitial;
        std::function<void()> loadInterstitial;
        // The facade's replies to the pending request.
        std::function<void()> replySuss;
        std::function<void()> replyFailed;
    };

    explicit AdSequence(Units units) : units_(std::move(units)) {}

    // Starts a sequence for the facade's pending request; a request made while one runs gets no
    // reply of its own (the running sequence answers the facade's pending request).
    void Start();
    // The rewarded ad closed after earning its reward.
    void RewardedCompleted();
    // The rewarded ad closed without its reward or failed to show.
    void RewardedFailed();
    // The interstitial after the rewarded ad closed.
    void InterstitialCompleted();
    // The interstitial after the rewarded ad failed to show.
    void InterstitialFailed();
    // Ends the sequence: mask down, back to idle, then one reply (a request made from the
    // reply handler starts the next sequence).
    void Complete(bool shouldGiveReward);

    bool Running() const { return isShowingSequence; }
    Step CurrentStep() const { return step_; }
    // Whether a notice of that kind belongs to the running sequence.
    bool ShowingRewarded() const { return isShowingSequence && step_ == Step::Rewarded; }
    bool ShowingInterstitial() const { return isShowingSequence && step_ == Step::Interstitial; }

    // Set from the start of a sequence to its end.
    bool isShowingSequence = false;

private:
    void RewardedDone(bool earned);
    void InterstitialDone(bool shown);

    Units units_;
    Step step_ = Step::None;
};
