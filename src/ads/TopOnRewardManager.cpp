/*
 * Turns the SDK's rewarded notices into calls on the ad unit controller or on the running
 * sequence. InitRewarded has to run first: it subscribes the notices and starts the first load.
 * Show failure, reward and close ask IsShowingRewarded before they act, so the outcome of one ad
 * goes to one side and not to both; load, start and click notices take the same path either way.
 * Within a sequence, _receivedReward carries the reward from OnReward to the close, where the
 * outcome is decided.
 */
#include "ads/TopOnRewardManager.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnSequenceManager.h"
#include "app/GameDataConst.h"
#include "platform/core/Log.h"

#include <cstdint>

using qg::sdk::AdNetworkTwo;

namespace {

const std::string kRewardedVideo = "RewardedVideo";

void SendBI(const std::string& name, const BIProperties& properties) { IOSManager::Instance().SendBI(name, properties); }

// Read afresh at each call, so loads, readiness checks and shows use whatever key the game data
// holds at that moment.
std::string Placement() { return GameDataConst::AdsTpRewardKey(); }

// Starts from the rules shared by the network's units and replaces the retry part alone.
AdUnitController::Rules RewardedRules() {
    AdUnitController::Rules rules = TopOnAdsManager::UnitRules();
    // This network tries a rewarded load three times in a row, 2 s apart, then waits for a
    // close or a sequence to load again.
    rules.retry = AdUnitController::RetryCount::FailuresThenStop;
    rules.retryLimit = TopOnRewardManager::MAX_RETRY_COUNT;
    rules.retryDelay = 2;
    return rules;
}

} // namespace

TopOnRewardManager::TopOnRewardManager()
    : unit_(*this, RewardedRules(),
            TopOnAdsManager::UnitOf([this] { return IsRewardedAdReady(); },
                                    [] { AdNetworkTwo::Current().ShowRewardedVideo(Placement()); },
                                    [this] { LoadRewarded(); })) {}

void TopOnRewardManager::InitRewarded() {
    // A second call would otherwise subscribe the handlers again and start another load. OnDestroy
    // clears the flag together with the subscriptions.
    if (isRewardInitialized) return;
    isRewardInitialized = true;
    auto& notices = AdNetworkTwo::Current().rewardedVideo;
    unit_.Listen(notices.onLoaded, [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdLoad(p, i); });
    unit_.Listen(notices.onLoadFailed, [this](const std::string& p, const AdNetworkTwo::Error& e) { OnAdLoadFail(p, e); });
    unit_.Listen(notices.onShown,
                 [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdVideoStartEvent(p, i); });
    unit_.Listen(notices.onShowFailed, [this](const std::string& p, const AdNetworkTwo::Error& e,
                                              const AdNetworkTwo::Impression& i) { OnAdVideoPlayFail(p, e, i); });
    unit_.Listen(notices.onClicked, [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdClick(p, i); });
    unit_.Listen(notices.onReward, [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnReward(p, i); });
    unit_.Listen(notices.onClosed,
                 [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdVideoClosedEvent(p, i); });
    // Comes after the subscriptions so that no notice of this first load is missed.
    LoadRewarded();
}

void TopOnRewardManager::OnDestroy() {
    isRewardInitialized = false;
    // The listeners capture this, so they must be gone before the object is.
    unit_.Unsubscribe();
}

// The "ad_request" event follows the SDK call directly and says nothing about the result; OnAdLoad
// or OnAdLoadFail brings that later.
void TopOnRewardManager::LoadRewarded() {
    AdNetworkTwo::Current().LoadRewardedVideo(Placement(), {});
    // This network reports a load at once, with empty placement and network texts.
    SendBI("ad_request", {{"ad_type", kRewardedVideo}, {"PlacementId", std::string()}, {"NetworkFirmId", std::string()}});
}

bool TopOnRewardManager::IsRewardedAdReady() { return AdNetworkTwo::Current().HasRewardedVideoReady(Placement()); }

