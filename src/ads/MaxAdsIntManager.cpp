/*
 * Connects the first network's interstitial notices to an AdUnitController, which holds the show
 * and retry state, and reports what happens to analytics. InitInter must subscribe before the
 * first LoadInter, or early notices would be lost. From then on the notices drive the work: a
 * failed load may retry, and a closed or failed ad loads the next one and settles the request that
 * ShowInterstitial passed to the controller. While the rewarded-then-interstitial sequence runs,
 * closes and display failures go to the sequence instead.
 */
#include "ads/MaxAdsIntManager.h"

#include "ads/IOSManager.h"
#include "app/GameDataConst.h"
#include "platform/core/Loop.h"

using qg::sdk::AdNetworkOne;

namespace {

const std::string kInterstitial = "Interstitial";

void SendBI(const std::string& name, BIProperties properties) { IOSManager::Instance().SendBI(name, properties); }

AdUnitController::Rules InterstitialRules() {
    AdUnitController::Rules rules = MaxAdsManager::UnitRules();
    // Three reloads in a row at most; the failure after them only resets the count (the same
    // on both networks).
    rules.retry = AdUnitController::RetryCount::RetriesThenReset;
    rules.retryLimit = 3;
    return rules;
}

} // namespace

// The callbacks look up the ad unit id at each call rather than keeping a copy, so an id filled in
// after construction is still used. The third one goes through LoadInter, so a reload by the
// controller covers both units and is reported.
MaxAdsIntManager::MaxAdsIntManager()
    : unit_(*this, InterstitialRules(),
            UnitOf([] { return AdNetworkOne::Current().IsInterstitialReady(GameDataConst::AdsMaxIntKey()); },
                   [] { AdNetworkOne::Current().ShowInterstitial(GameDataConst::AdsMaxIntKey()); },
                   [this] { LoadInter(); })) {}

void MaxAdsIntManager::InitInter() {
    // A second subscription would run each handler twice per notice, doubling reports and retries.
    if (unit_.Subscribed()) return;
    auto& notices = AdNetworkOne::Current().interstitial;
    unit_.Listen(notices.onLoaded, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnInterstitialLoadedEvent(unit, info);
    });
    unit_.Listen(notices.onLoadFailed, [this](const std::string& unit, const AdNetworkOne::ErrorInfo& error) {
        OnInterstitialLoadFailedEvent(unit, error);
    });
    unit_.Listen(notices.onDisplayed, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnInterstitialDisplayedEvent(unit, info);
    });
    unit_.Listen(notices.onClicked, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnInterstitialClickedEvent(unit, info);
    });
    unit_.Listen(notices.onHidden, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnInterstitialHiddenEvent(unit, info);
    });
    unit_.Listen(notices.onDisplayFailed,
                 [this](const std::string& unit, const AdNetworkOne::ErrorInfo& error, const AdNetworkOne::AdInfo& info) {
                     OnInterstitialAdFailedToDisplayEvent(unit, error, info);
                 });
    unit_.Listen(notices.onRevenuePaid, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnInterstitialRevenuePaidEvent(unit, info);
    });
}

void MaxAdsIntManager::OnDestroy() {
    // The handlers capture a bare pointer to this object, so they must be gone before it is.
    unit_.Unsubscribe();
    MaxAdsManager::OnDestroy();
}

void MaxAdsIntManager::LoadInter() {
    auto& sdk = AdNetworkOne::Current();
    // Both units load, but a single ad_request goes out, naming the plain unit.
    sdk.LoadInterstitial(GameDataConst::AdsMaxIntKey());
    sdk.LoadInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
    // This network reports a load half a second after it, naming the unit.
    StartCoroutine(SendRequestLater(0.5));
}

void MaxAdsIntManager::LoadInterThenReward() {
    AdNetworkOne::Current().LoadInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
}

void MaxAdsIntManager::ShowInterstitial() { unit_.Request(); }

void MaxAdsIntManager::CheckAgain() { unit_.CheckAgain(); }

qg::Routine MaxAdsIntManager::SendRequestLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_request", {{"ad_type", kInterstitial}, {"PlacementId", GameDataConst::AdsMaxIntKey()}});
}

qg::Routine MaxAdsIntManager::SendNoResponseLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_nrespond", {{"ad_type", kInterstitial}, {"PlacementId", GameDataConst::AdsMaxIntKey()}});
}

// ---- the SDK's notices -------------------------------------------------------------------

void MaxAdsIntManager::OnInterstitialLoadedEvent(const std::string&, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_inventory", {{"ad_type", kInterstitial},
                            {"PlacementId", GameDataConst::AdsMaxIntKey()},
                            {"NetworkFirmId", adInfo.networkName}});
    // A load of either unit clears the count, which is the controller's own: interLoadFailedCount
    // refers to unit_.loadFailures.
    interLoadFailedCount = 0;
}

// Failures of both units share one count. The first three in a row report and reload; at the
// fourth TakeRetry refuses, so nothing is sent or loaded and the count starts again, which lets a
// fifth failure retry.
void MaxAdsIntManager::OnInterstitialLoadFailedEvent(const std::string&, const AdNetworkOne::ErrorInfo& errorInfo) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows.
    if (!unit_.TakeRetry()) return;
    // This network reports every retried failure, and its lack of an answer 2 s later.
    SendBI("ad_error", {{"ad_type", kInterstitial},
                        {"error_type", std::string("load")},
                        {"PlacementId", GameDataConst::AdsMaxIntKey()},
                        {"NetworkFirmId", std::string()},
                        {"err_msg", errorInfo.message}});
    unit_.Retry();
    StartCoroutine(SendNoResponseLater(2));
}

void MaxAdsIntManager::OnInterstitialDisplayedEvent(const std::string&, const AdNetworkOne::AdInfo&) {}

// Names the unit that the notice gives, so a click on the after-reward ad is reported under that
// ad's own id, unlike the load reports, which name the plain unit.
void MaxAdsIntManager::OnInterstitialClickedEvent(const std::string& adUnitId, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_click", {{"ad_type", kInterstitial},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"ad_source", std::string()}});
}

void MaxAdsIntManager::OnInterstitialHiddenEvent(const std::string&, const AdNetworkOne::AdInfo&) {
    // This network's handlers do not tell its two units apart: during a sequence every close
    // is the sequence's.
    if (IsSequenceRunning()) {
        // The sequence settles its own ad: returning here keeps this close from answering a facade
        // request or sending ad_reward.
        Links().SequenceInterstitialCompleted();
        return;
    }
    // The next ad starts loading before the waiting request is answered, so whatever the answer
    // sets off finds a load under way.
    LoadInter();
    SendBI("ad_reward", {{"ad_type", kInterstitial}});
    unit_.Succeeded();
}

void MaxAdsIntManager::OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId,
                                                            const AdNetworkOne::ErrorInfo& errorInfo,
                                                            const AdNetworkOne::AdInfo& adInfo) {
    if (IsSequenceRunning()) {
        // As with a close, a failure inside the sequence is neither reported nor answered here,
        // and this handler reloads nothing.
        Links().SequenceInterstitialFailed();
        return;
    }
    // This network reports a display failure and loads again.
    SendBI("ad_error", {{"ad_type", kInterstitial},
                        {"error_type", std::string("display")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"err_msg", errorInfo.message}});
    LoadInter();
    unit_.Failed();
}

void MaxAdsIntManager::OnInterstitialRevenuePaidEvent(const std::string& adUnitId, const AdNetworkOne::AdInfo& adInfo) {
    TrackAdRevenue("int", adUnitId, adInfo);
}
