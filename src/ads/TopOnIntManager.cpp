/*
 * Runs the second network's interstitials: it loads two placements, passes plain show requests to
 * the AdUnitController and turns the SDK's notices into analytics, reloads and replies. InitInter
 * subscribes the notices and starts both loads; from then on the handlers drive the work. Both
 * placements arrive at the same handlers, so the show-failure and close handlers first ask
 * IsSequenceNotice whether the outcome belongs to TopOnSequenceManager or to the facade's request.
 * The failure count lives in unit_ and is shared by both placements.
 */
#include "ads/TopOnIntManager.h"

#include "ads/IOSManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnSequenceManager.h"
#include "app/GameDataConst.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"

#include <cstdint>

using qg::sdk::AdNetworkTwo;

namespace {

const std::string kInterstitial = "Interstitial";

void SendBI(const std::string& name, const BIProperties& properties) { IOSManager::Instance().SendBI(name, properties); }

// This network reports a load at once, with empty placement and network texts, the same for
// both placements.
void SendRequest() {
    SendBI("ad_request", {{"ad_type", kInterstitial}, {"PlacementId", std::string()}, {"NetworkFirmId", std::string()}});
}

AdUnitController::Rules InterstitialRules() {
    // Starts from the network's common rules, so the one-second reply delay and the other shared
    // settings stay in force; only the retry behaviour is added.
    AdUnitController::Rules rules = TopOnAdsManager::UnitRules();
    // Three reloads in a row at most; the failure after them only resets the count (the same
    // on both networks).
    rules.retry = AdUnitController::RetryCount::RetriesThenReset;
    rules.retryLimit = TopOnIntManager::MAX_RETRY_COUNT;
    return rules;
}

} // namespace

// The ready test and the show use the plain placement only, so a request through unit_ never
// consumes the ad kept for the sequence.
TopOnIntManager::TopOnIntManager()
    : unit_(*this, InterstitialRules(),
            TopOnAdsManager::UnitOf([this] { return IsInterstitialReady(); },
                                    [] { AdNetworkTwo::Current().ShowInterstitial(GameDataConst::AdsTpIntKey()); },
                                    // The reload is always the plain placement, also after a
                                    // failed load of the one after a rewarded ad.
                                    [this] { LoadInter(); })) {}

void TopOnIntManager::InitInter() {
    // A second subscription would handle each notice twice, doubling the events and the replies.
    if (_isInterInitialized) return;
    _isInterInitialized = true;
    auto& notices = AdNetworkTwo::Current().interstitial;
    unit_.Listen(notices.onLoaded, [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdLoad(p, i); });
    unit_.Listen(notices.onLoadFailed, [this](const std::string& p, const AdNetworkTwo::Error& e) { OnAdLoadFail(p, e); });
    unit_.Listen(notices.onShown,
                 [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdVideoShowEvent(p, i); });
    unit_.Listen(notices.onShowFailed, [this](const std::string& p, const AdNetworkTwo::Error& e,
                                              const AdNetworkTwo::Impression& i) { OnAdVideoPlayFail(p, e, i); });
    unit_.Listen(notices.onClicked, [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdClick(p, i); });
    unit_.Listen(notices.onClosed,
                 [this](const std::string& p, const AdNetworkTwo::Impression& i) { OnAdVideoClosedEvent(p, i); });
    // The loads come after the subscriptions, so that a notice raised during the load call already
    // finds its handler.
    LoadInter();
    LoadInterThenReward();
}

void TopOnIntManager::OnDestroy() {
    _isInterInitialized = false;
    // The handlers capture this object, so they must be detached before it goes away. Clearing the
    // flag as well lets InitInter subscribe afresh.
    unit_.Unsubscribe();
}

void TopOnIntManager::LoadInter() {
    AdNetworkTwo::Current().LoadInterstitial(GameDataConst::AdsTpIntKey(), {});
    SendRequest();
}

