#include "ads/BIManager.h"

#include "app/GameDataConst.h"
#include "app/PlayerDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"

void BIManager::Init() {
    auto& sdk = qg::sdk::AnalyticsSdk::Current();
    sdk.CalibrateTime(qg::AppSettings::Get("ntp_host", "pool.ntp.org"));
    sdk.EnableAutoTrack(qg::sdk::AnalyticsSdk::AppStart | qg::sdk::AnalyticsSdk::AppEnd |
                        qg::sdk::AnalyticsSdk::AppCrash | qg::sdk::AnalyticsSdk::AppInstall);
}

qg::Routine BIManager::SendLogIn() {
    const double timeout = 10;
    double elapsed = 0;
    std::string appId = GameDataConst::BiAppId();
    while (!qg::sdk::AnalyticsSdk::Current().IsReady(appId) && elapsed < timeout) {
        elapsed += qg::Time::unscaledDeltaTime;
        co_await qg::NextFrame{};
    }
    if (qg::sdk::AnalyticsSdk::Current().IsReady(appId)) {
        qg::sdk::AnalyticsSdk::Current().Login(PlayerDataManager::Instance().GetUUID());
    } else {
        qg::Log::Error("analytics not ready after 10 s; no login for app " + appId);
    }
}

void BIManager::SendBI(const std::string& eventName, const BIProperties& properties) {
    auto& sdk = qg::sdk::AnalyticsSdk::Current();
    sdk.Track(eventName, properties);
    sdk.Flush();
}

void BIManager::SendLogOut() { qg::sdk::AnalyticsSdk::Current().Logout(); }

void BIManager::SendMediaSourceToBI(const std::string& value, const std::string& status) {
    SendBI("utm_source", {{"media_source", value}, {"af_status", status}});
}
