#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg::sdk {

// One line of a simulated SDK's record: a call the game made, or a notice the SDK delivered.
struct SdkCall {
    enum class Kind { Call, Notice };
    Kind kind = Kind::Call;
    std::string name;
    std::vector<std::string> args;

    // "Name(a, b)" for a call, "-> Name(a, b)" for a notice.
    std::string Text() const;
    bool operator==(const SdkCall&) const = default;
};

// What every simulated SDK shares: the record of its calls and notices (thread-safe), the
// scheduling of notices on the main loop, and the small helpers its scripts need.
//
// Notices are never delivered inside the call that caused them: After hands them to the main
// loop's timers, which fire no earlier than the next frame, on unscaled time. Work still
// waiting when its recorder goes is dropped.
class SdkRecorder {
public:
    SdkRecorder();
    ~SdkRecorder();
    SdkRecorder(const SdkRecorder&) = delete;
    SdkRecorder& operator=(const SdkRecorder&) = delete;

    void Record(std::string name, std::vector<std::string> args = {});
    void RecordNotice(std::string name, std::vector<std::string> args = {});

    // The calls only, in the order made.
    std::vector<SdkCall> Calls() const;
    // Calls and notices interleaved, in the order they happened.
    std::vector<SdkCall> Entries() const;
    // Entries() as Text() lines.
    std::vector<std::string> Texts() const;
    // How many calls of that name were made.
    std::size_t Count(std::string_view name) const;
    void Clear();

    // Runs `fn` on the main loop after `seconds` of unscaled time (at the earliest in the next
    // frame). Callable from any thread; without a main loop the work is dropped with a warning.
    void After(double seconds, std::function<void()> fn);

    // A delay read from an app setting: its number of seconds (negative counts as 0), the
    // fallback when the setting is missing or not a number (the latter with a warning), and
    // nothing for "never".
    static std::optional<double> ScriptSeconds(std::string_view setting, double fallback);
    // An id of this install kept in the data folder under sdk/<fileName>: read when present,
    // else made (random, in the 8-4-4-4-12 hex form) and stored. `created` tells which. With a
    // loop, a new id is stored on its file thread; until that is done, asking again gives it too.
    static std::string PersistentId(std::string_view fileName, bool* created = nullptr);

private:
    mutable std::mutex mutex_;
    std::vector<SdkCall> entries_;
    std::shared_ptr<char> alive_;
};

} // namespace qg::sdk
