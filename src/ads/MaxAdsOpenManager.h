#pragma once
#include "ads/MaxAdsManager.h"
#include "platform/sdk/AdNetworkOne.h"

#include <string>

// The first network's app-open ad unit. Nothing is loaded in advance: the first request of a
// run starts a load and is answered "Failed"; a later request shows the loaded ad, and its
// close is answered "Suss" and loads the next one. No analytics or revenue events are sent
// for this unit, and its load failures are left alone.
class MaxAdsOpenManager : public MaxAdsManager {
    AdUnitController unit_;

public:
    MaxAdsOpenManager();
    const char* TypeName() const override { return "MaxAdsOpenManager"; }

    // Subscribes the unit's close and display-failure notices (once).
    void InitOpen();
    // Serves the facade's pending app-open request: shows the ready ad, or starts a load and
    // answers "Failed" at once.
    void ShowAdIfReady();
    // Loads the app-open unit.
    void LoadOpen();

    // The SDK's notices of the app-open unit.
    void OnAppOpenDismissedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnAppOpenFailedToDisplayEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::ErrorInfo& errorInfo,
                                       const qg::sdk::AdNetworkOne::AdInfo& adInfo);

    // Makes the network's app-open manager on its own object and sets it up (nothing is
    // loaded), unless it has one (the first network's CreateOpenManager, once its SDK has
    // started).
    static void Create(MaxAdsManager& network);

    void OnDestroy() override;

};
