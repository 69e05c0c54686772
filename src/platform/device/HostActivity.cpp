/*
 * Answers questions about the host device and stands in for calls to it. Device names and the SIM
 * state come from app settings first; the names then fall back to the firmware tables and last to
 * fixed text or the processor type. Host method calls are only recorded in a list that can be read
 * and cleared. The install referrer is delivered once by a timer on the main loop. The call list
 * and the firmware folder each have their own mutex.
 */
#include "platform/device/HostActivity.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"

#include <array>
#include <charconv>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/utsname.h>

namespace qg {
namespace {

constexpr double kDefaultReferrerDelay = 0.5;

// A static inside a function is built on first use, so it is ready even for calls made while other
// globals are still being set up.
std::mutex& CallsMutex() {
    static std::mutex m;
    return m;
}
std::vector<HostCall>& Calls() {
    static std::vector<HostCall> calls;
    return calls;
}

std::mutex& MachineMutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& MachineFolder() {
    static std::filesystem::path folder = "/sys/class/dmi/id";
    return folder;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Trimmed(std::string text) {
    const char* space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Firmware tables of cheap machines carry the board maker's template text.
bool IsPlaceholder(const std::string& value) {
    // Compared whole and in lower case. The empty entry makes a blank line count as no value, so
    // the caller's fallback applies.
    static constexpr std::array<std::string_view, 14> kPlaceholders{
        "", "to be filled by o.e.m.", "system manufacturer", "system product name", "default string", "o.e.m.", "oem",
        "not applicable", "not specified", "none", "unknown", "system version", "invalid", "n/a"};
    std::string lower = Lowered(value);
    for (auto p : kPlaceholders)
        if (lower == p) return true;
    return false;
}

// One line of a firmware table, or nothing when it is missing, unreadable or a placeholder.
std::optional<std::string> MachineField(const char* name) {
    std::filesystem::path folder;
    {
        std::lock_guard lock(MachineMutex());
        // Copied under the lock, so the file is read without holding it.
        folder = MachineFolder();
    }
    std::ifstream in(folder / name);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    line = Trimmed(line);
    if (IsPlaceholder(line)) return std::nullopt;
    // Printable ASCII only: the value travels in requests.
    for (char& c : line)
        if (c < 0x20 || c > 0x7e) c = '?';
    return line;
}

// A blank setting counts as unset. The fallback runs only then, so a filled setting spares the
// file read.
std::string SettingOr(std::string_view setting, const std::function<std::string()>& fallback) {
    std::string value = Trimmed(AppSettings::Get(setting));
    return value.empty() ? fallback() : value;
}

std::string Architecture() {
    utsname info{};
    if (::uname(&info) == 0 && info.machine[0] != '\0') return info.machine;
    return "PC";
}

double ReferrerDelay() {
    std::string text = Trimmed(AppSettings::Get("install_referrer_delay"));
    if (text.empty()) return kDefaultReferrerDelay;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "2s" is refused. !(value >= 0) also catches NaN, which
    // from_chars accepts and which a test for value < 0 would let through; infinity fails the
    // upper limit of one hour.
    if (ec != std::errc() || end != text.data() + text.size() || !(value >= 0) || value > 3600) {
        Log::Warn("install_referrer_delay is not a number of seconds; 0.5 is used");
        return kDefaultReferrerDelay;
    }
    return value;
}

// The delivery of one run: lives exactly as long as the main loop.
struct ReferrerDelivery {
    struct State {
        bool scheduled = false;
        bool delivered = false;
        std::function<void(std::string)> receiver;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace

SimState HostActivity::GetSimState() {
    std::string setting = Lowered(Trimmed(AppSettings::Get("sim_state")));
    if (setting.empty() || setting == "absent") return SimState::Absent;
    if (setting == "ready") return SimState::Ready;
    if (setting == "unknown") return SimState::Unknown;
    // Otherwise a single state number is accepted: "5" is cast to the enumerator of value 5, while
    // "12", "-1" and "5x" count as absent.
    int number = -1;
    auto [end, ec] = std::from_chars(setting.data(), setting.data() + setting.size(), number);
    if (ec == std::errc() && end == setting.data() + setting.size() && number >= 0 && number <= 9)
        return static_cast<SimState>(number);
    Log::Warn("sim_state setting not understood; the SIM counts as absent");
    return SimState::Absent;
}

std::string HostActivity::Brand() {
    return SettingOr("device_brand", [] { return MachineField("sys_vendor").value_or("Linux"); });
}

std::string HostActivity::Manufacturer() {
    return SettingOr("device_manufacturer", [] { return MachineField("sys_vendor").value_or("PC"); });
}

std::string HostActivity::Model() {
    return SettingOr("device_model", [] { return MachineField("product_name").value_or(Architecture()); });
}

bool HostActivity::CallHostMethod(std::string_view method, std::vector<HostValue> args) {
    std::lock_guard lock(CallsMutex());
    Calls().push_back(HostCall{std::string(method), std::move(args)});
    // The call is only recorded, so the answer is false for each method.
    return false;
}

std::vector<HostCall> HostActivity::RecordedCalls() {
    std::lock_guard lock(CallsMutex());
    // The copy is made before the lock is released, so later calls do not change what the caller
    // holds.
    return Calls();
}

void HostActivity::ClearRecordedCalls() {
    std::lock_guard lock(CallsMutex());
    Calls().clear();
}

void HostActivity::OnInstallReferrer(std::function<void(std::string)> receiver) {
    Loop* loop = Loop::Current();
    if (!loop) {
        Log::Warn("install referrer: no main loop, nothing will be delivered");
        return;
    }
    auto state = loop->Service<ReferrerDelivery>().state;
    // A later call replaces the receiver but starts no second timer, so the one set last before
    // the delivery gets the text.
    state->receiver = std::move(receiver);
    if (state->scheduled) return;
    state->scheduled = true;
    // The timer holds only a weak reference, so it does not keep the state alive and does nothing
    // once the loop's service is gone.
    std::weak_ptr<ReferrerDelivery::State> weak = state;
    loop->Routines().AddTimer(ReferrerDelay(), true, [weak] {
        auto s = weak.lock();
        if (!s || s->delivered) return;
        // Set before the setting is read, so an empty referrer uses up the one delivery too.
        s->delivered = true;
        std::string referrer = AppSettings::Get("install_referrer");
        if (referrer.empty() || !s->receiver) return;
        // Runs a copy, because the receiver may call OnInstallReferrer itself and so replace the
        // stored function while it is running.
        auto receiver = s->receiver;
        receiver(std::move(referrer));
    });
}

void HostActivity::SetMachineInfoFolderForTests(std::filesystem::path folder) {
    std::lock_guard lock(MachineMutex());
    // An empty folder restores the default. The change shows at the next lookup, since no field is
    // cached.
    MachineFolder() = folder.empty() ? std::filesystem::path("/sys/class/dmi/id") : std::move(folder);
}

} // namespace qg
