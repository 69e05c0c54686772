#pragma once
#include "ads/EInstallType.h"
#include "app/Singleton.h"
#include "platform/sdk/AttributionListener.h"
#include "platform/storage/Json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The attribution SDK's side of the game: starts it, keeps the last install attribution data,
// decides the install type, hands out the install's attribution id and sends attribution events.
class AppsFlyerManager : public SingletonMono<AppsFlyerManager>, public qg::sdk::AttributionListener {
public:
    const char* TypeName() const override { return "AppsFlyerManager"; }

    std::string devKey;
    std::string appID;
    // The last attribution data received (members of its JSON object); none until then.
    std::optional<qg::Json> m_conversionDataDictionary;

    void InitSDK(const std::string& devKey, const std::string& appID);

    virtual void onConversionDataSuccess(const std::string& conversionData);
    virtual void onConversionDataFail(const std::string& error);
    virtual void onAppOpenAttribution(const std::string& attributionData);
    virtual void onAppOpenAttributionFailure(const std::string& error);

    EInstallType GetInstallType();
    std::string GetAfId();
    void SendMessage(const std::string& key, const std::vector<std::pair<std::string, std::string>>& value);

    // The SDK's listener calls.
    void OnConversionDataSuccess(const std::string& data) override { onConversionDataSuccess(data); }
    void OnConversionDataFail(const std::string& error) override { onConversionDataFail(error); }
    void OnAppOpenAttribution(const std::string& data) override { onAppOpenAttribution(data); }
    void OnAppOpenAttributionFailure(const std::string& error) override { onAppOpenAttributionFailure(error); }

    void OnDestroy() override;
};
