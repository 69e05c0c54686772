/*
 * Routes each show request to the matching manager of the network selected by the configuration.
 * Every method follows the same path: choose the network, look up its manager, then hand over the
 * request or fail it. No request data is passed along, because the managers work on the request
 * pending in ShowAdManager.
 */
#include "ads/PlayAdsManager.h"

#include "ads/MaxAdsIntManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsOpenManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnOpenManager.h"
#include "ads/TopOnRewardManager.h"
#include "app/GameConfig.h"
#include "platform/core/Log.h"

namespace {

// The network has no manager for the kind (it has not started): the request fails at once.
void NoManager(const char* what) {
    // The warning is for the log; the reply after it releases the requester, who would otherwise
    // wait for a manager that never got the request.
    qg::Log::Warn(std::string("PlayAdsManager: no ") + what + " manager on the active ad network yet");
    ShowAdManager::Instance().ShowAdFailed();
}

} // namespace

// With no ads configuration in place the answer is false, so the first network is used.
bool PlayAdsManager::UsesSecondNetwork() {
    const Ads_config* ads = ShowAdManager::AdsConfig();
    return ads && ads->med == 1;
}

void PlayAdsManager::ShowRewardAd() {
    if (UsesSecondNetwork()) {
        if (TopOnRewardManager* manager = TopOnRewardManager::Current()) manager->ShowRewardedAd();
        else NoManager("rewarded");
        // There is no fallback to the other network: a missing manager here fails the request even
        // if the first network has an ad ready.
        return;
    }
    if (MaxAdsRewardsManager* manager = MaxAdsRewardsManager::Current()) manager->ShowRewardedAd();
    else NoManager("rewarded");
}

void PlayAdsManager::ShowIntAd() {
    if (UsesSecondNetwork()) {
        if (TopOnIntManager* manager = TopOnIntManager::Current()) manager->ShowInterstitial();
        else NoManager("interstitial");
        return;
    }
    MaxAdsManager* network = MaxAdsManager::GetInstance();
    // The network object can exist before its managers do, so both pointers are tested.
    if (MaxAdsIntManager* manager = network ? network->intManager.Get() : nullptr) manager->ShowInterstitial();
    else NoManager("interstitial");
}

void PlayAdsManager::ShowOpenAd() {
    if (UsesSecondNetwork()) {
        TopOnAdsManager* network = TopOnAdsManager::GetInstance();
        if (TopOnOpenManager* manager = network ? network->openManager.Get() : nullptr) manager->ShowAdIfReady();
        else NoManager("app-open");
        return;
    }
    MaxAdsManager* network = MaxAdsManager::GetInstance();
    if (MaxAdsOpenManager* manager = network ? network->openManager.Get() : nullptr) manager->ShowAdIfReady();
    else NoManager("app-open");
}
