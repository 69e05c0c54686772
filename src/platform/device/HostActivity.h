#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qg {

// The SIM card's state as a phone reports it (the numbers are the phone's).
enum class SimState {
    Unknown = 0,
    Absent = 1,
    PinRequired = 2,
    PukRequired = 3,
    NetworkLocked = 4,
    Ready = 5,
    NotReady = 6,
    PermanentlyDisabled = 7,
    CardIoError = 8,
    CardRestricted = 9,
};

// A value handed to a host method.
using HostValue = std::variant<bool, std::int64_t, double, std::string>;

// One call the game made to the host.
struct HostCall {
    std::string method;
    std::vector<HostValue> args;
    bool operator==(const HostCall&) const = default;
};

// The phone's host activity, as far as a desktop can stand in for it: no SIM card, the build
// fields taken from the machine, host methods that nobody answers, and the store's install
// referrer taken from the app settings.
class HostActivity {
public:
    HostActivity() = delete;

    // Absent on a desktop; the app setting "sim_state" ("ready", "absent", ... or the state's
    // number) lets a test or a script pretend otherwise.
    static SimState GetSimState();

    // The build fields. Each is the app setting "device_brand", "device_manufacturer" or
    // "device_model" when that is not empty; else the machine's firmware tables (the system
    // vendor for brand and manufacturer, the product name for the model) unless they hold a
    // placeholder such as "To Be Filled By O.E.M."; else "Linux", "PC" and the machine
    // architecture (uname).
    static std::string Brand();
    static std::string Manufacturer();
    static std::string Model();

    // Calls a method of the host. A desktop has no host: the call is recorded and false is
    // returned (never an exception), so the caller logs the failure and goes on.
    [[nodiscard]] static bool CallHostMethod(std::string_view method, std::vector<HostValue> args);
    template <class... Args>
    [[nodiscard]] static bool Call(std::string_view method, Args&&... args) {
        return CallHostMethod(method, {ToHostValue(std::forward<Args>(args))...});
    }
    // Every call so far, in order (thread-safe), and forgetting them (tests).
    static std::vector<HostCall> RecordedCalls();
    static void ClearRecordedCalls();

    // Registers the receiver of the store's install referrer (main loop only; a later call
    // replaces the receiver). The first registration of a run schedules the delivery: after
    // the app setting "install_referrer_delay" seconds of unscaled loop time (default 0.5),
    // the receiver registered then gets the app setting "install_referrer", unless that is
    // empty. Never delivered inside this call, at most once per run (a run being the life of
    // the main loop); without a main loop nothing is delivered.
    static void OnInstallReferrer(std::function<void(std::string)> receiver);

    // For tests: where the firmware tables are read ("/sys/class/dmi/id"); empty goes back.
    static void SetMachineInfoFolderForTests(std::filesystem::path folder);

private:
    static HostValue ToHostValue(bool v) { return v; }
    static HostValue ToHostValue(std::string v) { return v; }
    static HostValue ToHostValue(std::string_view v) { return std::string(v); }
    static HostValue ToHostValue(const char* v) { return std::string(v); }
    template <class T>
        requires std::is_integral_v<std::remove_cvref_t<T>>
    static HostValue ToHostValue(T v) { return static_cast<std::int64_t>(v); }
    template <class T>
        requires std::is_floating_point_v<std::remove_cvref_t<T>>
    static HostValue ToHostValue(T v) { return static_cast<double>(v); }
};

} // namespace qg
