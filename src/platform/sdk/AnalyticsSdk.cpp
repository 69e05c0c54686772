/*
 * Turns tracked events into JSON lines for a local log, and keeps the login, the readiness and the
 * record of calls in memory. Track only adds a line to the Writer's buffer; the disk is reached
 * through Drain, either in a job on the loop's file thread or directly on the calling thread.
 * Queued jobs share ownership of the Writer, so they may outlive the SDK object. Readiness comes
 * from the timer set in Start or from SetReady, and tracking does not wait for it.
 */
#include "platform/sdk/AnalyticsSdk.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace qg::sdk {
namespace {

constexpr double kDefaultReadyDelay = 0.2;
constexpr const char* kDefaultAppId = "10001";
constexpr std::size_t kHandOverBytes = 64 * 1024;

Json ValueJson(const AnalyticsValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            // Widening 0.1f directly would give 0.10000000149011612 in the log. Printing it as
            // "0.1" and parsing that text as a double gives the double nearest to 0.1, which
            // prints short again.
            if constexpr (std::is_same_v<V, float>) {
                // The shortest text that reads back as this float, so 0.1f is written as 0.1.
                if (!std::isfinite(v)) return nullptr;
                char text[32];
                auto end = std::to_chars(text, text + sizeof text, v).ptr;
                double wide = 0;
                std::from_chars(text, end, wide);
                return wide;
            } else if constexpr (std::is_same_v<V, double>) {
                // JSON has no NaN or infinity, so such a value becomes null and its key stays in
                // the object.
                if (!std::isfinite(v)) return nullptr;
                return v;
            } else {
                return v;
            }
        },
        value);
}

// A key given twice ends up as one entry holding the later value.
Json PropertiesJson(const AnalyticsProperties& properties) {
    Json object = Json::object();
    for (const auto& [key, value] : properties) object[key] = ValueJson(value);
    return object;
}

// Compact output with control characters escaped keeps an event on one line even if its text
// contains a newline. Invalid UTF-8 is replaced, where the default handler would throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string IsoUtcNow() {
    auto now = Time::UtcNow();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    int millis = static_cast<int>(ms % 1000);
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1
    // ms, seconds is 0 and millis is -1; borrowing a second gives -1 and 999, printed as
    // 23:59:59.999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

// Joins the names of the set flags in table order: 5 gives "app_start|app_crash". Bits outside the
// table are ignored, so 16 alone gives "none".
std::string AutoTrackText(unsigned events) {
    static constexpr std::pair<unsigned, const char*> kNames[] = {{AnalyticsSdk::AppStart, "app_start"},
                                                                  {AnalyticsSdk::AppEnd, "app_end"},
                                                                  {AnalyticsSdk::AppCrash, "app_crash"},
                                                                  {AnalyticsSdk::AppInstall, "app_install"}};
    std::string text;
    for (auto [flag, name] : kNames) {
        if (!(events & flag)) continue;
        if (!text.empty()) text += '|';
        text += name;
    }
    return text.empty() ? "none" : text;
}

} // namespace

// The buffered appender of analytics.jsonl. Shared with the file thread's jobs, so a job that
// runs after the SDK has gone finds an empty buffer and does nothing.
class AnalyticsSdk::Writer {
public:
    explicit Writer(std::filesystem::path path) : path_(std::move(path)) {}

    // Buffers one line; returns the bytes now waiting.
    std::size_t Add(std::string_view line) {
        std::lock_guard lock(bufferMutex_);
        pending_.append(line);
        pending_.push_back('\n');
        return pending_.size();
    }

    // Hands the buffer to the loop's file thread (written there), or writes it here without a loop.
    void HandOver(const std::shared_ptr<Writer>& self) {
        Loop* loop = Loop::Current();
        if (!loop) {
            Drain();
            return;
        }
        // The flag holds at most one job waiting to start, however often a hand-over is asked for.
        if (queued_.exchange(true)) return;  // a job that will take these lines is waiting
        loop->FileIo().Push([self] {
            // Cleared before draining: a line added after the buffer is taken can then queue a new
            // job. Clearing it afterwards could leave that line without one. The cost is at worst
            // a job that finds nothing to write.
            self->queued_ = false;
            self->Drain();
        });
    }

