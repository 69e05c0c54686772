#pragma once

// Plugs the second network's rewarded and interstitial managers into its start-up: once the
// SDK has first started, the network creates each on its own object and sets it up.
class TopOnAdManagers {
public:
    // Fills TopOnAdsManager::CreateRewardManagerHook() and CreateIntManagerHook(); calling it
    // again changes nothing.
    static void Register();
};
