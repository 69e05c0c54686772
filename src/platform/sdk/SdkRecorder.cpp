/*
 * Keeps the ordered log of a simulated SDK's calls and notices, and provides what such SDKs share:
 * delayed work, scripted delays and stored ids. The log is guarded by mutex_, so any thread may
 * write or read it. Delayed work travels through the main loop's timers and checks alive_ before
 * it runs. New ids stay in a process-wide map until the file thread has tried to write them, so
 * callers are answered from the map first, then from the file.
 */
#include "platform/sdk/SdkRecorder.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Files.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>

namespace qg::sdk {
namespace {

// The casts matter: isspace is undefined for negative char values. A blank text shrinks to begin
// == end and gives an empty string.
std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// Looser than what NewId makes: 1 to 64 letters, digits or hyphens, so a hand-written id such as
// "test-1" is accepted.
bool IsIdText(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

std::string NewId() {
    std::random_device device;
    std::mt19937_64 engine((static_cast<std::uint64_t>(device()) << 32) ^ device());
    std::uint64_t high = engine(), low = engine();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Going from the top four bits down keeps leading zeros, so each number gives exactly 16
    // digits. The 32 digits are then cut at 8, 12, 16 and 20.
    for (int i = 15; i >= 0; --i) hex.push_back(kHex[(high >> (i * 4)) & 0xF]);
    for (int i = 15; i >= 0; --i) hex.push_back(kHex[(low >> (i * 4)) & 0xF]);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

} // namespace

std::string SdkCall::Text() const {
    std::string text = kind == Kind::Notice ? "-> " : "";
    text += name;
    text += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        text += args[i];
    }
    text += ')';
    return text;
}

// The char's value is never read; the pointer's lifetime is what counts. When the recorder goes,
// the weak copies held by After expire.
SdkRecorder::SdkRecorder() : alive_(std::make_shared<char>(0)) {}

SdkRecorder::~SdkRecorder() = default;

void SdkRecorder::Record(std::string name, std::vector<std::string> args) {
    std::lock_guard lock(mutex_);
    entries_.push_back({SdkCall::Kind::Call, std::move(name), std::move(args)});
}

void SdkRecorder::RecordNotice(std::string name, std::vector<std::string> args) {
    std::lock_guard lock(mutex_);
    entries_.push_back({SdkCall::Kind::Notice, std::move(name), std::move(args)});
}

std::vector<SdkCall> SdkRecorder::Calls() const {
    std::lock_guard lock(mutex_);
    std::vector<SdkCall> calls;
    for (const auto& e : entries_)
        if (e.kind == SdkCall::Kind::Call) calls.push_back(e);
    return calls;
}

std::vector<SdkCall> SdkRecorder::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> SdkRecorder::Texts() const {
    std::vector<std::string> texts;
    // Entries() copies under the lock, so the texts are built without holding it.
    for (const auto& e : Entries()) texts.push_back(e.Text());
    return texts;
}

std::size_t SdkRecorder::Count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.kind == SdkCall::Kind::Call && e.name == name;
    return n;
}

void SdkRecorder::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void SdkRecorder::After(double seconds, std::function<void()> fn) {
    if (seconds < 0) seconds = 0;
    std::weak_ptr<char> alive = alive_;
    // Timers are added on the main loop, directly or through Post, so from another thread the
    // delay starts when the posted work runs. The recorder may go before that or while the timer
    // waits, hence a check at both points.
    auto arm = [alive, seconds, fn = std::move(fn)]() mutable {
        Loop* loop = Loop::Current();
        if (!loop || alive.expired()) return;
        loop->Routines().AddTimer(seconds, true, [alive, fn = std::move(fn)] {
            if (!alive.expired()) fn();
        });
    };
    if (Loop::IsMainThread()) {
        arm();
    } else if (!Loop::Post(std::move(arm))) {
        Log::Warn("sdk: no main loop, a notice is dropped");
    }
}

std::optional<double> SdkRecorder::ScriptSeconds(std::string_view setting, double fallback) {
    auto found = AppSettings::Find(setting);
    if (!found) return fallback;
    std::string text = Trim(*found);
    if (text == "never") return std::nullopt;
    // A blank setting counts as missing and gets the fallback without a warning.
    if (text.empty()) return fallback;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "1.5" is taken, while "1.5s" stops at the "s" and gives
    // the fallback.
    if (ec != std::errc() || end != text.data() + text.size()) {
        Log::Warn("sdk: setting " + std::string(setting) + " is not a number of seconds, using the default");
        return fallback;
    }
    return value < 0 ? 0.0 : value;
}

namespace {
// Ids made in this process whose file is still being written on the loop's file thread, by
// path: whoever asks meanwhile gets the same id, as if the file were there already.
std::mutex& StoringMutex() {
    static std::mutex mutex;
    return mutex;
}
// Hold StoringMutex for every use of this map; callers and the file thread both change it.
std::map<std::filesystem::path, std::string>& Storing() {
    static std::map<std::filesystem::path, std::string> ids;
    return ids;
}

void StoreId(const std::filesystem::path& path, const std::string& id, std::string_view fileName) {
    if (!Files::WriteAllText(path, id + "\n")) Log::Warn("sdk: cannot store id " + std::string(fileName));
}
} // namespace

std::string SdkRecorder::PersistentId(std::string_view fileName, bool* created) {
    auto path = Files::DataPath(std::filesystem::path("sdk") / std::string(fileName));
    {
        std::lock_guard lock(StoringMutex());
        // Asked before the file, which may not be there yet. `created` is false because an earlier
        // call made this id.
        if (auto it = Storing().find(path); it != Storing().end()) {
            if (created) *created = false;
            return it->second;
        }
    }
    if (auto text = Files::TryReadAllText(path)) {
        // Trimming removes the newline that StoreId appends, which IsIdText would refuse.
        std::string id = Trim(*text);
        if (IsIdText(id)) {
            if (created) *created = false;
            return id;
        }
        Log::Warn("sdk: stored id " + std::string(fileName) + " is unreadable, making a new one");
    }
    std::string id = NewId();
    if (created) *created = true;
    // The write (and its syncs) need not hold up the caller, which is often the first frame.
    Loop* loop = Loop::Current();
    if (!loop) {
        StoreId(path, id, fileName);
        return id;
    }
    {
        // The entry must be in place before the write is queued; otherwise the write could finish
        // first, find nothing to erase, and leave the entry behind.
        std::lock_guard lock(StoringMutex());
        Storing()[path] = id;
    }
    loop->FileIo().Push([path, id, name = std::string(fileName)] {
        StoreId(path, id, name);
        std::lock_guard lock(StoringMutex());
        // Erased after the write, so there is no gap between map and file. The comparison spares
        // an entry that a later call has replaced with another id.
        if (auto it = Storing().find(path); it != Storing().end() && it->second == id) Storing().erase(it);
    });
    return id;
}

} // namespace qg::sdk
