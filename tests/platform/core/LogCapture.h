/*
 * Takes over the log's sink from construction to destruction and stores each line with its level,
 * for tests to count or search. A mutex guards the list, so lines may come from other threads.
 */
#pragma once
#include "platform/core/Log.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the log lines written while it lives (and keeps them off stderr).
class LogCapture {
public:
    LogCapture() {
        qg::Log::SetStderr(false);
        qg::Log::SetSink([this](qg::Log::Level level, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(text)});
        });
    }
    ~LogCapture() {
        // The sink captures this, so it must be removed before the list and the mutex go.
        qg::Log::SetSink({});
        qg::Log::SetStderr(true);
    }
    struct Line {
        qg::Log::Level level;
        std::string text;
    };
    // Returns a copy, so Count and Contains walk it without holding the lock.
    std::vector<Line> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int Count(qg::Log::Level level) {
        int n = 0;
        for (auto& l : Lines()) n += l.level == level;
        return n;
    }
    bool Contains(const std::string& part) {
        for (auto& l : Lines())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};
