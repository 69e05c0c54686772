#pragma once
// Counts log lines and keeps them off stderr while a benchmark runs; the first few distinct ones
// are printed at the end.
#include "platform/core/Log.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace benchsupport {

class LogCounter {
public:
    // `countInfo`: whether info lines count too; `samples`: how many distinct lines to print.
    explicit LogCounter(bool countInfo = true, std::size_t samples = 4) {
        auto shared = lines_;
        qg::Log::SetStderr(false);
        qg::Log::SetSink([shared, countInfo, samples](qg::Log::Level level, std::string_view line) {
            if (!countInfo && level == qg::Log::Level::Info) return;
            std::lock_guard lock(shared->mutex);
            ++shared->count;
            if (shared->samples.size() < samples &&
                std::find(shared->samples.begin(), shared->samples.end(), line) == shared->samples.end())
                shared->samples.emplace_back(line);
        });
    }
    ~LogCounter() {
        qg::Log::SetSink({});
        qg::Log::SetStderr(true);
        std::lock_guard lock(lines_->mutex);
        for (const auto& line : lines_->samples) std::fprintf(stderr, "  log: %s\n", line.c_str());
    }
    int Count() const {
        std::lock_guard lock(lines_->mutex);
        return lines_->count;
    }
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;

private:
    struct Lines {
        std::mutex mutex;
        int count = 0;
        std::vector<std::string> samples;
    };
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
};

} // namespace benchsupport
