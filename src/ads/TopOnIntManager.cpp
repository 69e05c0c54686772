#include "ads/TopOnIntManager.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnSequenceManager.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <utility>

using qg::sdk::AdNetworkTwo;

namespace {

const std::string kInterstitial = "Interstitial";

void SendBI(const std::string& name, const BIProperties& properties) { IOSManager::Instance().SendBI(name, properties); }

void SendRequest() {
    SendBI("ad_request", {{"ad_type", kInterstitial}, {"PlacementId", std::string()}, {"NetworkFirmId", std::string()}});
}

} // namespace

void TopOnIntManager::InitInter() {
    if (_isInterInitialized) return;
    _isInterInitialized = true;
    auto& notices = AdNetworkTwo::Current().interstitial;
    qg::Ref<TopOnIntManager> self(this);
    connections_.push_back(notices.onLoaded.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdLoad(p, i);
    }));
    connections_.push_back(notices.onLoadFailed.Connect([self](const std::string& p, const AdNetworkTwo::Error& e) {
        if (auto* m = self.Get()) m->OnAdLoadFail(p, e);
    }));
    connections_.push_back(notices.onShown.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdVideoShowEvent(p, i);
    }));
    connections_.push_back(notices.onShowFailed.Connect(
        [self](const std::string& p, const AdNetworkTwo::Error& e, const AdNetworkTwo::Impression& i) {
            if (auto* m = self.Get()) m->OnAdVideoPlayFail(p, e, i);
        }));
    connections_.push_back(notices.onClicked.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdClick(p, i);
    }));
    connections_.push_back(notices.onClosed.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdVideoClosedEvent(p, i);
    }));
    LoadInter();
    LoadInterThenReward();
}

void TopOnIntManager::Unsubscribe() {
    _isInterInitialized = false;
    connections_.clear();  // safe when the SDK has gone first
}

void TopOnIntManager::OnDestroy() { Unsubscribe(); }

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

void TopOnIntManager::Play() {
    _isPlay = true;
    shownFor_ = ShowAdManager::Instance().PendingTicket();
    GameDataManager::IsShowOpenAd() = false;
    AdNetworkTwo::Current().ShowInterstitial(GameDataConst::AdsTpIntKey());
}

void TopOnIntManager::ShowInterstitial() {
    ++requests_;
    _isPlay = false;
    if (IsInterstitialReady()) {
        Play();
        return;
    }
    StartCoroutine(CheckAgainLater(2, requests_));
}

void TopOnIntManager::CheckAgain(std::uint64_t request) {
    // A newer request (or a show it started, or a sequence) owns the facade's pending request
    // now and answers it itself: this look has nothing left to answer.
    if (request != requests_ || TopOnSequenceManager::_isShowingSequence()) return;
    if (IsInterstitialReady() && !_isPlay) {
        Play();
        return;
    }
    if (_isPlay) return;  // the ad of this request is already on screen
    GameDataManager::IsShowOpenAd() = false;
    ShowAdManager::Instance().ShowAdFailed();
}

qg::Routine TopOnIntManager::CheckAgainLater(double seconds, std::uint64_t request) {
    co_await qg::WaitSeconds{seconds};
    CheckAgain(request);
}

qg::Routine TopOnIntManager::DelayedLoadInter(double delay) {
    co_await qg::WaitSeconds{delay};
    LoadInter();
}

qg::Routine TopOnIntManager::ShowAdSussLater(double seconds, AdRequestTicket ticket) {
    co_await qg::WaitSeconds{seconds};
    // A sequence that serves this same request meanwhile answers it itself.
    if (TopOnSequenceManager::AnswersRequest(ticket.number)) {
        qg::Log::Info("ad network two: an interstitial reply dropped, a rewarded-then-interstitial sequence answers");
        co_return;
    }
    ShowAdManager::Instance().ShowAdSussFor(ticket, true);
}

void TopOnIntManager::SendData(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    TopOnAdsManager::SendImpressionReport(kInterstitial, "interstitial", placementId, placementId, impression);
}

bool TopOnIntManager::IsSequenceNotice(const std::string& placementId) {
    return TopOnSequenceManager::IsShowingInterstitial() && placementId == GameDataConst::AdsTpIntAfterRewardKey();
}

// ---- the SDK's notices -------------------------------------------------------------------

void TopOnIntManager::OnAdLoad(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    _interLoadFailedCount = 0;
    SendBI("ad_inventory", {{"ad_type", kInterstitial},
                            {"PlacementId", placementId},
                            {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
    _interDisplayFailedCount = 0;
}

void TopOnIntManager::OnAdLoadFail(const std::string& placementId, const AdNetworkTwo::Error& error) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows.
    qg::Log::Info("ad network two: interstitial load failed (" + placementId + "): " + error.message);
    if (_interLoadFailedCount >= MAX_RETRY_COUNT) {
        _interLoadFailedCount = 0;
        return;
    }
    ++_interLoadFailedCount;
    LoadInter();
}

void TopOnIntManager::OnAdVideoShowEvent(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendData(placementId, impression);
}

void TopOnIntManager::OnAdVideoPlayFail(const std::string& placementId, const AdNetworkTwo::Error& error,
                                        const AdNetworkTwo::Impression&) {
    qg::Log::Info("ad network two: interstitial show failed (" + placementId + "): " + error.message);
    if (IsSequenceNotice(placementId)) {
        TopOnSequenceManager::Instance().OnInterstitialFailed();
        return;
    }
    _interDisplayFailedCount = _interDisplayFailedCount > 2 ? 0 : _interDisplayFailedCount + 1;
    shownFor_.reset();
    // During a sequence this is an ad the sequence is not showing: the sequence answers.
    if (TopOnSequenceManager::_isShowingSequence()) return;
    ShowAdManager::Instance().ShowAdFailed();
}

void TopOnIntManager::OnAdClick(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_click", {{"ad_type", kInterstitial},
                        {"PlacementId", placementId},
                        {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnIntManager::OnAdVideoClosedEvent(const std::string& placementId, const AdNetworkTwo::Impression&) {
    if (IsSequenceNotice(placementId)) {
        TopOnSequenceManager::Instance().OnInterstitialCompleted();
        return;
    }
    LoadInter();
    // The reply goes to the request this ad was shown for, also when a newer request has come
    // in by the time it goes out (a close of an ad this manager did not show: the pending one).
    AdRequestTicket ticket = shownFor_ ? std::move(*shownFor_) : ShowAdManager::Instance().PendingTicket();
    shownFor_.reset();
    if (TopOnSequenceManager::AnswersRequest(ticket.number)) return;  // the sequence answers it
    StartCoroutine(ShowAdSussLater(1, std::move(ticket)));
}
