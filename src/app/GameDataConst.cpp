/*
 * Supplies the second ad network's ids and the analytics settings as texts. App settings are read
 * afresh on each call, while a placement id goes through one shared rule that looks at its cache
 * slot, then the configuration in force, then the default. Each placement getter hands that rule
 * its own slot, default and field reader.
 */
#include "app/GameDataConst.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/device/AppSettings.h"

namespace {

using Reader = std::string (*)(const Type_config&);

// `cache` refers to the slot itself, so assigning to it lasts beyond the call. Once filled, a slot
// wins over any configuration taken later.
std::string GetAdsTpKey(std::string& cache, const std::string& fallback, Reader read) {
    if (!cache.empty()) return cache;
    std::string value = GameConst::gameConfig() ? read(GameConst::gameConfig()->ads_config.type_config) : std::string();
    // The fallback is deliberately not cached: a call made before a configuration arrives returns
    // the default, and a later call can still pick up the configured id.
    if (value.empty()) return fallback;
    cache = value;
    return cache;
}

} // namespace

std::string GameDataConst::AdsTpAppID() { return qg::AppSettings::Get("ad_network2_app_id"); }
std::string GameDataConst::AdsTpKey() { return qg::AppSettings::Get("ad_network2_app_key"); }
std::string GameDataConst::AdsTpRewardKeyDefault() { return qg::AppSettings::Get("ad_network2_reward_placement"); }
std::string GameDataConst::AdsTpIntKeyDefault() { return qg::AppSettings::Get("ad_network2_int_placement"); }
std::string GameDataConst::AdsTpOpenKeyDefault() { return qg::AppSettings::Get("ad_network2_open_placement"); }
std::string GameDataConst::AdsTpIntAfterRewardKeyDefault() {
    return qg::AppSettings::Get("ad_network2_int_after_reward_placement");
}
std::string GameDataConst::BiAppId() { return qg::AppSettings::Get("analytics_app_id"); }
std::string GameDataConst::BiAccount() { return qg::AppSettings::Get("analytics_server_url"); }

std::string GameDataConst::AdsTpRewardKey() {
    return GetAdsTpKey(_adsTpRewardKey(), AdsTpRewardKeyDefault(), [](const Type_config& t) { return t.reward; });
}
std::string GameDataConst::AdsTpIntKey() {
    // Each getter must pair the slot, default and field of the same placement; a mix-up would
    // compile, since all are plain strings.
    return GetAdsTpKey(_adsTpIntKey(), AdsTpIntKeyDefault(), [](const Type_config& t) { return t.int_; });
}
std::string GameDataConst::AdsTpOpenKey() {
    return GetAdsTpKey(_adsTpOpenKey(), AdsTpOpenKeyDefault(), [](const Type_config& t) { return t.open; });
}
std::string GameDataConst::AdsTpIntAfterRewardKey() {
    return GetAdsTpKey(_adsTpIntAfterRewardKey(), AdsTpIntAfterRewardKeyDefault(),
                       [](const Type_config& t) { return t.intThenReward; });
}