void TopOnRewardManager::ShowRewardedAd() {
    // A request during a sequence goes to it (it ignores it) without touching the earned mark
    // of the sequence's rewarded ad.
    if (TopOnSequenceManager::_isShowingSequence()) {
        unit_.Supersede();
        TopOnSequenceManager::Instance().ShowRewardedThenInterstitial();
        return;
    }
    // Cleared only past the check above, because a running sequence may already have earned its
    // reward and still be waiting for the close.
    _receivedReward = false;
    // Outside a sequence, the facade's showAdType alone chooses between the sequence and a plain
    // rewarded ad.
    if (ShowAdManager::Instance().showAdType == static_cast<int>(AdType::RAndI)) {
        unit_.Supersede();
        TopOnSequenceManager::Instance().ShowRewardedThenInterstitial();
        return;
    }
    unit_.Request();
}

void TopOnRewardManager::CheckAgain() { unit_.CheckAgain(); }

// Called when a video starts, so an ad that is loaded but not shown sends no impression report.
void TopOnRewardManager::SendData(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    TopOnAdsManager::SendImpressionReport(kRewardedVideo, "rewarded", impression.adUnitId, placementId, impression);
}

// ---- the SDK's notices -------------------------------------------------------------------

void TopOnRewardManager::OnAdLoad(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    // This name refers to the controller's loadFailures, so setting it here restarts the count
    // that the retry rules work with.
    _rewardLoadRetryCount = 0;
    _rewardDisplayRetryCount = 0;
    // The firm id goes out as a number here, while "ad_request" sends an empty text under the same
    // key.
    SendBI("ad_inventory", {{"ad_type", kRewardedVideo},
                            {"PlacementId", placementId},
                            {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnRewardManager::OnAdLoadFail(const std::string&, const AdNetworkTwo::Error& error) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows. This
    // network sends no analytics event for a failed load.
    const bool retry = unit_.TakeRetry();
    // Logged after TakeRetry, so the number shown is the count as that call left it.
    qg::Log::Info("ad network two: rewarded load failed (" + std::to_string(_rewardLoadRetryCount) + "): " +
                  error.message);
    if (retry) unit_.Retry();
}

void TopOnRewardManager::OnAdVideoStartEvent(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendData(placementId, impression);
}

void TopOnRewardManager::OnAdVideoPlayFail(const std::string&, const AdNetworkTwo::Error& error,
                                           const AdNetworkTwo::Impression&) {
    // Counted before the sequence check, so failed shows inside a sequence are included in the
    // logged number.
    ++_rewardDisplayRetryCount;
    qg::Log::Info("ad network two: rewarded show failed (" + std::to_string(_rewardDisplayRetryCount) + "): " +
                  error.message);
    if (TopOnSequenceManager::IsShowingRewarded()) {
        TopOnSequenceManager::Instance().OnRewardedAdFailed();
        // The sequence answers the request from here on; going on to the controller would handle
        // the same failure twice.
        return;
    }
    // This network does not load again after a display failure.
    unit_.Failed();
}

void TopOnRewardManager::OnAdClick(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_click", {{"ad_type", kRewardedVideo},
                        {"PlacementId", placementId},
                        {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

// Outside a sequence the reward counts as success at once, without waiting for the close. Inside
// one it is only marked: reward then close ends in OnRewardedAdCompleted, a close with no mark in
// OnRewardedAdFailed.
void TopOnRewardManager::OnReward(const std::string&, const AdNetworkTwo::Impression&) {
    if (TopOnSequenceManager::IsShowingRewarded()) {
        _receivedReward = true;
        return;
    }
    unit_.Succeeded();
}

void TopOnRewardManager::OnAdVideoClosedEvent(const std::string&, const AdNetworkTwo::Impression&) {
    if (TopOnSequenceManager::IsShowingRewarded()) {
        // Copied and cleared before the sequence is told, so that whatever the sequence starts in
        // reply does not find an old mark.
        const bool rewarded = _receivedReward;
        _receivedReward = false;
        if (rewarded) TopOnSequenceManager::Instance().OnRewardedAdCompleted();
        else TopOnSequenceManager::Instance().OnRewardedAdFailed();
        return;
    }
    _receivedReward = false;
    unit_.Closed();
    // Loads directly and not through Retry, so the 2 s retry delay plays no part after a close.
    // The sequence branch above returns without loading; the sequence has its own loadRewarded
    // callback.
    LoadRewarded();
}
