/*
 * Keeps typed settings in memory and carries them to and from one JSON file. Load sets path_,
 * reads the text and hands it to Parse; a file rejected as a whole goes to MoveAside, one with
 * some unreadable values to KeepCopyAside. Setters and deletes change values_ and raise dirty_ on
 * a real change, and Save turns values_ into text through Serialize while dirty_ is set. A living
 * SaveBatch holds that write back through batches_ and saveWanted_, and the end of the outermost
 * one makes it. Main hands out one shared store, created on first use.
 */
#include "platform/storage/SettingsStore.h"

#include "platform/core/Log.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qg {
namespace fs = std::filesystem;

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "settings hold 32-bit ints and floats");

namespace {

// Parse accepts this number alone, so raising it makes Load move files with the old number aside
// and start empty, unless Parse learns to read them too.
constexpr int kFormatVersion = 1;
constexpr const char* kNaN = "NaN";
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A function-local static is built on the first call, so the slot is ready even if another
// static's constructor asks for it.
std::unique_ptr<SettingsStore>& MainSlot() {
    static std::unique_ptr<SettingsStore> slot;
    return slot;
}

std::optional<float> FloatFromJson(const nlohmann::json& value) {
    if (value.is_number()) {
        double d = value.get<double>();
        // Every float written reads back as a double within float range; anything else was not
        // written by the store.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
        // A stored float was widened to double without loss, so narrowing it here gives back the
        // same value.
        return static_cast<float>(d);
    }
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s == kNaN) return std::numeric_limits<float>::quiet_NaN();
        if (s == kInfinity) return std::numeric_limits<float>::infinity();
        if (s == kMinusInfinity) return -std::numeric_limits<float>::infinity();
    }
    return std::nullopt;
}

// Takes whole numbers within int range and nothing else: 3000000000 is above 2147483647 and gives
// nullopt, and so does 3.0, which the parser holds as a floating-point number.
std::optional<int> IntFromJson(const nlohmann::json& value) {
    // The library's is_number_integer is true for unsigned values as well, so this test comes
    // first; otherwise a huge unsigned value would be read as a signed one and could wrap into
    // range.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace

SettingsStore::SettingsStore(fs::path path) { Load(path); }

bool SettingsStore::Load(const fs::path& path) {
    // Set before the read, because MoveAside and KeepCopyAside work on path_ and a later Save must
    // write there even when this load fails.
    path_ = path.is_relative() ? Files::DataPath(path) : path;
    values_.clear();
    dirty_ = false;

    std::optional<std::string> text = Files::TryReadAllText(path_);
    if (!text) {
        // A failed read alone does not tell a missing file from an unreadable one. A missing file
        // is the normal first run and counts as success.
        if (!Files::Exists(path_)) {
            Log::Info("SettingsStore: no settings at " + Quoted(path_) + " yet; starting empty");
            return true;
        }
        MoveAside("it cannot be read");
        return false;
    }
    Values parsed;
    std::vector<std::string> dropped;
    std::string why;
    // On failure values_ stays empty and dirty_ false from the reset above, so a Save without
    // further changes writes nothing.
    if (!Parse(*text, parsed, dropped, why)) {
        MoveAside(why);
        return false;
    }
    values_ = std::move(parsed);
    if (dropped.empty()) return true;
    // The file stays in use for the values that could be read; the next Save writes the store
    // without the others.
    dirty_ = true;
    KeepCopyAside(*text, dropped);
    return false;
}

// Copies the text already read and leaves the file itself in place, unlike MoveAside. A failed
// copy changes the log line only; the parsed values stay in use.
void SettingsStore::KeepCopyAside(std::string_view text, const std::vector<std::string>& dropped) {
    const bool copied = Files::CopyAside(path_, text);
    std::string message = "SettingsStore: " + Quoted(path_) + " holds values that cannot be read; dropped the key";
    message += dropped.size() == 1 ? " " : "s ";
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        if (i > 0) message += ", ";
        message += "\"" + dropped[i] + "\"";
    }
    message += " and kept the other settings, ";
    // The suffix is added to a temporary copy, since += on path_ itself would redirect the next
    // Save.
    message += copied ? "the whole file is kept as " + Quoted(fs::path(path_) += ".corrupt")
                      : "and the file could not be copied aside";
    Log::Error(message);
}

void SettingsStore::MoveAside(std::string_view why) {
    std::string error;
    const bool moved = Files::MoveAside(path_, &error);
    std::string message = "SettingsStore: " + Quoted(path_) + " is not usable (";
    message.append(why);
    message += "); starting with empty settings, ";
    // The move counts as done only when it returned true and also left no error text.
    message += !moved || !error.empty() ? "and it could not be moved aside: " + error
                                        : "the file is kept as " + Quoted(fs::path(path_) += ".corrupt");
    Log::Error(message);
}

