/*
 * Starts the first ad network, creates the managers of its ad kinds and holds the parts they
 * share. MaxInit fills in missing ids, subscribes, then initialises the SDK; a successful start
 * notice leads through OnSdkInitialized to CreateManagers, which does its work once. A manager
 * such as MaxAdsIntManager then sets up its controller with UnitOf and UnitRules, whose callbacks
 * answer the facade, and passes paid impressions to TrackAdRevenue, which keeps two running sums
 * in the settings.
 */
#include "ads/MaxAdsManager.h"

#include "ads/IOSManager.h"
#include "ads/InvariantNumberText.h"
#include "ads/MaxAdsIntManager.h"
#include "ads/ShowAdManager.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/CrashPushService.h"
#include "platform/storage/SettingsStore.h"

#include <cmath>
#include <utility>

using qg::sdk::AdNetworkOne;

namespace {

constexpr const char* kIncomeKey = "ad_income";
constexpr const char* kRevenueIncomeKey = "ad_revenue_income";
// The batched revenue is reported once it reaches this many US dollars.
constexpr double kIncomeBatch = 0.1;

void FillFromSettings(std::string& slot, std::string_view setting, std::string_view fallback) {
    // An id set earlier wins over the settings, and repeated calls change nothing once the slot is
    // filled.
    if (slot.empty()) slot = qg::AppSettings::Get(setting, fallback);
}

void ReportEarn(const char* eventId, const std::string& revenueText) {
    GameConst::ReportAfEvent(eventId, {{"currency", "USD"}, {"af_revenue", revenueText}});
}

} // namespace

void MaxAdsManager::LoadAdUnitSettings() {
    FillFromSettings(GameDataConst::AdsMaxKey(), "ad_network1_sdk_key", "");
    FillFromSettings(GameDataConst::AdsMaxIntKey(), "ad_network1_int_unit", "qg-n1-interstitial");
    FillFromSettings(GameDataConst::AdsMaxIntAfterRewardKey(), "ad_network1_int_after_reward_unit",
                     "qg-n1-interstitial-after-reward");
    FillFromSettings(GameDataConst::AdsMaxRewardKey(), "ad_network1_reward_unit", "qg-n1-rewarded");
    FillFromSettings(GameDataConst::AdsMaxOpenKey(), "ad_network1_open_unit", "qg-n1-app-open");
}

void MaxAdsManager::MaxInit() {
    LoadAdUnitSettings();
    auto& sdk = AdNetworkOne::Current();
    // Every configuration calls this again; one subscription answers all the SDK's notices.
    if (!initConnection_.Connected()) {
        // The notice can arrive after this manager is destroyed; the reference then yields null
        // and the notice is ignored.
        qg::Ref<MaxAdsManager> self(this);
        initConnection_ = sdk.onInitialized.Connect([self](const AdNetworkOne::InitResult& result) {
            if (MaxAdsManager* manager = self.Get()) manager->OnSdkInitialized(result);
        });
    }
    // The key must be set before the SDK starts, and the subscription above must exist by then, or
    // the start notice could be missed.
    sdk.SetSdkKey(GameDataConst::AdsMaxKey());
    sdk.InitializeSdk();
    sdk.SetVerboseLogging(false);
}

void MaxAdsManager::OnSdkInitialized(const AdNetworkOne::InitResult& result) {
    // managersCreated_ is not set on this path, so a later successful start can still create the
    // managers.
    if (!result.success) {
        qg::Log::Warn("ad network one did not start; its ads stay unavailable this run");
        return;
    }
    CreateManagers();
}

void MaxAdsManager::CreateManagers() {
    if (managersCreated_) return;  // a later configuration's start finds them in place
    managersCreated_ = true;

    qg::GameObject* object = qg::GameObject::Create("MaxAdsIntManagerObject");
    MaxAdsIntManager* inter = object->AddComponent<MaxAdsIntManager>();
    intManager.Reset(inter);
    // Subscribing comes first so that the notices of the first load reach their handlers.
    inter->InitInter();
    inter->LoadInter();

    Links().CreateRewardsManager(*this);
    Links().CreateOpenManager(*this);
    Links().CreateSequenceManager(*this);
}