void TopOnIntManager::LoadInterThenReward() {
    AdNetworkTwo::Current().LoadInterstitial(GameDataConst::AdsTpIntAfterRewardKey(), {});
    SendRequest();
}

bool TopOnIntManager::IsInterstitialReady() {
    return AdNetworkTwo::Current().HasInterstitialReady(GameDataConst::AdsTpIntKey());
}

bool TopOnIntManager::IsInterstitialAfterRewardReady() {
    return AdNetworkTwo::Current().HasInterstitialReady(GameDataConst::AdsTpIntAfterRewardKey());
}

void TopOnIntManager::ShowInterstitial() { unit_.Request(); }

void TopOnIntManager::CheckAgain() { unit_.CheckAgain(); }

qg::Routine TopOnIntManager::DelayedLoadInter(double delay) {
    // The load and its "ad_request" event both happen when the wait is over, not when the routine
    // is started.
    co_await qg::WaitSeconds{delay};
    LoadInter();
}

void TopOnIntManager::SendData(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    // For interstitials the placement id also serves as the ad unit name, hence the same argument
    // twice.
    TopOnAdsManager::SendImpressionReport(kInterstitial, "interstitial", placementId, placementId, impression);
}

bool TopOnIntManager::IsSequenceNotice(const std::string& placementId) {
    // Both tests are needed. A late notice of the plain placement during a sequence still belongs
    // to the facade's request, and the other placement counts as the sequence's only while its
    // interstitial is showing.
    return TopOnSequenceManager::IsShowingInterstitial() && placementId == GameDataConst::AdsTpIntAfterRewardKey();
}

// ---- the SDK's notices -------------------------------------------------------------------

void TopOnIntManager::OnAdLoad(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    // This is unit_.loadFailures by reference, so a successful load of either placement gives the
    // next failures the full number of retries again.
    _interLoadFailedCount = 0;
    SendBI("ad_inventory", {{"ad_type", kInterstitial},
                            {"PlacementId", placementId},
                            {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
    _interDisplayFailedCount = 0;
}

void TopOnIntManager::OnAdLoadFail(const std::string& placementId, const AdNetworkTwo::Error& error) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows. This
    // network sends no analytics event for a failed load.
    qg::Log::Info("ad network two: interstitial load failed (" + placementId + "): " + error.message);
    if (unit_.TakeRetry()) unit_.Retry();
}

void TopOnIntManager::OnAdVideoShowEvent(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    // There is no sequence test here: an ad shown by the sequence earns revenue too and is
    // reported in the same way.
    SendData(placementId, impression);
}

void TopOnIntManager::OnAdVideoPlayFail(const std::string& placementId, const AdNetworkTwo::Error& error,
                                        const AdNetworkTwo::Impression&) {
    qg::Log::Info("ad network two: interstitial show failed (" + placementId + "): " + error.message);
    // The sequence takes over the outcome of its own ad. Going on would also count the failure and
    // answer the facade from here, beside the sequence.
    if (IsSequenceNotice(placementId)) {
        TopOnSequenceManager::Instance().OnInterstitialFailed();
        return;
    }
    // Successive failures without a load in between take the count through 1, 2, 3 and then back
    // to 0.
    _interDisplayFailedCount = _interDisplayFailedCount > 2 ? 0 : _interDisplayFailedCount + 1;
    // This network does not load again after a display failure.
    unit_.Failed();
}

void TopOnIntManager::OnAdClick(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_click", {{"ad_type", kInterstitial},
                        {"PlacementId", placementId},
                        {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnIntManager::OnAdVideoClosedEvent(const std::string& placementId, const AdNetworkTwo::Impression&) {
    // Returns before the reload and the reply, which concern the plain placement only; what
    // follows the sequence's ad is up to TopOnSequenceManager.
    if (IsSequenceNotice(placementId)) {
        TopOnSequenceManager::Instance().OnInterstitialCompleted();
        return;
    }
    // The shown ad is used up, so the next load starts now and does not wait for the reply, which
    // follows one second after the close.
    LoadInter();
    unit_.Succeeded();
}
