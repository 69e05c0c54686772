#include "ads/MaxAdsOpenManager.h"

#include "app/GameDataConst.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"

using qg::sdk::AdNetworkOne;

namespace {

AdUnitController::Rules OpenRules() {
    AdUnitController::Rules rules = MaxAdsManager::UnitRules();
    // This network leaves app-open ads allowed while its app-open ad plays.
    rules.showBlocksOpenAds = false;
    return rules;
}

} // namespace

MaxAdsOpenManager::MaxAdsOpenManager()
    : unit_(*this, OpenRules(),
            UnitOf([] { return AdNetworkOne::Current().IsAppOpenAdReady(GameDataConst::AdsMaxOpenKey()); },
                   [] { AdNetworkOne::Current().ShowAppOpenAd(GameDataConst::AdsMaxOpenKey()); },
                   [this] { LoadOpen(); })) {}

void MaxAdsOpenManager::Create(MaxAdsManager& network) {
    if (network.openManager) return;
    qg::GameObject* object = qg::GameObject::Create("MaxAdsOpenManagerObject");
    MaxAdsOpenManager* manager = object->AddComponent<MaxAdsOpenManager>();
    network.openManager.Reset(manager);
    manager->InitOpen();  // this network loads no app-open ad until the first request
}

void MaxAdsOpenManager::InitOpen() {
    if (unit_.Subscribed()) return;
    auto& notices = AdNetworkOne::Current().appOpen;
    unit_.Listen(notices.onHidden, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnAppOpenDismissedEvent(unit, info);
    });
    unit_.Listen(notices.onDisplayFailed,
                 [this](const std::string& unit, const AdNetworkOne::ErrorInfo& error, const AdNetworkOne::AdInfo& info) {
                     OnAppOpenFailedToDisplayEvent(unit, error, info);
                 });
}

void MaxAdsOpenManager::OnDestroy() {
    unit_.Unsubscribe();
    MaxAdsManager::OnDestroy();
}

void MaxAdsOpenManager::LoadOpen() { AdNetworkOne::Current().LoadAppOpenAd(GameDataConst::AdsMaxOpenKey()); }

// Never leaves the requester waiting (the app-open trigger keeps the music paused until it
// hears back).
void MaxAdsOpenManager::ShowAdIfReady() { unit_.ShowOrFail(); }

void MaxAdsOpenManager::OnAppOpenDismissedEvent(const std::string&, const AdNetworkOne::AdInfo&) {
    LoadOpen();
    if (!unit_.ShownForRequest()) return;  // not an ad this manager showed: nobody is waiting for it
    unit_.Succeeded();
}

void MaxAdsOpenManager::OnAppOpenFailedToDisplayEvent(const std::string&, const AdNetworkOne::ErrorInfo& errorInfo,
                                                      const AdNetworkOne::AdInfo&) {
    qg::Log::Warn("ad network one: the app-open ad could not be shown: " + errorInfo.message);
    LoadOpen();
    // Answered, so that the requester (and its paused music) is not left waiting for good.
    if (!unit_.ShownForRequest()) return;
    unit_.Failed();
}
