/*
 * Starts the attribution SDK with this object as its listener and turns the conversion data that
 * comes back into two results. onConversionDataSuccess keeps the parsed data and passes media
 * source and status to analytics through IOSManager. GetInstallType later reads the kept data and
 * writes its status to the settings under "InstallType", a key that InstallReferrerManager writes
 * as well. InitSDK must run first for conversion data to arrive.
 */
#include "ads/AppsFlyerManager.h"

#include "ads/IOSManager.h"
#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kInstallTypeKey = "InstallType";

// The text of an entry as the SDK hands it out: texts as they are, other values written out,
// a missing entry or one without a value as the empty text.
std::string EntryText(const qg::Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

} // namespace

void AppsFlyerManager::InitSDK(const std::string& key, const std::string& id) {
    devKey = key;
    appID = id;
    auto& sdk = qg::sdk::AttributionSdk::Current();
    sdk.Init(devKey, appID, this);
    sdk.Start();
    sdk.SetDebugLog(false);
}

void AppsFlyerManager::onConversionDataSuccess(const std::string& conversionData) {
    qg::Json parsed = qg::ParseJsonText(conversionData);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Unreadable text, or anything but a JSON object, also drops the data kept before, and
        // nothing goes to analytics.
        m_conversionDataDictionary.reset();
        return;
    }
    m_conversionDataDictionary = std::move(parsed);
    std::string mediaSource = EntryText(*m_conversionDataDictionary, "media_source");
    std::string status = EntryText(*m_conversionDataDictionary, "af_status");
    // Lower-cases just the copy for analytics: "Non-organic" is sent as "non-organic", while the
    // kept data retains the spelling that GetInstallType compares exactly. The unsigned char
    // parameter matters because std::tolower is undefined for negative char values.
    std::transform(status.begin(), status.end(), status.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    IOSManager::Instance().SendMediaSourceToBI(mediaSource, status);
}

void AppsFlyerManager::onConversionDataFail(const std::string&) {}

void AppsFlyerManager::onAppOpenAttribution(const std::string& attributionData) {
    qg::Log::Info("attribution: app opened with " + std::to_string(attributionData.size()) + " bytes of data");
}

void AppsFlyerManager::onAppOpenAttributionFailure(const std::string& error) {
    qg::Log::Info("attribution: app-open attribution failed: " + error);
}

EInstallType AppsFlyerManager::GetInstallType() {
    auto& store = qg::SettingsStore::Main();
    // A stored "Non-organic" settles the answer here, whatever the kept data says, whereas a
    // stored "Organic" still gives way to that data.
    if (store.GetString(kInstallTypeKey, "") == "Non-organic") return EInstallType::NonOrganic;
    if (m_conversionDataDictionary && m_conversionDataDictionary->contains("af_status")) {
        std::string status = EntryText(*m_conversionDataDictionary, "af_status");
        store.SetString(kInstallTypeKey, status);
        store.Save();
        return status == "Non-organic" ? EInstallType::NonOrganic : EInstallType::Organic;
    }
    // Without data the answer is Organic but is not stored, so a later call can still decide
    // otherwise.
    return EInstallType::Organic;
}

std::string AppsFlyerManager::GetAfId() { return qg::sdk::AttributionSdk::Current().GetInstallId(); }

void AppsFlyerManager::SendMessage(const std::string& key, const std::vector<std::pair<std::string, std::string>>& value) {
    qg::sdk::AttributionSdk::Current().SendEvent(key, value);
}

void AppsFlyerManager::OnDestroy() {
    // The SDK outlives scene objects in tests that rebuild the scene: let it forget us.
    if (qg::Loop::Current()) qg::sdk::AttributionSdk::Current().SetListener(nullptr);
}
