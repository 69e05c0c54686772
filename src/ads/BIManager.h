#pragma once
#include "app/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"

#include <string>

// One analytics event's properties, in the order they are added.
using BIProperties = qg::sdk::AnalyticsProperties;

// The only code that talks to the analytics SDK: set-up, login, events (each flushed at once)
// and logout.
class BIManager : public Singleton<BIManager> {
public:
    void Init();
    // Waits (at most 10 s of unscaled time) for the SDK to be ready, then logs the player in.
    qg::Routine SendLogIn();
    void SendBI(const std::string& eventName, const BIProperties& properties);
    void SendLogOut();
    void SendMediaSourceToBI(const std::string& value, const std::string& status);
    // Properties given as a JSON object, in its order: texts, booleans, integers as 32-bit
    // (wider ones as doubles), other numbers as doubles, anything else as its JSON text.
    static BIProperties PropertiesFromJson(const qg::Json& properties);

private:
    friend class Singleton<BIManager>;
    BIManager() = default;
};