// Problems with the document as a whole (syntax, version, missing "values") return false before
// `out` is touched. A problem with one entry costs that key alone and the result is still true.
bool SettingsStore::Parse(const std::string& text, Values& out, std::vector<std::string>& dropped, std::string& why) {
    nlohmann::json doc = ParseJsonText<nlohmann::json>(text, &why);
    if (doc.is_discarded()) return false;
    if (!doc.is_object()) {
        why = "not a JSON object";
        return false;
    }
    auto version = doc.find("version");
    // IntFromJson gives an empty optional for a version such as "1" or 1.5, and an empty optional
    // is unequal to any int, so those are refused along with wrong numbers.
    if (version == doc.end() || IntFromJson(*version) != kFormatVersion) {
        why = "unknown format version";
        return false;
    }
    auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) {
        why = "no \"values\" object";
        return false;
    }
    for (const auto& [key, entry] : values->items()) {
        std::optional<Value> value;
        // Exactly one tag is required, so {"i":3,"f":1.0} is dropped rather than one of its types
        // being picked.
        if (entry.is_object() && entry.size() == 1) {
            const auto only = entry.begin();
            const std::string& tag = only.key();
            const nlohmann::json& raw = only.value();
            if (tag == "i") {
                if (auto i = IntFromJson(raw)) value = *i;
            } else if (tag == "f") {
                if (auto f = FloatFromJson(raw)) value = *f;
            } else if (tag == "s") {
                if (raw.is_string()) value = raw.get<std::string>();
            }
        }
        // Still empty for an unknown tag, a value of the wrong JSON type or one out of range, so
        // this one test covers them.
        if (!value) {
            dropped.push_back(key);
            continue;
        }
        out.insert_or_assign(key, std::move(*value));
    }
    return true;
}

// Uses ordered_json so that "version" comes before "values" in the text. The keys follow the
// sorted order of the map, so equal contents give equal text.
std::string SettingsStore::Serialize() const {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values_) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        if (const int* i = std::get_if<int>(&value)) {
            entry["i"] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            // JSON has no number for NaN or the infinities and the library would write null, which
            // FloatFromJson rejects, so the key would be lost on the next load.
            if (std::isnan(*f)) {
                entry["f"] = kNaN;
            } else if (std::isinf(*f)) {
                entry["f"] = *f > 0 ? kInfinity : kMinusInfinity;
            } else {
                // float -> double is exact, and doubles are written with round-trip precision.
                entry["f"] = static_cast<double>(*f);
            }
        } else {
            // Relies on Value having just three alternatives; a fourth would need its own branch
            // here, or std::get throws.
            entry["s"] = std::get<std::string>(value);
        }
        values[key] = std::move(entry);
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["version"] = kFormatVersion;
    doc["values"] = std::move(values);
    // By default dump throws on invalid UTF-8. The second call keeps the same compact layout but
    // replaces the bad bytes, so one broken string cannot stop the other settings from being
    // saved.
    try {
        return doc.dump();
    } catch (const nlohmann::json::type_error&) {
        Log::Warn("SettingsStore: a key or string is not valid UTF-8; its invalid bytes are saved as U+FFFD");
        return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // get_if gives null when the key holds another type, so no conversion takes place: a stored
    // float 2.0 read as an int yields the default.
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value ? *value : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : defaultValue;
}

void SettingsStore::SetInt(std::string_view key, int value) { Set(key, value); }
void SettingsStore::SetFloat(std::string_view key, float value) { Set(key, value); }
void SettingsStore::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

// Shared by the three typed setters. Raises dirty_ only if the stored value really changes, so
// setting the same value again does not cause a file write.
void SettingsStore::Set(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
        dirty_ = true;
        return;
    }
    Value& old = it->second;
    // The type is part of the value: replacing int 1 with float 1.0 is a change. It also has to
    // match before std::get<float>(old) below, which would throw on another type.
    bool same = old.index() == value.index();
    if (same) {
        // Floats compare by bits, so that 0 -> -0 and NaN count as they should.
        if (const float* f = std::get_if<float>(&value)) {
            same = std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(old));
        } else {
            same = old == value;
        }
    }
    if (!same) {
        old = std::move(value);
        dirty_ = true;
    }
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    // Deleting an absent key leaves dirty_ alone, so it causes no write.
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void SettingsStore::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

bool SettingsStore::Save() {
    // Tested before the batch check, so a Save with nothing pending does not ask the batch for a
    // write.
    if (!dirty_) return true;
    if (batches_ > 0) {
        saveWanted_ = true;
        return true;
    }
    if (!Files::WriteAllText(path_, Serialize())) return false;
    // Cleared only after a successful write, so a failed one is tried again by the next Save.
    dirty_ = false;
    return true;
}

// A count rather than a flag lets batches nest.
SettingsStore::SaveBatch::SaveBatch(SettingsStore& store) : store_(store) { ++store_.batches_; }

SettingsStore::SaveBatch::~SaveBatch() {
    // The count must drop before Save is called, or Save would see a live batch and only set
    // saveWanted_ again. With two nested batches the inner one goes from 2 to 1 and returns, the
    // outer one from 1 to 0 and writes.
    if (--store_.batches_ > 0 || !store_.saveWanted_) return;
    store_.saveWanted_ = false;
    store_.Save();
}

SettingsStore& SettingsStore::Main() {
    auto& slot = MainSlot();
    if (!slot) slot = std::make_unique<SettingsStore>(Files::DataPath("settings.json"));
    return *slot;
}

// Destroys the current store, so references obtained from Main() earlier must not be used
// afterwards.
void SettingsStore::ResetMainForTests(const fs::path& path) {
    auto& slot = MainSlot();
    if (path.empty()) {
        slot.reset();
    } else {
        slot = std::make_unique<SettingsStore>(path);
    }
}

} // namespace qg
