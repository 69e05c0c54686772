/*
 * Runs the second network's splash ad, from creating the manager object to reloading after each
 * show. Create makes the object, records it in the network manager and calls InitOpen, which
 * subscribes the notices and loads the first ad. ShowAdIfReady hands a show to the
 * AdUnitController, and the close or show-failure notice then reloads and settles the request.
 * Those two handlers reply only if ShownForRequest says that a request is behind the ad. One
 * placement is used throughout, and no sequence is involved in its notices.
 */
#include "ads/TopOnOpenManager.h"

#include "ads/IOSManager.h"
#include "ads/TopOnAdsManager.h"
#include "app/GameDataConst.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"

#include <cstdint>

using qg::sdk::AdNetworkTwo;

namespace {

const std::string kAppOpen = "APP Open";

void SendBI(const std::string& name, BIProperties properties) { IOSManager::Instance().SendBI(name, properties); }

} // namespace

// The network's common rules are used as they are; unlike the interstitials, this kind sets no
// retry rule of its own.
TopOnOpenManager::TopOnOpenManager()
    : unit_(*this, TopOnAdsManager::UnitRules(),
            TopOnAdsManager::UnitOf([] { return AdNetworkTwo::Current().HasSplashReady(GameDataConst::AdsTpOpenKey()); },
                                    [] { AdNetworkTwo::Current().ShowSplash(GameDataConst::AdsTpOpenKey(), {}); },
                                    [this] { LoadOpen(); })) {}

void TopOnOpenManager::Create(TopOnAdsManager& network) {
    // The reference held by the network doubles as the guard: while it is set, a further call
    // makes no second object.
    if (network.openManager) return;
    qg::GameObject* object = qg::GameObject::Create("TopOnOpenManager");
    object->DontDestroyOnLoad();
    TopOnOpenManager* manager = object->AddComponent<TopOnOpenManager>();
    // Recorded before InitOpen, so that code reached from the first load already finds the manager
    // through the network.
    network.openManager.Reset(manager);
    manager->InitOpen();
}

void TopOnOpenManager::InitOpen() {
    // Keeps the notices from being subscribed twice, which would repeat each event, reload and
    // reply.
    if (isOpenInitialized) return;
    isOpenInitialized = true;
    auto& notices = AdNetworkTwo::Current().splash;
    unit_.Listen(notices.onLoaded, [this](const std::string& p, const AdNetworkTwo::Impression& imp) { OnAdLoad(p, imp); });
    unit_.Listen(notices.onLoadFailed, [this](const std::string& p, const AdNetworkTwo::Error& e) { OnAdLoadFail(p, e); });
    unit_.Listen(notices.onLoadTimeout, [this](const std::string& p) { OnAdLoadTimeout(p); });
    unit_.Listen(notices.onShown,
                 [this](const std::string& p, const AdNetworkTwo::Impression& imp) { OnAdVideoShowEvent(p, imp); });
    unit_.Listen(notices.onShowFailed, [this](const std::string& p, const AdNetworkTwo::Error& e,
                                              const AdNetworkTwo::Impression& imp) { OnAdShowFail(p, e, imp); });
    unit_.Listen(notices.onClicked, [this](const std::string& p, const AdNetworkTwo::Impression& imp) { OnAdClick(p, imp); });
    unit_.Listen(notices.onClosed,
                 [this](const std::string& p, const AdNetworkTwo::Impression& imp) { OnAdVideoClosedEvent(p, imp); });
    // This network loads its splash ad at once, where the other loads at the first request.
    LoadOpen();
}

void TopOnOpenManager::OnDestroy() {
    isOpenInitialized = false;
    // The subscribed handlers capture this object and must not outlive it.
    unit_.Unsubscribe();
}

void TopOnOpenManager::LoadOpen() {
    // For this kind the request is reported before the load.
    SendBI("ad_request", {{"ad_type", kAppOpen}, {"PlacementId", std::string()}, {"NetworkFirmId", std::string()}});
    // The time limit is in milliseconds; a load that exceeds it is announced through
    // onLoadTimeout, apart from ordinary load failures.
    AdNetworkTwo::Current().LoadSplash(GameDataConst::AdsTpOpenKey(), {}, kLoadTimeoutMilliseconds, std::string());
}

void TopOnOpenManager::ShowAdIfReady() {
    unit_.ShowOrFail();
    // Read after the attempt, because the attempt decides it: the flag is up only if an ad was put
    // on screen for the request. The close and show-failure handlers take it down again.
    isShowRequestPending = unit_.ShownForRequest();
}

void TopOnOpenManager::OnAdLoad(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_inventory", {{"ad_type", kAppOpen},
                            {"PlacementId", placementId},
                            {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}

void TopOnOpenManager::OnAdLoadFail(const std::string&, const AdNetworkTwo::Error& error) {
    // A failed load is only logged. It starts no reload and sends no reply, since no ad was on
    // screen; the same holds for a timeout.
    qg::Log::Info("ad network two: the splash ad did not load: " + error.message);
}

void TopOnOpenManager::OnAdLoadTimeout(const std::string&) {
    qg::Log::Info("ad network two: the splash ad load timed out");
}

void TopOnOpenManager::OnAdVideoShowEvent(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    // The ad unit name comes from the impression here, whereas the interstitials pass their
    // placement id for it.
    TopOnAdsManager::SendImpressionReport(kAppOpen, "appOpen", impression.adUnitId, placementId, impression);
}

void TopOnOpenManager::OnAdShowFail(const std::string&, const AdNetworkTwo::Error& error, const AdNetworkTwo::Impression&) {
    qg::Log::Info("ad network two: the splash ad could not be shown: " + error.message);
    // The reload comes before the test below, so a new ad is fetched even when no request is
    // waiting.
    LoadOpen();
    isShowRequestPending = false;
    if (!unit_.ShownForRequest()) return;  // nobody is waiting: only the reload
    unit_.Failed();
}

void TopOnOpenManager::OnAdVideoClosedEvent(const std::string&, const AdNetworkTwo::Impression&) {
    isShowRequestPending = false;
    // A closed splash ad is spent, so the next one is loaded whether or not a request was behind
    // it.
    LoadOpen();
    if (!unit_.ShownForRequest()) return;  // not an ad this manager showed: nobody is waiting for it
    // The "Suss" reply goes out one second later, bound to the request this ad was shown for, even
    // if a newer request has arrived by then.
    unit_.Succeeded();
}

void TopOnOpenManager::OnAdClick(const std::string& placementId, const AdNetworkTwo::Impression& impression) {
    SendBI("ad_click", {{"ad_type", kAppOpen},
                        {"PlacementId", placementId},
                        {"NetworkFirmId", std::int32_t{impression.networkFirmId}}});
}
