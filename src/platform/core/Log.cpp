/*
 * Writes time-stamped lines to standard error, to a size-limited file and to an optional sink, all
 * from one state guarded by one mutex. Info, Warn and Error go through Write, which rotates the
 * file before a line that would overfill it. Nothing goes to a file until SetFile has opened one,
 * and SetFile may be called again to switch to another.
 */
#include "platform/core/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace qg {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    std::FILE* file = nullptr;
    std::filesystem::path path;
    std::size_t maxBytes = 1 << 20;
    int keep = 2;
    std::size_t written = 0;
    Log::Sink sink;
};

LogState& State() {
    static LogState state;
    return state;
}

const char* LevelTag(Log::Level level) {
    switch (level) {
    case Log::Level::Info: return "I";
    case Log::Level::Warn: return "W";
    case Log::Level::Error: return "E";
    }
    return "?";
}

std::string Stamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char out[40];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

// Shifts the old files up by one and opens the path anew; the caller holds the mutex. With keep 2,
// path.1 becomes path.2, replacing it, and then path becomes path.1. Going from the highest number
// down moves each file away before its name is needed.
void Rotate(LogState& s) {
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    std::error_code ec;
    for (int i = s.keep; i >= 1; --i) {
        auto from = i == 1 ? s.path : std::filesystem::path(s.path.string() + "." + std::to_string(i - 1));
        auto to = std::filesystem::path(s.path.string() + "." + std::to_string(i));
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    }
    s.file = std::fopen(s.path.c_str(), "a");
    s.written = 0;
}

} // namespace

void Log::Info(std::string_view message) { Write(Level::Info, message); }
void Log::Warn(std::string_view message) { Write(Level::Warn, message); }
void Log::Error(std::string_view message) { Write(Level::Error, message); }

void Log::Write(Level level, std::string_view message) {
    LogState& s = State();
    std::string line = Stamp() + " [" + LevelTag(level) + "] ";
    line.append(message);
    line.push_back('\n');
    Sink sink;
    {
        std::lock_guard lock(s.mutex);
        if (s.toStderr) std::fwrite(line.data(), 1, line.size(), stderr);
        if (s.file) {
            // An empty file takes a line of any length, so one longer than maxBytes doesn't rotate
            // the files for nothing.
            if (s.written + line.size() > s.maxBytes && s.written > 0) Rotate(s);
            // Tested again because Rotate leaves the file null when it can't be reopened.
            if (s.file) {
                std::fwrite(line.data(), 1, line.size(), s.file);
                std::fflush(s.file);
                s.written += line.size();
            }
        }
        // Copied under the lock but called after it: a sink that itself logs would otherwise lock
        // the same mutex twice.
        sink = s.sink;
    }
    if (sink) sink(level, message);
}

void Log::SetFile(const std::filesystem::path& path, std::size_t maxBytes, int keep) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.path = path;
    s.maxBytes = maxBytes;
    s.keep = keep < 1 ? 1 : keep;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    s.file = std::fopen(path.c_str(), "a");
    // The file is opened for appending, so what an earlier run left in it counts towards the
    // limit.
    s.written = s.file ? static_cast<std::size_t>(std::filesystem::file_size(path, ec)) : 0;
    if (ec) s.written = 0;
}

void Log::CloseFile() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

void Log::SetStderr(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.toStderr = enabled;
}

void Log::SetSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

} // namespace qg
