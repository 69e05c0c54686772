#include "ads/MaxAdsIntManager.h"

#include "ads/IOSManager.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Loop.h"
#include "platform/scene/Ref.h"

using qg::sdk::AdNetworkOne;

namespace {

const std::string kInterstitial = "Interstitial";

void SendBI(const std::string& name, BIProperties properties) { IOSManager::Instance().SendBI(name, properties); }

} // namespace

void MaxAdsIntManager::InitInter() {
    if (subscribed_) return;
    subscribed_ = true;
    auto& notices = AdNetworkOne::Current().interstitial;
    qg::Ref<MaxAdsIntManager> self(this);
    connections_.push_back(notices.onLoaded.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnInterstitialLoadedEvent(unit, info);
    }));
    connections_.push_back(notices.onLoadFailed.Connect([self](const std::string& unit, const AdNetworkOne::ErrorInfo& error) {
            if (auto* m = self.Get()) m->OnInterstitialLoadFailedEvent(unit, error);
        }));
    connections_.push_back(notices.onDisplayed.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnInterstitialDisplayedEvent(unit, info);
        }));
    connections_.push_back(notices.onClicked.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnInterstitialClickedEvent(unit, info);
    }));
    connections_.push_back(notices.onHidden.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnInterstitialHiddenEvent(unit, info);
    }));
    connections_.push_back(notices.onDisplayFailed.Connect(
        [self](const std::string& unit, const AdNetworkOne::ErrorInfo& error, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnInterstitialAdFailedToDisplayEvent(unit, error, info);
        }));
    connections_.push_back(notices.onRevenuePaid.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnInterstitialRevenuePaidEvent(unit, info);
        }));
}

void MaxAdsIntManager::Unsubscribe() {
    subscribed_ = false;
    connections_.clear();  // safe when the SDK has gone first
}

void MaxAdsIntManager::OnDestroy() {
    Unsubscribe();
    MaxAdsManager::OnDestroy();
}

void MaxAdsIntManager::LoadInter() {
    auto& sdk = AdNetworkOne::Current();
    sdk.LoadInterstitial(GameDataConst::AdsMaxIntKey());
    sdk.LoadInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
    StartCoroutine(SendRequestLater(0.5));
}

void MaxAdsIntManager::LoadInterThenReward() {
    AdNetworkOne::Current().LoadInterstitial(GameDataConst::AdsMaxIntAfterRewardKey());
}

void MaxAdsIntManager::ShowPlain() {
    isPlay = true;
    GameDataManager::IsShowOpenAd() = false;
    AdNetworkOne::Current().ShowInterstitial(GameDataConst::AdsMaxIntKey());
}

void MaxAdsIntManager::ShowInterstitial() {
    ++showRequests_;
    isPlay = false;
    if (AdNetworkOne::Current().IsInterstitialReady(GameDataConst::AdsMaxIntKey())) {
        ShowPlain();
        return;
    }
    LoadInter();
    StartCoroutine(CheckAgainLater(2, showRequests_));
}

void MaxAdsIntManager::CheckAgain() {
    // A show started since the look was planned: its own outcome answers the request.
    if (isPlay) return;
    if (AdNetworkOne::Current().IsInterstitialReady(GameDataConst::AdsMaxIntKey())) {
        ShowPlain();
        return;
    }
    ShowAdFailed();
}

qg::Routine MaxAdsIntManager::SendRequestLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_request", {{"ad_type", kInterstitial}, {"PlacementId", GameDataConst::AdsMaxIntKey()}});
}

qg::Routine MaxAdsIntManager::SendNoResponseLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_nrespond", {{"ad_type", kInterstitial}, {"PlacementId", GameDataConst::AdsMaxIntKey()}});
}

qg::Routine MaxAdsIntManager::CheckAgainLater(double seconds, std::uint64_t showRequest) {
    co_await qg::WaitSeconds{seconds};
    // A newer request owns the outcome now; so does a running sequence, which answers the
    // facade's pending request itself.
    if (showRequest != showRequests_ || IsSequenceRunning()) co_return;
    CheckAgain();
}

// ---- the SDK's notices -------------------------------------------------------------------

void MaxAdsIntManager::OnInterstitialLoadedEvent(const std::string&, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_inventory", {{"ad_type", kInterstitial},
                            {"PlacementId", GameDataConst::AdsMaxIntKey()},
                            {"NetworkFirmId", adInfo.networkName}});
    interLoadFailedCount = 0;
}

void MaxAdsIntManager::OnInterstitialLoadFailedEvent(const std::string&, const AdNetworkOne::ErrorInfo& errorInfo) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows.
    // Three reloads in a row at most; the failure after them only resets the count.
    if (interLoadFailedCount > 2) {
        interLoadFailedCount = 0;
        return;
    }
    ++interLoadFailedCount;
    SendBI("ad_error", {{"ad_type", kInterstitial},
                        {"error_type", std::string("load")},
                        {"PlacementId", GameDataConst::AdsMaxIntKey()},
                        {"NetworkFirmId", std::string()},
                        {"err_msg", errorInfo.message}});
    LoadInter();
    StartCoroutine(SendNoResponseLater(2));
}

void MaxAdsIntManager::OnInterstitialDisplayedEvent(const std::string&, const AdNetworkOne::AdInfo&) {}

void MaxAdsIntManager::OnInterstitialClickedEvent(const std::string& adUnitId, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_click", {{"ad_type", kInterstitial},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"ad_source", std::string()}});
}

void MaxAdsIntManager::OnInterstitialHiddenEvent(const std::string&, const AdNetworkOne::AdInfo&) {
    if (IsSequenceRunning()) {
        Links().SequenceInterstitialCompleted();
        return;
    }
    LoadInter();
    SendBI("ad_reward", {{"ad_type", kInterstitial}});
    ShowAdSuss(true);
}

void MaxAdsIntManager::OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId,
                                                            const AdNetworkOne::ErrorInfo& errorInfo,
                                                            const AdNetworkOne::AdInfo& adInfo) {
    if (IsSequenceRunning()) {
        Links().SequenceInterstitialFailed();
        return;
    }
    SendBI("ad_error", {{"ad_type", kInterstitial},
                        {"error_type", std::string("display")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"err_msg", errorInfo.message}});
    LoadInter();
    ShowAdFailed();
}

void MaxAdsIntManager::OnInterstitialRevenuePaidEvent(const std::string& adUnitId, const AdNetworkOne::AdInfo& adInfo) {
    TrackAdRevenue("int", adUnitId, adInfo);
}
