#pragma once
#include "platform/sdk/SdkRecorder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qg::sdk {

// A property value of an analytics event.
using AnalyticsValue = std::variant<std::string, std::int32_t, float, double, bool>;
// An event's properties, in the order they are written out.
using AnalyticsProperties = std::vector<std::pair<std::string, AnalyticsValue>>;

// The desktop stand-in for the analytics service. Nothing is uploaded: every call is recorded,
// and every tracked event is appended as one JSON line to analytics.jsonl in the data folder:
//   {"time":"2026-12-27T10:58:42.123Z","event":"name","properties":{"k":"text","n":3,"f":0.5,"b":true}}
// with the properties in the order given and their JSON types following their value types
// (floats are written by their shortest decimal form). Lines are buffered in memory and handed
// to the file thread at Flush (and past 64 KiB); whatever is left is written when the SDK goes.
// Each hand-over is a single append, so lines are never rewritten or interleaved.
//
// Its own app settings:
//   analytics_app_id       the app id of the instance it starts (default "10001")
//   analytics_ready_delay  seconds from Start until the instance is ready (default 0.2, "never")
// Main loop only.
class AnalyticsSdk {
public:
    // Automatic events, for EnableAutoTrack.
    enum AutoTrack : unsigned { AppStart = 1, AppEnd = 2, AppCrash = 4, AppInstall = 8 };

    AnalyticsSdk();
    ~AnalyticsSdk();
    AnalyticsSdk(const AnalyticsSdk&) = delete;
    AnalyticsSdk& operator=(const AnalyticsSdk&) = delete;

    // The instance of the current main loop. Like the real service it starts itself from its
    // settings the first time it is asked for. Throws std::logic_error when no loop exists.
    static AnalyticsSdk& Current();

    // Starts the default instance from the settings; it becomes ready analytics_ready_delay
    // seconds later. A second Start is recorded and changes nothing.
    void Start();
    // Switches automatic events on (a set of AutoTrack flags); recorded only.
    void EnableAutoTrack(unsigned events);
    // Clock calibration against a time server; recorded only, no network.
    void CalibrateTime(std::string ntpHost);
    // True once an instance is ready and, for a non-empty app id, that instance is of that app.
    bool IsReady(std::string_view appId = {}) const;
    // Empty until ready; then the id of this install, the same in every run.
    std::string GetDeviceId() const;
    void Login(std::string accountId);
    void Logout();
    void Track(std::string eventName, AnalyticsProperties properties = {});
    void Flush();

    // Writes every buffered line now, on the calling thread (quit paths and tests).
    void WriteLogNow();
    std::filesystem::path LogPath() const;
    const std::string& AccountId() const { return accountId_; }
    unsigned AutoTrackEvents() const { return autoTrack_; }
    bool Started() const { return started_; }

    // The record: calls are named after the methods above; Track's args are the event name and
    // its properties as a JSON object text. IsReady and GetDeviceId are queries (the game polls
    // them every frame) and are not recorded. Notice: Ready (the app id).
    std::vector<SdkCall> Calls() const { return recorder_.Calls(); }
    void ClearCalls() { recorder_.Clear(); }
    SdkRecorder& Recorder() { return recorder_; }

    // For tests: the instance becomes ready (or not) at once.
    void SetReady(bool ready);

private:
    class Writer;
    void BecomeReady();

    SdkRecorder recorder_;
    std::shared_ptr<Writer> writer_;
    std::string appId_;
    std::string deviceId_;
    std::string accountId_;
    unsigned autoTrack_ = 0;
    bool started_ = false;
    bool ready_ = false;
};

} // namespace qg::sdk
