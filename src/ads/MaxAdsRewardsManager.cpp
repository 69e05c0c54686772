#include "ads/MaxAdsRewardsManager.h"

#include "ads/IOSManager.h"
#include "ads/MaxAdsSequenceManager.h"
#include "ads/ShowAdManager.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"

using qg::sdk::AdNetworkOne;

namespace {

const std::string kRewarded = "Rewarded";
const std::string kRewardedVideo = "RewardedVideo";

void SendBI(const std::string& name, BIProperties properties) { IOSManager::Instance().SendBI(name, properties); }

// The facade's pending request asks for a rewarded ad followed by an interstitial.
bool PendingIsRewardThenInt() {
    return ShowAdManager::Instance().showAdType == static_cast<int>(AdType::RAndI);
}

} // namespace

void MaxAdsRewardsManager::Create(MaxAdsManager& network) {
    if (current_()) return;
    qg::GameObject* object = qg::GameObject::Create("MaxRewardManagerObject");
    MaxAdsRewardsManager* manager = object->AddComponent<MaxAdsRewardsManager>();
    object->DontDestroyOnLoad();
    current_().Reset(manager);
    network.rewardsManager.Reset(manager);
    manager->InitRewarded();
    manager->LoadRewarded();
}

MaxAdsRewardsManager* MaxAdsRewardsManager::Current() { return current_().Get(); }

void MaxAdsRewardsManager::InitRewarded() {
    if (subscribed_) return;
    subscribed_ = true;
    auto& notices = AdNetworkOne::Current().rewarded;
    qg::Ref<MaxAdsRewardsManager> self(this);
    connections_.push_back(notices.onLoaded.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnRewardedAdLoadedEvent(unit, info);
    }));
    connections_.push_back(notices.onLoadFailed.Connect([self](const std::string& unit, const AdNetworkOne::ErrorInfo& error) {
            if (auto* m = self.Get()) m->OnRewardedAdLoadFailedEvent(unit, error);
        }));
    connections_.push_back(notices.onDisplayed.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnRewardedAdDisplayedEvent(unit, info);
        }));
    connections_.push_back(notices.onClicked.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnRewardedAdClickedEvent(unit, info);
    }));
    connections_.push_back(notices.onRevenuePaid.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnRewardedAdRevenuePaidEvent(unit, info);
        }));
    connections_.push_back(notices.onHidden.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnRewardedAdHiddenEvent(unit, info);
    }));
    connections_.push_back(notices.onDisplayFailed.Connect(
        [self](const std::string& unit, const AdNetworkOne::ErrorInfo& error, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnRewardedAdFailedToDisplayEvent(unit, error, info);
        }));
    connections_.push_back(notices.onRewardReceived.Connect(
        [self](const std::string& unit, const AdNetworkOne::Reward& reward, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnRewardedAdReceivedRewardEvent(unit, reward, info);
        }));
}

void MaxAdsRewardsManager::Unsubscribe() {
    subscribed_ = false;
    connections_.clear();  // safe when the SDK has gone first
}

void MaxAdsRewardsManager::OnDestroy() {
    Unsubscribe();
    if (current_().Get() == this) current_().Reset();
    MaxAdsManager::OnDestroy();
}

void MaxAdsRewardsManager::LoadRewarded() {
    AdNetworkOne::Current().LoadRewardedAd(GameDataConst::AdsMaxRewardKey());
    StartCoroutine(SendRequestLater(0.5));
}

void MaxAdsRewardsManager::ShowLoaded() {
    isPlay = true;
    GameDataManager::IsShowOpenAd() = false;
    AdNetworkOne::Current().ShowRewardedAd(GameDataConst::AdsMaxRewardKey());
}

