#include "ads/TopOnOpenManager.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <utility>

using qg::sdk::AdNetworkTwo;

namespace {

const std::string kAppOpen = "APP Open";

void SendBI(const std::string& name, BIProperties properties) { IOSManager::Instance().SendBI(name, properties); }

} // namespace

void TopOnOpenManager::Create(TopOnAdsManager& network) {
    if (network.openManager) return;
    qg::GameObject* object = qg::GameObject::Create("TopOnOpenManager");
    object->DontDestroyOnLoad();
    TopOnOpenManager* manager = object->AddComponent<TopOnOpenManager>();
    network.openManager.Reset(manager);
    manager->InitOpen();
}

void TopOnOpenManager::InitOpen() {
    if (isOpenInitialized) return;
    isOpenInitialized = true;
    auto& notices = AdNetworkTwo::Current().splash;
    qg::Ref<TopOnOpenManager> self(this);
    connections_.push_back(notices.onLoaded.Connect([self](const std::string& p, const AdNetworkTwo::Impression& imp) {
        if (auto* m = self.Get()) m->OnAdLoad(p, imp);
    }));
    connections_.push_back(notices.onLoadFailed.Connect([self](const std::string& p, const AdNetworkTwo::Error& e) {
        if (auto* m = self.Get()) m->OnAdLoadFail(p, e);
    }));
    connections_.push_back(notices.onLoadTimeout.Connect([self](const std::string& p) {
        if (auto* m = self.Get()) m->OnAdLoadTimeout(p);
    }));
    connections_.push_back(notices.onShown.Connect([self](const std::string& p, const AdNetworkTwo::Impression& imp) {
        if (auto* m = self.Get()) m->OnAdVideoShowEvent(p, imp);
    }));
    connections_.push_back(notices.onShowFailed.Connect(
        [self](const std::string& p, const AdNetworkTwo::Error& e, const AdNetworkTwo::Impression& imp) {
            if (auto* m = self.Get()) m->OnAdShowFail(p, e, imp);
        }));
    connections_.push_back(notices.onClicked.Connect([self](const std::string& p, const AdNetworkTwo::Impression& imp) {
        if (auto* m = self.Get()) m->OnAdClick(p, imp);
    }));
    connections_.push_back(notices.onClosed.Connect([self](const std::string& p, const AdNetworkTwo::Impression& imp) {
        if (auto* m = self.Get()) m->OnAdVideoClosedEvent(p, imp);
    }));
    LoadOpen();
}

void TopOnOpenManager::Unsubscribe() {
    isOpenInitialized = false;
    connections_.clear();  // safe when the SDK has gone first
}

void TopOnOpenManager::OnDestroy() { Unsubscribe(); }

void TopOnOpenManager::LoadOpen() {
    // For this kind the request is reported before the load.
    SendBI("ad_request", {{"ad_type", kAppOpen}, {"PlacementId", std::string()}, {"NetworkFirmId", std::string()}});
    AdNetworkTwo::Current().LoadSplash(GameDataConst::AdsTpOpenKey(), {}, kLoadTimeoutMilliseconds, std::string());
}

void TopOnOpenManager::ShowAdIfReady() {
    auto& sdk = AdNetworkTwo::Current();
    const std::string placement = GameDataConst::AdsTpOpenKey();
    if (sdk.HasSplashReady(placement)) {
        isShowRequestPending = true;
        shownFor_ = ShowAdManager::Instance().PendingTicket();
        GameDataManager::IsShowOpenAd() = false;
        sdk.ShowSplash(placement, {});
        return;
    }
    isShowRequestPending = false;
    LoadOpen();
    ShowAdManager::Instance().ShowAdFailed();
}

void TopOnOpenManager::OnAdLoad(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_inventory", {{"ad_type", kAppOpen},
                            {"PlacementId", placementId},
                            {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnOpenManager::OnAdLoadFail(const std::string&, const AdNetworkTwo::Error& error) {
    qg::Log::Info("ad network two: the splash ad did not load: " + error.message);
}

void TopOnOpenManager::OnAdLoadTimeout(const std::string&) {
    qg::Log::Info("ad network two: the splash ad load timed out");
}

void TopOnOpenManager::OnAdVideoShowEvent(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    TopOnAdsManager::SendImpressionReport(kAppOpen, "appOpen", impression.adUnitId, placementId, impression);
}

void TopOnOpenManager::OnAdShowFail(const std::string&, const AdNetworkTwo::Error& error, const AdNetworkTwo::Impression&) {
    qg::Log::Info("ad network two: the splash ad could not be shown: " + error.message);
    LoadOpen();
    shownFor_.reset();
    if (!isShowRequestPending) return;  // nobody is waiting: only the reload
    isShowRequestPending = false;
    ShowAdManager::Instance().ShowAdFailed();
}

void TopOnOpenManager::OnAdVideoClosedEvent(const std::string&, const AdNetworkTwo::Impression&) {
    isShowRequestPending = false;
    // The reply goes to the request this ad was shown for, also when a newer request has come
    // in by the time it goes out (a close of an ad this manager did not show: the pending one).
    AdRequestTicket ticket = shownFor_ ? std::move(*shownFor_) : ShowAdManager::Instance().PendingTicket();
    shownFor_.reset();
    LoadOpen();
    StartCoroutine(ShowAdSussLater(1, std::move(ticket)));
}

qg::Routine TopOnOpenManager::ShowAdSussLater(double seconds, AdRequestTicket ticket) {
    co_await qg::WaitSeconds{seconds};
    ShowAdManager::Instance().ShowAdSussFor(ticket, true);
}

void TopOnOpenManager::OnAdClick(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_click", {{"ad_type", kAppOpen},
                        {"PlacementId", placementId},
                        {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}