    // Appends everything buffered. Chunks are taken and written under one lock, so they reach
    // the file in the order they were buffered.
    void Drain() {
        // Lock order is file first, then buffer. The buffer lock is held just for the swap, so Add
        // never waits for a disk write.
        std::lock_guard fileLock(fileMutex_);
        std::string chunk;
        {
            std::lock_guard lock(bufferMutex_);
            chunk.swap(pending_);
        }
        if (chunk.empty()) return;
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            // The chunk has already left the buffer, so a failed open or write drops these lines;
            // they are not tried again.
            Log::Warn("analytics: cannot open the event log, " + std::to_string(chunk.size()) + " bytes lost");
            return;
        }
        const char* data = chunk.data();
        std::size_t left = chunk.size();
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated with the same range.
        while (left > 0) {
            ssize_t written = ::write(fd, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                Log::Warn("analytics: writing the event log failed, " + std::to_string(left) + " bytes lost");
                break;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::close(fd);
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::mutex fileMutex_;
    std::mutex bufferMutex_;
    std::string pending_;
    std::atomic<bool> queued_{false};
};

AnalyticsSdk::AnalyticsSdk() : writer_(std::make_shared<Writer>(Files::DataPath("analytics.jsonl"))) {}

// Writes the rest on the destroying thread, first waiting for a file job that is in the middle of
// a write.
AnalyticsSdk::~AnalyticsSdk() { writer_->Drain(); }

AnalyticsSdk& AnalyticsSdk::Current() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    // Must be asked before Service creates the instance, since afterwards it would always be
    // found. Starting here and not in the constructor leaves a directly constructed object
    // unstarted.
    bool fresh = !loop->FindService<AnalyticsSdk>();
    AnalyticsSdk& sdk = loop->Service<AnalyticsSdk>();
    if (fresh) sdk.Start();
    return sdk;
}

void AnalyticsSdk::Start() {
    recorder_.Record("Start");
    if (started_) return;
    started_ = true;
    appId_ = AppSettings::Get("analytics_app_id", kDefaultAppId);
    // SetReady may have filled the id already, in which case it is kept.
    if (deviceId_.empty()) deviceId_ = SdkRecorder::PersistentId("analytics_device_id");
    auto delay = SdkRecorder::ScriptSeconds("analytics_ready_delay", kDefaultReadyDelay);
    // No delay means the instance stays unready until SetReady(true).
    if (!delay) return;
    recorder_.After(*delay, [this] {
        // SetReady(true) may have come before the timer; the check prevents a second Ready notice.
        // SetReady(false) does not cancel a pending timer.
        if (!ready_) BecomeReady();
    });
}

void AnalyticsSdk::EnableAutoTrack(unsigned events) {
    recorder_.Record("EnableAutoTrack", {AutoTrackText(events)});
    // Flags add up over calls; none is ever switched off here.
    autoTrack_ |= events;
}

void AnalyticsSdk::CalibrateTime(std::string ntpHost) { recorder_.Record("CalibrateTime", {std::move(ntpHost)}); }

bool AnalyticsSdk::IsReady(std::string_view appId) const { return ready_ && (appId.empty() || appId == appId_); }

std::string AnalyticsSdk::GetDeviceId() const { return ready_ ? deviceId_ : std::string(); }

void AnalyticsSdk::Login(std::string accountId) {
    recorder_.Record("Login", {accountId});
    accountId_ = std::move(accountId);
}

void AnalyticsSdk::Logout() {
    recorder_.Record("Logout");
    accountId_.clear();
}

void AnalyticsSdk::Track(std::string eventName, AnalyticsProperties properties) {
    Json props = PropertiesJson(properties);
    // Name and properties are recorded first because both are moved into the line below.
    recorder_.Record("Track", {eventName, Dump(props)});
    Json line = Json::object();
    line["time"] = IsoUtcNow();
    line["event"] = std::move(eventName);
    line["properties"] = std::move(props);
    // The size is checked after adding, so the line that crosses the limit goes out with the rest.
    // The buffer can keep growing until the file job runs.
    if (writer_->Add(Dump(line)) >= kHandOverBytes) writer_->HandOver(writer_);
}

void AnalyticsSdk::Flush() {
    recorder_.Record("Flush");
    writer_->HandOver(writer_);
}

void AnalyticsSdk::WriteLogNow() { writer_->Drain(); }

std::filesystem::path AnalyticsSdk::LogPath() const { return writer_->Path(); }

void AnalyticsSdk::SetReady(bool ready) {
    if (!ready) {
        ready_ = false;
        return;
    }
    // Start may not have run, so both ids are filled here too. started_ stays as it was, and a
    // later Start still does its work.
    if (appId_.empty()) appId_ = AppSettings::Get("analytics_app_id", kDefaultAppId);
    if (deviceId_.empty()) deviceId_ = SdkRecorder::PersistentId("analytics_device_id");
    if (!ready_) BecomeReady();
}

void AnalyticsSdk::BecomeReady() {
    ready_ = true;
    recorder_.RecordNotice("Ready", {appId_});
}

} // namespace qg::sdk