void MaxAdsRewardsManager::ShowRewardedAd() {
    ++showRequests_;
    MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance();
    // A request during a sequence goes to it (it ignores it) without touching the earned mark
    // of the sequence's rewarded ad.
    if (sequence && sequence->isShowingSequence()) {
        sequence->ShowRewardedThenInterstitial();
        return;
    }
    _receivedReward = false;
    if (PendingIsRewardThenInt()) {
        if (sequence) sequence->ShowRewardedThenInterstitial();
        else {
            qg::Log::Warn("ad network one: no sequence manager for a rewarded-then-interstitial request");
            ShowAdFailed();
        }
        return;
    }
    isPlay = false;
    if (AdNetworkOne::Current().IsRewardedAdReady(GameDataConst::AdsMaxRewardKey())) {
        ShowLoaded();
        return;
    }
    LoadRewarded();
    StartCoroutine(CheckAgainLater(2, showRequests_));
}

void MaxAdsRewardsManager::CheckAgain() {
    // A show started since the look was planned: its own outcome answers the request.
    if (isPlay) return;
    if (!AdNetworkOne::Current().IsRewardedAdReady(GameDataConst::AdsMaxRewardKey())) {
        ShowAdFailed();
        return;
    }
    ShowLoaded();
}

qg::Routine MaxAdsRewardsManager::SendRequestLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_request", {{"ad_type", kRewarded}, {"PlacementId", GameDataConst::AdsMaxRewardKey()}});
}

qg::Routine MaxAdsRewardsManager::SendNoResponseLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_nrespond", {{"ad_type", kRewarded}, {"PlacementId", GameDataConst::AdsMaxRewardKey()}});
}

qg::Routine MaxAdsRewardsManager::CheckAgainLater(double seconds, std::uint64_t showRequest) {
    co_await qg::WaitSeconds{seconds};
    // A newer request (or a sequence it started) owns the outcome now.
    if (showRequest != showRequests_) co_return;
    CheckAgain();
}

// ---- the SDK's notices -------------------------------------------------------------------

void MaxAdsRewardsManager::OnRewardedAdLoadedEvent(const std::string&, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_inventory", {{"ad_type", kRewarded},
                            {"PlacementId", GameDataConst::AdsMaxRewardKey()},
                            {"NetworkFirmId", adInfo.networkName}});
}

void MaxAdsRewardsManager::OnRewardedAdLoadFailedEvent(const std::string& adUnitId,
                                                      const AdNetworkOne::ErrorInfo& errorInfo) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows.
    SendBI("ad_error", {{"ad_type", kRewardedVideo},
                        {"error_type", std::string("load")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", std::string()},
                        {"err_msg", errorInfo.message}});
    LoadRewarded();
    StartCoroutine(SendNoResponseLater(2));
}

void MaxAdsRewardsManager::OnRewardedAdDisplayedEvent(const std::string&, const AdNetworkOne::AdInfo&) {}

void MaxAdsRewardsManager::OnRewardedAdClickedEvent(const std::string& adUnitId, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_click", {{"ad_type", std::string("rewarded")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"ad_source", std::string()}});
}

void MaxAdsRewardsManager::OnRewardedAdRevenuePaidEvent(const std::string& adUnitId,
                                                       const AdNetworkOne::AdInfo& adInfo) {
    TrackAdRevenue("reward", adUnitId, adInfo);
}

void MaxAdsRewardsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const AdNetworkOne::Reward&,
                                                          const AdNetworkOne::AdInfo&) {
    if (IsSequenceRunning()) {
        _receivedReward = true;
        return;
    }
    SendBI("ad_reward", {{"ad_type", kRewardedVideo}});
    ShowAdSuss(true);
}

void MaxAdsRewardsManager::OnRewardedAdHiddenEvent(const std::string&, const AdNetworkOne::AdInfo&) {
    if (IsSequenceRunning()) {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) {
            if (_receivedReward) sequence->OnRewardedAdCompleted();
            else sequence->OnRewardedAdFailed();
        }
        return;
    }
    _receivedReward = false;
    LoadRewarded();
}

void MaxAdsRewardsManager::OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId,
                                                           const AdNetworkOne::ErrorInfo& errorInfo,
                                                           const AdNetworkOne::AdInfo& adInfo) {
    if (IsSequenceRunning()) {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) sequence->OnRewardedAdFailed();
        return;
    }
    SendBI("ad_error", {{"ad_type", kRewardedVideo},
                        {"error_type", std::string("display")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"err_msg", errorInfo.message}});
    LoadRewarded();
    ShowAdFailed();
}
