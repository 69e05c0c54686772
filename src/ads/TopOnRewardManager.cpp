#include "ads/TopOnRewardManager.h"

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

const std::string kRewardedVideo = "RewardedVideo";

void SendBI(const std::string& name, const BIProperties& properties) { IOSManager::Instance().SendBI(name, properties); }

std::string Placement() { return GameDataConst::AdsTpRewardKey(); }

} // namespace

void TopOnRewardManager::InitRewarded() {
    if (isRewardInitialized) return;
    isRewardInitialized = true;
    auto& notices = AdNetworkTwo::Current().rewardedVideo;
    qg::Ref<TopOnRewardManager> self(this);
    connections_.push_back(notices.onLoaded.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdLoad(p, i);
    }));
    connections_.push_back(notices.onLoadFailed.Connect([self](const std::string& p, const AdNetworkTwo::Error& e) {
        if (auto* m = self.Get()) m->OnAdLoadFail(p, e);
    }));
    connections_.push_back(notices.onShown.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdVideoStartEvent(p, i);
    }));
    connections_.push_back(notices.onShowFailed.Connect(
        [self](const std::string& p, const AdNetworkTwo::Error& e, const AdNetworkTwo::Impression& i) {
            if (auto* m = self.Get()) m->OnAdVideoPlayFail(p, e, i);
        }));
    connections_.push_back(notices.onClicked.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdClick(p, i);
    }));
    connections_.push_back(notices.onReward.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnReward(p, i);
    }));
    connections_.push_back(notices.onClosed.Connect([self](const std::string& p, const AdNetworkTwo::Impression& i) {
        if (auto* m = self.Get()) m->OnAdVideoClosedEvent(p, i);
    }));
    LoadRewarded();
}

void TopOnRewardManager::Unsubscribe() {
    isRewardInitialized = false;
    connections_.clear();  // safe when the SDK has gone first
}

void TopOnRewardManager::OnDestroy() { Unsubscribe(); }

void TopOnRewardManager::LoadRewarded() {
    AdNetworkTwo::Current().LoadRewardedVideo(Placement(), {});
    SendBI("ad_request", {{"ad_type", kRewardedVideo}, {"PlacementId", std::string()}, {"NetworkFirmId", std::string()}});
}

bool TopOnRewardManager::IsRewardedAdReady() { return AdNetworkTwo::Current().HasRewardedVideoReady(Placement()); }

void TopOnRewardManager::Play() {
    _isPlay = true;
    shownFor_ = ShowAdManager::Instance().PendingTicket();
    GameDataManager::IsShowOpenAd() = false;
    AdNetworkTwo::Current().ShowRewardedVideo(Placement());
}

void TopOnRewardManager::ShowRewardedAd() {
    ++requests_;
    _receivedReward = false;
    if (ShowAdManager::Instance().showAdType == static_cast<int>(AdType::RAndI)) {
        TopOnSequenceManager::Instance().ShowRewardedThenInterstitial();
        return;
    }
    _isPlay = false;
    if (IsRewardedAdReady()) {
        Play();
        return;
    }
    StartCoroutine(CheckAgainLater(2, requests_));
}

void TopOnRewardManager::CheckAgain(std::uint64_t request) {
    // A newer request (or a show it started, or a sequence) owns the facade's pending request
    // now and answers it itself: this look has nothing left to answer.
    if (request != requests_ || TopOnSequenceManager::_isShowingSequence()) return;
    if (IsRewardedAdReady() && !_isPlay) {
        Play();
        return;
    }
    if (_isPlay) return;  // the ad of this request is already on screen
    GameDataManager::IsShowOpenAd() = false;
    ShowAdManager::Instance().ShowAdFailed();
}

qg::Routine TopOnRewardManager::CheckAgainLater(double seconds, std::uint64_t request) {
    co_await qg::WaitSeconds{seconds};
    CheckAgain(request);
}

qg::Routine TopOnRewardManager::LoadRewardedLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    LoadRewarded();
}

qg::Routine TopOnRewardManager::ShowAdSussLater(double seconds, AdRequestTicket ticket) {
    co_await qg::WaitSeconds{seconds};
    // A sequence that serves this same request meanwhile answers it itself.
    if (TopOnSequenceManager::AnswersRequest(ticket.number)) {
        qg::Log::Info("ad network two: a rewarded reply dropped, a rewarded-then-interstitial sequence answers");
        co_return;
    }
    ShowAdManager::Instance().ShowAdSussFor(ticket, true);
}

void TopOnRewardManager::SendData(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    TopOnAdsManager::SendImpressionReport(kRewardedVideo, "rewarded", impression.adUnitId, placementId, impression);
}

// ---- the SDK's notices -------------------------------------------------------------------

void TopOnRewardManager::OnAdLoad(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    _rewardLoadRetryCount = 0;
    _rewardDisplayRetryCount = 0;
    SendBI("ad_inventory", {{"ad_type", kRewardedVideo},
                            {"PlacementId", placementId},
                            {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnRewardManager::OnAdLoadFail(const std::string&, const AdNetworkTwo::Error& error) {
    ++_rewardLoadRetryCount;
    qg::Log::Info("ad network two: rewarded load failed (" + std::to_string(_rewardLoadRetryCount) + "): " +
                  error.message);
    // Not reset until a load succeeds: after three failures nothing reloads by itself.
    if (_rewardLoadRetryCount >= MAX_RETRY_COUNT) return;
    StartCoroutine(LoadRewardedLater(2));
}

void TopOnRewardManager::OnAdVideoStartEvent(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendData(placementId, impression);
}

void TopOnRewardManager::OnAdVideoPlayFail(const std::string&, const AdNetworkTwo::Error& error,
                                           const AdNetworkTwo::Impression&) {
    ++_rewardDisplayRetryCount;
    qg::Log::Info("ad network two: rewarded show failed (" + std::to_string(_rewardDisplayRetryCount) + "): " +
                  error.message);
    if (TopOnSequenceManager::IsShowingRewarded()) {
        TopOnSequenceManager::Instance().OnRewardedAdFailed();
        return;
    }
    shownFor_.reset();
    // During a sequence this is an ad the sequence is not showing: the sequence answers.
    if (TopOnSequenceManager::_isShowingSequence()) return;
    ShowAdManager::Instance().ShowAdFailed();
}

void TopOnRewardManager::OnAdClick(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_click", {{"ad_type", kRewardedVideo},
                        {"PlacementId", placementId},
                        {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnRewardManager::OnReward(const std::string&, const AdNetworkTwo::Impression&) {
    if (TopOnSequenceManager::IsShowingRewarded()) {
        _receivedReward = true;
        return;
    }
    // The reply goes to the request this ad was shown for, also when a newer request has come
    // in by the time it goes out (a reward of an ad this manager did not show: the pending one).
    AdRequestTicket ticket = shownFor_ ? *shownFor_ : ShowAdManager::Instance().PendingTicket();
    if (TopOnSequenceManager::AnswersRequest(ticket.number)) return;  // the sequence answers it
    StartCoroutine(ShowAdSussLater(1, std::move(ticket)));
}

void TopOnRewardManager::OnAdVideoClosedEvent(const std::string&, const AdNetworkTwo::Impression&) {
    if (TopOnSequenceManager::IsShowingRewarded()) {
        const bool rewarded = _receivedReward;
        _receivedReward = false;
        if (rewarded) TopOnSequenceManager::Instance().OnRewardedAdCompleted();
        else TopOnSequenceManager::Instance().OnRewardedAdFailed();
        return;
    }
    _receivedReward = false;
    shownFor_.reset();
    LoadRewarded();
}
