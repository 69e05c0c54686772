/*
 * Starts the second ad network's SDK, has its ad managers created once it is up, and supplies the
 * wiring and the impression report they share. InitTopOn asks for the start and the SDK answers
 * through initSuccess or initFail; the flags isInitRequested and isInitialized decide whether a
 * further call may start it again. The creation links run inside initSuccess, so they have to be
 * wired before the SDK answers. The interstitial and splash managers build their AdUnitController
 * from UnitOf and UnitRules, which is how their outcomes reach ShowAdManager.
 */
#include "ads/TopOnAdsManager.h"

#include "ads/IOSManager.h"
#include "ads/InvariantNumberText.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnSequenceManager.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/PlayerDataManager.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/scene/Ref.h"
#include "platform/sdk/CrashPushService.h"
#include "platform/storage/SettingsStore.h"

#include <cmath>
#include <cstdint>
#include <utility>

using qg::sdk::AdNetworkTwo;

namespace {

constexpr const char* kIncomeKey = "ad_income";
constexpr double kIncomeBatch = 0.1;

} // namespace

void TopOnAdsManager::InitTopOn() {
    if (isInitRequested || isInitialized) return;
    // Set before Initialize, because the answer clears it: if the SDK answered within the call,
    // setting it afterwards would leave it up and block a new start after a failure.
    isInitRequested = true;
    // The answer may come after this object is gone, so the listeners hold a Ref and drop the
    // answer when Get returns null.
    qg::Ref<TopOnAdsManager> self(this);
    AdNetworkTwo::InitListener listener;
    listener.onSuccess = [self] {
        if (TopOnAdsManager* manager = self.Get()) manager->initSuccess();
    };
    listener.onFailure = [self](const std::string& message) {
        if (TopOnAdsManager* manager = self.Get()) manager->initFail(message);
    };
    AdNetworkTwo::Current().Initialize(GameDataConst::AdsTpAppID(), GameDataConst::AdsTpKey(), std::move(listener));
}

void TopOnAdsManager::initSuccess() {
    // A repeated success notice ends here; otherwise the creation links would run again.
    if (isInitialized) return;
    isInitRequested = false;
    isInitialized = true;
    Links().CreateRewardManager(*this);
    Links().CreateIntManager(*this);
    Links().CreateOpenManager(*this);
}

void TopOnAdsManager::initFail(const std::string& message) {
    isInitRequested = false;  // the next configuration starts it again
    qg::Log::Warn("ad network two did not start: " + message);
}

AdUnitController::Unit TopOnAdsManager::UnitOf(std::function<bool()> isReady, std::function<void()> show,
                                               std::function<void()> load) {
    // A success is bound to the ticket of the request the ad was shown for, since it goes out one
    // second late. A failure has no ticket and answers the request pending at that moment.
    return {std::move(isReady), std::move(show), std::move(load),
            [](const AdRequestTicket& ticket) { ShowAdManager::Instance().ShowAdSussFor(ticket, true); },
            [] { ShowAdManager::Instance().ShowAdFailed(); },
            [] { return TopOnSequenceManager::_isShowingSequence(); }};
}

AdUnitController::Rules TopOnAdsManager::UnitRules() {
    AdUnitController::Rules rules;
    rules.loadWhenNotReady = false;
    rules.failureBlocksOpenAds = true;
    rules.replyDelay = 1;
    return rules;
}

std::string TopOnAdsManager::PlatformName() { return qg::AppSettings::Get("ad_network2_platform", "simulated_mediation"); }

void TopOnAdsManager::SendImpressionReport(const std::string& adType, const std::string& scene,
                                           const std::string& adUnitName, const std::string& placementId,
                                           const AdNetworkTwo::Impression& impression) {
    const double revenue = impression.revenue;
    if (std::isfinite(revenue)) {
        auto& store = qg::SettingsStore::Main();
        const float income = store.GetFloat(kIncomeKey, 0.0f) + static_cast<float>(revenue);
        GameConst::ReportAfEvent("af_imp_revenue", {{"af_currency", impression.currency},
                                                    {"af_revenue", InvariantNumberText::Of(revenue)},
                                                    {"customer_user_id", PlayerDataManager::Instance().GetUUID()}});
        // With 0.04 stored, an impression of 0.03 leaves 0.07. With 0.08 stored, the sum is 0.11,
        // no longer below the batch, so 0 is written and the excess is not carried over. The event
        // above reports this impression's revenue, not the sum.
        store.SetFloat(kIncomeKey, income < kIncomeBatch ? income : 0.0f);
    } else {
        // Such a value would poison the stored sum for good and means nothing to attribution.
        qg::Log::Warn("ad network two: an impression without a revenue figure; left out of the revenue sum");
    }

    // Revenue per thousand impressions: 0.0125 gives 12.5. Only a figure below -1 is turned into
    // 0. This value and both reports below go out whichever branch ran above.
    const float ecpm = revenue < -1 ? 0.0f : static_cast<float>(revenue * 1000);
    IOSManager::Instance().SendBI("ad_imp", BIProperties{{"ad_type", adType},
                                                         {"Ecpm", ecpm},
                                                         {"Revenue", revenue},
                                                         {"Currency", std::string("USD")},
                                                         {"PlacementId", placementId},
                                                         {"NetworkFirmId", std::int32_t{impression.networkFirmId}},
                                                         {"scene", scene}});
    qg::sdk::CrashPushService::Current().LogEvent("ad_impression", {{"ad_platform", PlatformName()},
                                                                     {"ad_source", impression.adSourcePrice},
                                                                     {"ad_unit_name", adUnitName},
                                                                     {"ad_format", impression.adFormat},
                                                                     {"value", revenue},
                                                                     {"currency", std::string("USD")}});
}
