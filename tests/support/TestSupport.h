#pragma once
// Small fixtures shared by the test programs.
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qgtest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it afterwards.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "qg-test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
            return;
        }
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path; }
};

// Sets (or, with nullopt, clears) an environment variable for the life of the guard.
struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    EnvGuard(std::string n, std::optional<std::string> value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    EnvGuard(std::string n, const char* value)
        : EnvGuard(std::move(n), value ? std::optional<std::string>(value) : std::nullopt) {}
    ~EnvGuard() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
};

// Counts log lines by level instead of printing them; the sink may be called from any thread.
class LogCapture {
public:
    LogCapture() {
        qg::Log::SetStderr(false);
        qg::Log::SetSink([this](qg::Log::Level level, std::string_view) { ++counts_[static_cast<int>(level)]; });
    }
    ~LogCapture() {
        qg::Log::SetSink({});
        qg::Log::SetStderr(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    int Count(qg::Log::Level level) const { return counts_[static_cast<int>(level)]; }
    void Clear() {
        for (auto& count : counts_) count = 0;
    }

private:
    std::atomic<int> counts_[3] = {0, 0, 0};
};

} // namespace qgtest
