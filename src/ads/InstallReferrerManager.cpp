/*
 * Stores the referrer that the host reports and derives from it the "InstallType" setting, which
 * AppsFlyerManager::GetInstallType consults before its own data.
 */
#include "ads/InstallReferrerManager.h"

#include "platform/device/HostActivity.h"
#include "platform/scene/Ref.h"
#include "platform/storage/SettingsStore.h"

void InstallReferrerManager::Awake() {
    qg::Ref<InstallReferrerManager> self(this);
    qg::HostActivity::OnInstallReferrer([self](std::string referrer) {
        // The host may call after this component is gone; the reference then tests false.
        if (self) self->OnInstallReferrerReceived(referrer);
    });
}

void InstallReferrerManager::OnInstallReferrerReceived(const std::string& referrer) {
    auto& store = qg::SettingsStore::Main();
    if (referrer.empty()) {
        // A stored install type is left as it is.
        store.DeleteKey(ReferrerPlayerPrefsKey);
    } else {
        store.SetString(ReferrerPlayerPrefsKey, referrer);
        bool organic = referrer.find("utm_source=google-play&utm_medium=organic") != std::string::npos;
        store.SetString("InstallType", organic ? "Organic" : "Non-organic");
    }
    store.Save();
}
