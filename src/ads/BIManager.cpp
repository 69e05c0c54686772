/*
 * Wraps the analytics SDK and holds no state of its own, asking for the SDK's current instance at
 * each use. SendLogIn polls the SDK from frame to frame until it can attach the player's id.
 * Events pass through SendBI, the media source report included, while PropertiesFromJson
 * separately turns JSON into the property list that SendBI takes.
 */
#include "ads/BIManager.h"

#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/PlayerDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"

#include <cstdint>
#include <limits>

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
    // Readiness is tested before the wait, so a ready SDK costs no frame. Unscaled time keeps the
    // timeout running while the game's time scale is zero, and the co_await lets the game go on
    // between tests.
    while (!qg::sdk::AnalyticsSdk::Current().IsReady(appId) && elapsed < timeout) {
        elapsed += qg::Time::unscaledDeltaTime;
        co_await qg::NextFrame{};
    }
    // Asks again because the loop also ends on timeout; an SDK that became ready in the last frame
    // still gets its login.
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

BIProperties BIManager::PropertiesFromJson(const qg::Json& properties) {
    BIProperties out;
    if (!properties.is_object()) return out;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const qg::Json& value = it.value();
        qg::sdk::AnalyticsValue converted;
        if (value.is_string()) {
            converted = value.get<std::string>();
        } else if (value.is_boolean()) {
            converted = value.get<bool>();
        } else if (value.is_number_integer()) {
            // Integers that do not fit 32 bits keep their value as a double.
            bool fits = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                            : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                  value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
            // 2147483647 stays an integer, 2147483648 becomes a double. Unsigned values are tested
            // on their own because 18446744073709551615 read as a signed 64-bit integer would be
            // -1 and seem to fit.
            if (fits) converted = static_cast<std::int32_t>(value.get<std::int64_t>());
            else converted = value.get<double>();
        } else if (value.is_number_float()) {
            converted = value.get<double>();
        } else {
            converted = value.dump();  // null, lists and objects as their JSON text
        }
        out.emplace_back(it.key(), std::move(converted));
    }
    return out;
}
