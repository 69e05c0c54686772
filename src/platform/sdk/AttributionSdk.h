#pragma once
#include "platform/sdk/AttributionListener.h"
#include "platform/sdk/SdkRecorder.h"

#include <string>
#include <utility>
#include <vector>

namespace qg::sdk {

// The desktop stand-in for the attribution service: it tells the game how this install came
// about and takes the game's attribution events. Nothing leaves the machine; every call is
// recorded, and the attribution data comes from a script in the app settings:
//   conversion_data   ""              an organic install: {"af_status":"Organic","is_first_launch":B}
//                                     (B is true in the run that made the install id)
//                     "fail[:text]"   OnConversionDataFail(text, or a default message)
//                     "none"          nothing is delivered
//                     anything else   delivered as it is (normally a JSON object text)
//   conversion_delay  seconds after Start until the delivery (default 1.0, "never" = none)
// Main loop only.
class AttributionSdk {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    AttributionSdk();
    ~AttributionSdk();
    AttributionSdk(const AttributionSdk&) = delete;
    AttributionSdk& operator=(const AttributionSdk&) = delete;

    // The instance of the current main loop (made on first use, gone with the loop). Throws
    // std::logic_error when no loop exists.
    static AttributionSdk& Current();

    // Takes the developer key, the app id (may be empty) and the listener of the notices.
    void Init(std::string devKey, std::string appId, AttributionListener* listener);
    void SetListener(AttributionListener* listener);
    // Starts attribution: the scripted attribution data is delivered conversion_delay seconds
    // later. Each Start delivers once more; a Start before Init is recorded and does nothing else.
    void Start();
    // Verbose logging of the SDK's own work (deliveries) to the engine log.
    void SetDebugLog(bool enabled);
    // The id of this install: made once, then read from the data folder in later runs.
    std::string GetInstallId();
    // One attribution event with text values, kept in the order given.
    void SendEvent(std::string eventName, Values values);

    bool Initialised() const { return initialised_; }
    bool Started() const { return started_; }
    bool DebugLog() const { return debugLog_; }
    const std::string& AppId() const { return appId_; }
    // True in the run that made the install id.
    bool IsFirstLaunch();

    // The record: calls are named after the methods above (Init's args are the key and the app
    // id; SendEvent's the event name and its values as a JSON object text). Notices:
    // ConversionDataSuccess, ConversionDataFail, AppOpenAttribution, AppOpenAttributionFailure.
    std::vector<SdkCall> Calls() const { return recorder_.Calls(); }
    void ClearCalls() { recorder_.Clear(); }
    SdkRecorder& Recorder() { return recorder_; }

    // For tests, at any moment: notices delivered `delaySeconds` later (never inside the call).
    void DeliverScriptedConversion(double delaySeconds);
    void DeliverConversionData(std::string conversionData, double delaySeconds = 0);
    void FailConversionData(std::string error, double delaySeconds = 0);
    void DeliverAppOpenAttribution(std::string attributionData, double delaySeconds = 0);
    void FailAppOpenAttribution(std::string error, double delaySeconds = 0);

private:
    enum class NoticeKind { ConversionSuccess, ConversionFail, AppOpen, AppOpenFail };
    void Post(NoticeKind kind, std::string text, double delaySeconds);
    void Deliver(NoticeKind kind, const std::string& text);
    void EnsureInstallId();

    SdkRecorder recorder_;
    AttributionListener* listener_ = nullptr;
    std::string devKey_;
    std::string appId_;
    std::string installId_;
    bool firstLaunch_ = false;
    bool initialised_ = false;
    bool started_ = false;
    bool debugLog_ = false;
};

} // namespace qg::sdk
