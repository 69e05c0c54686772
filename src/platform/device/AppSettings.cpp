/*
 * Keeps the settings as strings in one process-wide map. Load fills it from the JSON file, then
 * lets the environment and the command line replace entries; the getters look names up there and
 * convert at each call. The map has no lock, so Load, Set and SetForTests must not overlap with
 * readers on other threads.
 */
#include "platform/device/AppSettings.h"

#include "platform/core/Log.h"
#include "platform/storage/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#ifndef QG_SOURCE_RESOURCES
#define QG_SOURCE_RESOURCES "resources"
#endif

namespace qg {
namespace {

// "media_timeout_seconds" becomes "QUENBY_MEDIA_TIMEOUT_SECONDS". The cast matters because toupper
// is undefined for negative char values.
std::string EnvName(std::string_view name) {
    std::string env = "QUENBY_";
    for (char c : name) env.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return env;
}

// When the link cannot be read the path is empty, and ResourcesDir then looks for "resources" in
// the working directory.
std::filesystem::path ExecutableDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace

// The transparent comparator std::less<> lets find take a string_view without building a string.
std::map<std::string, std::string, std::less<>>& AppSettings::Values() {
    static std::map<std::string, std::string, std::less<>> values;
    return values;
}

std::filesystem::path AppSettings::ResourcesDir() {
    // A variable that is set but empty counts as unset here.
    if (const char* env = std::getenv("QUENBY_RESOURCES_DIR"); env && *env) return env;
    std::error_code ec;
    auto beside = ExecutableDir() / "resources";
    if (std::filesystem::is_directory(beside, ec)) return beside;
    return QG_SOURCE_RESOURCES;
}

std::vector<std::string> AppSettings::Load(int argc, const char* const* argv) {
    auto& values = Values();
    values.clear();
    auto path = ResourcesDir() / "app-settings.json";
    std::ifstream in(path);
    if (!in) {
        Log::Error("app settings missing: " + path.string());
    } else {
        std::stringstream text;
        text << in.rdbuf();
        auto json = ParseJsonText<nlohmann::json>(text.str());
        if (!json.is_object()) {
            Log::Error("app settings unreadable: " + path.string());
        } else {
            for (auto& [key, value] : json.items()) {
                // Strings are stored without their quotes and other values as JSON text, so the
                // number 120 becomes "120", which GetInt can parse.
                values[key] = value.is_string() ? value.get<std::string>() : value.dump();
            }
        }
    }
    // Only names found in the file are looked up, so the environment cannot add a setting. An
    // empty variable does replace the value.
    for (auto& [name, value] : values) {
        if (const char* env = std::getenv(EnvName(name).c_str())) value = env;
    }
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool used = false;
        if (arg.starts_with("--")) {
            auto eq = arg.find('=');
            if (eq != std::string_view::npos) {
                // For "--media_timeout_seconds=60" eq is 23, so the name is the 21 characters from
                // index 2. The first '=' splits, so a value may hold more of them.
                auto name = arg.substr(2, eq - 2);
                if (auto it = values.find(name); it != values.end()) {
                    it->second = std::string(arg.substr(eq + 1));
                    used = true;
                }
            }
        }
        if (!used) rest.emplace_back(arg);
    }
    Log::Info("app settings loaded: " + std::to_string(values.size()) + " values");
    return rest;
}

void AppSettings::SetForTests(std::map<std::string, std::string> values) {
    auto& v = Values();
    v.clear();
    for (auto& [k, val] : values) v[k] = std::move(val);
}

// Returns a copy, which later changes to the map do not touch.
std::optional<std::string> AppSettings::Find(std::string_view name) {
    auto& v = Values();
    if (auto it = v.find(name); it != v.end()) return it->second;
    return std::nullopt;
}

std::string AppSettings::Get(std::string_view name, std::string_view fallback) {
    auto found = Find(name);
    return found ? *found : std::string(fallback);
}

int AppSettings::GetInt(std::string_view name, int fallback) {
    auto found = Find(name);
    if (!found) return fallback;
    try {
        std::size_t used = 0;
        // stoi stops at the first character it cannot use: "15s" gives 15 with used at 2 of 3, and
        // so the fallback. Text without a number and values beyond int throw, which also ends in
        // the fallback.
        int value = std::stoi(*found, &used);
        return used == found->size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

// Unlike a command-line flag, this also adds names that are not yet known.
void AppSettings::Set(std::string_view name, std::string value) { Values()[std::string(name)] = std::move(value); }

namespace {

// Rejecting values below 1 also keeps the casts to size_t below from turning a negative number
// into a huge limit.
int Positive(std::string_view name, int fallback) {
    int value = AppSettings::GetInt(name, fallback);
    return value > 0 ? value : fallback;
}

} // namespace

std::size_t AppSettings::ApiBodyLimitBytes() {
    // The value passes through int, and the default of 4194304 fits. With a 32-bit int, a setting
    // of "3000000000" is out of range and gives that default.
    return static_cast<std::size_t>(Positive("api_body_limit_bytes", static_cast<int>(kDefaultApiBodyLimitBytes)));
}

std::size_t AppSettings::MediaBodyLimitBytes() {
    return static_cast<std::size_t>(Positive("media_body_limit_bytes", static_cast<int>(kDefaultMediaBodyLimitBytes)));
}

int AppSettings::MediaTimeoutSeconds() { return Positive("media_timeout_seconds", kDefaultMediaTimeoutSeconds); }

int AppSettings::ConfigRequestTimeoutSeconds() {
    return Positive("config_request_timeout_seconds", kDefaultConfigRequestTimeoutSeconds);
}

int AppSettings::BindRequestTimeoutSeconds() {
    return Positive("bind_request_timeout_seconds", kDefaultBindRequestTimeoutSeconds);
}

int AppSettings::TileFaceTimeoutSeconds() {
    return Positive("tile_face_timeout_seconds", kDefaultTileFaceTimeoutSeconds);
}

} // namespace qg
