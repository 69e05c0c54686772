#pragma once
#include "app/Singleton.h"

// The switch between the two ad networks: `ads_config.med` 1 selects the second network, any
// other value the first; the choice is made again at every call. A network that has no
// manager for the kind yet (not started) answers the facade's pending request "Failed".
class PlayAdsManager : public Singleton<PlayAdsManager> {
public:
    void ShowRewardAd();
    void ShowIntAd();
    void ShowOpenAd();

    // Whether the configuration in force selects the second network.
    static bool UsesSecondNetwork();

private:
    friend class Singleton<PlayAdsManager>;
    PlayAdsManager() = default;
};
