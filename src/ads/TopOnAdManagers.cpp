#include "ads/TopOnAdManagers.h"

#include "ads/TopOnAdsManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnRewardManager.h"

void TopOnAdManagers::Register() {
    // Instance() makes the object named after the manager, kept across scene loads.
    TopOnAdsManager::CreateRewardManagerHook() = [](TopOnAdsManager&) { TopOnRewardManager::Instance()->InitRewarded(); };
    TopOnAdsManager::CreateIntManagerHook() = [](TopOnAdsManager&) { TopOnIntManager::Instance()->InitInter(); };
}
