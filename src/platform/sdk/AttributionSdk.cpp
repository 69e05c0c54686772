/*
 * Stands in for an install attribution service by recording calls and sending results to a single
 * listener. Init has to come before Start, which takes the delay and the outcome of the conversion
 * from the app settings; the Deliver and Fail methods supply results directly. Both routes meet in
 * Post, which sets a timer, and Deliver then calls whichever listener is attached when the timer
 * fires.
 */
#include "platform/sdk/AttributionSdk.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Json.h"

#include <stdexcept>

namespace qg::sdk {
namespace {

constexpr double kDefaultConversionDelay = 1.0;
constexpr const char* kDefaultFailure = "attribution is not available";

std::string ValuesJson(const AttributionSdk::Values& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values) object[key] = value;
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

AttributionSdk::AttributionSdk() = default;
AttributionSdk::~AttributionSdk() = default;

AttributionSdk& AttributionSdk::Current() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return loop->Service<AttributionSdk>();
}

// The listener is kept as a plain pointer and not owned; null is allowed and means notices are
// dropped. A further Init replaces the key, app id and listener. An empty key is only warned
// about.
void AttributionSdk::Init(std::string devKey, std::string appId, AttributionListener* listener) {
    recorder_.Record("Init", {devKey, appId});
    if (devKey.empty()) Log::Warn("attribution: initialised without a developer key");
    devKey_ = std::move(devKey);
    appId_ = std::move(appId);
    listener_ = listener;
    initialised_ = true;
    EnsureInstallId();
}

void AttributionSdk::SetListener(AttributionListener* listener) {
    recorder_.Record("SetListener", {listener ? "set" : "none"});
    listener_ = listener;
}

void AttributionSdk::Start() {
    recorder_.Record("Start");
    // A Start before Init is recorded but schedules nothing, and it is not made up for when Init
    // follows.
    if (!initialised_) {
        Log::Warn("attribution: started before it was initialised");
        return;
    }
    started_ = true;
    auto delay = SdkRecorder::ScriptSeconds("conversion_delay", kDefaultConversionDelay);
    // Without a delay no conversion result is ever scheduled by this Start.
    if (!delay) return;
    DeliverScriptedConversion(*delay);
}

void AttributionSdk::SetDebugLog(bool enabled) {
    recorder_.Record("SetDebugLog", {enabled ? "true" : "false"});
    debugLog_ = enabled;
}

std::string AttributionSdk::GetInstallId() {
    EnsureInstallId();
    return installId_;
}

bool AttributionSdk::IsFirstLaunch() {
    EnsureInstallId();
    return firstLaunch_;
}

void AttributionSdk::SendEvent(std::string eventName, Values values) {
    recorder_.Record("SendEvent", {eventName, ValuesJson(values)});
    if (debugLog_) Log::Info("attribution: event " + eventName);
}

// Chooses the outcome from the setting: "none" sends nothing, the "fail" forms send an error, an
// empty setting builds an organic install, and other text is passed on unchanged as the conversion
// data.
void AttributionSdk::DeliverScriptedConversion(double delaySeconds) {
    std::string script = AppSettings::Get("conversion_data");
    if (script == "none") return;
    if (script == "fail" || script.starts_with("fail:")) {
        // "fail:timeout" yields "timeout". Both "fail" and "fail:" have at most five characters,
        // so they get the default message.
        std::string error = script.size() > 5 ? script.substr(5) : kDefaultFailure;
        Post(NoticeKind::ConversionFail, std::move(error), delaySeconds);
        return;
    }
    if (script.empty()) {
        Json organic = Json::object();
        organic["af_status"] = "Organic";
        organic["is_first_launch"] = IsFirstLaunch();
        script = organic.dump();
    }
    Post(NoticeKind::ConversionSuccess, std::move(script), delaySeconds);
}

void AttributionSdk::DeliverConversionData(std::string conversionData, double delaySeconds) {
    Post(NoticeKind::ConversionSuccess, std::move(conversionData), delaySeconds);
}

void AttributionSdk::FailConversionData(std::string error, double delaySeconds) {
    Post(NoticeKind::ConversionFail, std::move(error), delaySeconds);
}

void AttributionSdk::DeliverAppOpenAttribution(std::string attributionData, double delaySeconds) {
    Post(NoticeKind::AppOpen, std::move(attributionData), delaySeconds);
}

void AttributionSdk::FailAppOpenAttribution(std::string error, double delaySeconds) {
    Post(NoticeKind::AppOpenFail, std::move(error), delaySeconds);
}

// The closure owns the text, so the caller's string need not last until the timer fires.
void AttributionSdk::Post(NoticeKind kind, std::string text, double delaySeconds) {
    recorder_.After(delaySeconds, [this, kind, text = std::move(text)] { Deliver(kind, text); });
}

void AttributionSdk::Deliver(NoticeKind kind, const std::string& text) {
    // Indexed by the enum's value, so the names must stay in the order of NoticeKind.
    static constexpr const char* kNames[] = {"ConversionDataSuccess", "ConversionDataFail", "AppOpenAttribution",
                                             "AppOpenAttributionFailure"};
    const char* name = kNames[static_cast<int>(kind)];
    // Checked at delivery, not when posting, so a listener attached in between still gets the
    // notice. With none attached it is dropped, left out of the record and not kept for later.
    if (!listener_) {
        if (debugLog_) Log::Info(std::string("attribution: no listener for ") + name);
        return;
    }
    if (debugLog_) Log::Info(std::string("attribution: delivering ") + name);
    // Recorded before the callback, so calls the listener makes in response come after the notice.
    recorder_.RecordNotice(name, {text});
    switch (kind) {
    case NoticeKind::ConversionSuccess: listener_->OnConversionDataSuccess(text); break;
    case NoticeKind::ConversionFail: listener_->OnConversionDataFail(text); break;
    case NoticeKind::AppOpen: listener_->OnAppOpenAttribution(text); break;
    case NoticeKind::AppOpenFail: listener_->OnAppOpenAttributionFailure(text); break;
    }
}

void AttributionSdk::EnsureInstallId() {
    // An empty id means it has not been fetched yet. The same lookup sets firstLaunch_, which is
    // why IsFirstLaunch comes through here before reading it; once the id is held, the flag no
    // longer changes.
    if (installId_.empty()) installId_ = SdkRecorder::PersistentId("attribution_install_id", &firstLaunch_);
}

} // namespace qg::sdk
