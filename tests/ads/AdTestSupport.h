#pragma once
// Puts back the process-wide state that the ad code's start-up fills, so tests stay apart.
#include "ads/MaxAdsManager.h"
#include "ads/ShowAdManager.h"
#include "app/GameConst.h"

inline void ResetAdHooksForTests() {
    MaxAdsManager::ShowAdSussHook() = nullptr;
    MaxAdsManager::ShowAdFailedHook() = nullptr;
    MaxAdsManager::IsSequenceRunningHook() = nullptr;
    MaxAdsManager::SequenceInterstitialCompletedHook() = nullptr;
    MaxAdsManager::SequenceInterstitialFailedHook() = nullptr;
    MaxAdsManager::CreateRewardsManagerHook() = nullptr;
    MaxAdsManager::CreateSequenceManagerHook() = nullptr;
    GameConst::gameConfig() = nullptr;
    GameConst::ReportAfEventHook() = nullptr;
    GameConst::SendBIHook() = nullptr;
    ShowAdManager::Instance().ResetForTests();
}
