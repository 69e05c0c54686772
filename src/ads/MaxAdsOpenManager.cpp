#include "ads/MaxAdsOpenManager.h"

#include "app/GameDataConst.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

using qg::sdk::AdNetworkOne;

void MaxAdsOpenManager::Create(MaxAdsManager& network) {
    if (network.openManager) return;
    qg::GameObject* object = qg::GameObject::Create("MaxAdsOpenManagerObject");
    MaxAdsOpenManager* manager = object->AddComponent<MaxAdsOpenManager>();
    network.openManager.Reset(manager);
    manager->InitOpen();  // nothing is loaded until the first request
}

void MaxAdsOpenManager::InitOpen() {
    if (subscribed_) return;
    subscribed_ = true;
    auto& notices = AdNetworkOne::Current().appOpen;
    qg::Ref<MaxAdsOpenManager> self(this);
    connections_.push_back(notices.onHidden.Connect([self](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        if (auto* m = self.Get()) m->OnAppOpenDismissedEvent(unit, info);
    }));
    connections_.push_back(notices.onDisplayFailed.Connect(
        [self](const std::string& unit, const AdNetworkOne::ErrorInfo& error, const AdNetworkOne::AdInfo& info) {
            if (auto* m = self.Get()) m->OnAppOpenFailedToDisplayEvent(unit, error, info);
        }));
}

void MaxAdsOpenManager::Unsubscribe() {
    subscribed_ = false;
    connections_.clear();  // safe when the SDK has gone first
}

void MaxAdsOpenManager::OnDestroy() {
    Unsubscribe();
    MaxAdsManager::OnDestroy();
}

void MaxAdsOpenManager::LoadOpen() { AdNetworkOne::Current().LoadAppOpenAd(GameDataConst::AdsMaxOpenKey()); }

void MaxAdsOpenManager::ShowAdIfReady() {
    auto& sdk = AdNetworkOne::Current();
    if (sdk.IsAppOpenAdReady(GameDataConst::AdsMaxOpenKey())) {
        // App-open ads stay allowed while this one plays.
        showPending_ = true;
        sdk.ShowAppOpenAd(GameDataConst::AdsMaxOpenKey());
        return;
    }
    // Never leave the requester waiting (the app-open trigger keeps the music paused until
    // it hears back): load for the next request and fail this one.
    LoadOpen();
    ShowAdFailed();
}

void MaxAdsOpenManager::OnAppOpenDismissedEvent(const std::string&, const AdNetworkOne::AdInfo&) {
    LoadOpen();
    if (!showPending_) return;  // not an ad this manager showed: nobody is waiting for it
    showPending_ = false;
    ShowAdSuss(true);
}

void MaxAdsOpenManager::OnAppOpenFailedToDisplayEvent(const std::string&, const AdNetworkOne::ErrorInfo& errorInfo,
                                                      const AdNetworkOne::AdInfo&) {
    qg::Log::Warn("ad network one: the app-open ad could not be shown: " + errorInfo.message);
    LoadOpen();
    // Answered, so that the requester (and its paused music) is not left waiting for good.
    if (!showPending_) return;
    showPending_ = false;
    ShowAdFailed();
}