void MaxAdsManager::OnDestroy() { initConnection_.Disconnect(); }

void MaxAdsManager::ShowAdSuss(bool showAdToast) { Links().ShowAdSuss(showAdToast); }

void MaxAdsManager::ShowAdFailed() { Links().ShowAdFailed(); }

bool MaxAdsManager::IsSequenceRunning() { return Links().IsSequenceRunning(); }

void MaxAdsManager::ReplySuss(const AdRequestTicket& ticket) {
    // Compares the shown ad's ticket with the facade's latest request. If a newer request came
    // meanwhile, say ticket 4 while request 5 is current, the answer goes to ticket 4 explicitly
    // and is not taken for request 5.
    if (ticket.number == ShowAdManager::Instance().RequestNumber()) ShowAdSuss(true);
    else ShowAdManager::Instance().ShowAdSussFor(ticket, true);
}

AdUnitController::Unit MaxAdsManager::UnitOf(std::function<bool()> isReady, std::function<void()> show,
                                             std::function<void()> load) {
    // The first three callbacks belong to the unit; the other three are the same for each unit
    // built here and need no manager instance.
    return {std::move(isReady), std::move(show), std::move(load), &MaxAdsManager::ReplySuss,
            &MaxAdsManager::ShowAdFailed, &MaxAdsManager::IsSequenceRunning};
}

AdUnitController::Rules MaxAdsManager::UnitRules() {
    AdUnitController::Rules rules;
    rules.loadWhenNotReady = true;
    rules.failureBlocksOpenAds = false;
    rules.replyDelay = 0;
    return rules;
}

void MaxAdsManager::TrackAdRevenue(std::string_view kindWord, const std::string& adUnitId,
                                   const AdNetworkOne::AdInfo& info) {
    const double revenue = info.revenue;
    auto& store = qg::SettingsStore::Main();
    if (std::isfinite(revenue)) {
        float income = store.GetFloat(kIncomeKey, 0.0f) + static_cast<float>(revenue);
        // With 0.0625 stored and 0.0625 paid, income is 0.125 and passes the batch limit: the two
        // events carry "0.125" and its half, "0.0625", and the stored sum restarts at 0. With
        // nothing stored, 0.0625 is just kept for the next impression.
        if (income >= kIncomeBatch) {
            ReportEarn("af_ad_earn", InvariantNumberText::Of(income));
            ReportEarn("af_ad_new_earn", InvariantNumberText::Of(income * 0.5f));
            income = 0;
        }
        store.SetFloat(kIncomeKey, income);
        ReportEarn("af_ad_earn", InvariantNumberText::Of(revenue));
        // Unlike the batch, this total is not reset by reporting. The sum is taken in double and
        // narrowed to float for storage.
        store.SetFloat(kRevenueIncomeKey, static_cast<float>(store.GetFloat(kRevenueIncomeKey, 0.0f) + revenue));
    } else {
        // Such a value would poison the stored sums for good and means nothing to attribution.
        qg::Log::Warn("ad network one: an impression without a revenue figure; left out of the revenue sums");
    }

    // Revenue per thousand impressions: 0.002 gives 2. A value of -1 or below gives 0, and so does
    // NaN, since its comparison is false.
    const float ecpm = revenue > -1 ? static_cast<float>(revenue * 1000) : 0.0f;
    const std::string kind(kindWord);
    IOSManager::Instance().SendBI("ad_imp", BIProperties{{"ad_type", kind},
                                                         {"ecpm", ecpm},
                                                         {"revenue", revenue},
                                                         {"PlacementId", adUnitId},
                                                         {"Currency", std::string("USD")},
                                                         {"NetworkFirmId", info.networkName}});
    qg::sdk::CrashPushService::Current().LogEvent("ad_imp", {{"ad_type", kind},
                                                             {"ecpm", static_cast<double>(ecpm)},
                                                             {"revenue", revenue},
                                                             {"NetworkFirmId", info.networkName},
                                                             {"PlacementId", adUnitId},
                                                             {"Currency", std::string("USD")}});
}
