#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qg::sdk {

// The record a simulated ad network keeps for tests: every call the game made, with its
// arguments (and its answer, for queries), and every notice the network delivered, each with
// the frame and the unscaled time it happened at. Main loop only.
class AdCallRecorder {
public:
    struct Entry {
        std::string name;
        std::vector<std::string> args;
        std::string result;  // the answer of a query ("true"/"false"), else empty
        std::int64_t frame = 0;
        double time = 0;

        // "Name(a, b)", with " -> result" when there is one.
        std::string Text() const;
    };

    void RecordCall(std::string name, std::vector<std::string> args = {}, std::string result = {});
    void RecordNotice(std::string name, std::vector<std::string> args = {});

    const std::vector<Entry>& Calls() const { return calls_; }
    const std::vector<Entry>& Notices() const { return notices_; }
    // The same as Text() lines, for comparing whole runs at once.
    std::vector<std::string> CallTexts() const;
    std::vector<std::string> NoticeTexts() const;
    std::size_t CountCalls(std::string_view name) const;
    void ClearCalls() { calls_.clear(); }
    void ClearNotices() { notices_.clear(); }

private:
    std::vector<Entry> calls_;
    std::vector<Entry> notices_;
};

} // namespace qg::sdk
