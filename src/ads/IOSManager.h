#pragma once
#include "ads/BIManager.h"

#include <string>

// The analytics facade that screens call.
class IOSManager : public Singleton<IOSManager> {
public:
    void SendBI(const std::string& key, const BIProperties& bi) { BIManager::Instance().SendBI(key, bi); }
    void SendMediaSourceToBI(const std::string& value, const std::string& status) {
        BIManager::Instance().SendMediaSourceToBI(value, status);
    }
    // The analytics SDK's device id; empty while it has none.
    std::string GetAppleDeviceID() { return qg::sdk::AnalyticsSdk::Current().GetDeviceId(); }
    std::string GetAppleDeviceVersion() { return "18.0.0"; }

private:
    friend class Singleton<IOSManager>;
    IOSManager() = default;
};
