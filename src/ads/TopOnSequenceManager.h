#pragma once
#include "platform/core/GameContext.h"
#include "app/Singleton.h"

#include <cstdint>

// The second network's rewarded-then-interstitial sequence: from the configured level on every
// ad request is served as a rewarded ad followed by the interstitial after a rewarded ad, with
// one reply for the pair ("Suss" when that interstitial was shown and closed, "Failed"
// otherwise) and the ad mask up from the start to the end.
//
// While a sequence runs, the rewarded and interstitial managers report the outcome of the ad
// the sequence is showing to it instead of answering the request. Only those notices move the
// sequence: load failures keep their plain handling, and notices of an ad the sequence is not
// showing never reach it, so a sequence always ends with exactly one reply.
class TopOnSequenceManager : public Singleton<TopOnSequenceManager> {
public:
    // The ad of the sequence on screen (or being put there).
    enum class Step { None, Rewarded, Interstitial };

    // Set from the start of a sequence to its end.
    static bool& _isShowingSequence() {
        struct Slot {
            bool value = false;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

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

    Step CurrentStep() const { return step_; }
    // Whether a notice of that kind belongs to the running sequence.
    static bool IsShowingRewarded();
    static bool IsShowingInterstitial();
    // Whether the running sequence answers the request of that number: it answers the
    // facade's pending request, so a reply of another manager bound to it is left out.
    static bool AnswersRequest(std::uint64_t requestNumber);


private:
    friend class Singleton<TopOnSequenceManager>;
    TopOnSequenceManager() = default;

    void ShowInterstitialOrFinish(bool rewardedCompleted);

    Step step_ = Step::None;
};
