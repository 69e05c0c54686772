#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

// The app's own settings: server base URLs, the request key, SDK keys and placement ids and the
// simulated SDKs' scripts. Read from "app-settings.json" among the built-in resources; each value
// can be overridden by the environment variable QUENBY_<NAME> (the name in upper case) and then
// by a command-line flag --name=value. Values are never logged: some of them are keys.
// (The player's settings store is something else: see SettingsStore.)
class AppSettings {
public:
    // Reads the file, then the environment, then the flags. Arguments that are not
    // --name=value flags for a known setting are returned for the caller to interpret.
    static std::vector<std::string> Load(int argc, const char* const* argv);
    // For tests: replaces everything with the given values (environment and flags ignored).
    static void SetForTests(std::map<std::string, std::string> values);

    static std::string Get(std::string_view name, std::string_view fallback = {});
    static std::optional<std::string> Find(std::string_view name);
    static int GetInt(std::string_view name, int fallback = 0);
    static void Set(std::string_view name, std::string value);

    // The limits of the game's transfers. A missing, malformed, zero or negative value gives the
    // default.
    static constexpr std::size_t kDefaultApiBodyLimitBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kDefaultMediaBodyLimitBytes = 64 * 1024 * 1024;
    static constexpr int kDefaultMediaTimeoutSeconds = 120;
    static constexpr int kDefaultConfigRequestTimeoutSeconds = 15;
    // "api_body_limit_bytes": the largest reply body (after decoding) taken from the game's
    // servers: the configuration and the photo API.
    static std::size_t ApiBodyLimitBytes();
    // "media_body_limit_bytes": the largest picture, video or sound download (after decoding).
    static std::size_t MediaBodyLimitBytes();
    // "media_timeout_seconds": how long one picture, video or sound download may take in all.
    static int MediaTimeoutSeconds();
    // "config_request_timeout_seconds": how long the configuration request may take in all.
    static int ConfigRequestTimeoutSeconds();
    static constexpr int kDefaultBindRequestTimeoutSeconds = 30;
    // "bind_request_timeout_seconds": how long a device-binding request may take in all.
    static int BindRequestTimeoutSeconds();
    static constexpr int kDefaultTileFaceTimeoutSeconds = 10;
    // "tile_face_timeout_seconds": how long one tile-face download may take in all.
    static int TileFaceTimeoutSeconds();

    // The folder of the built-in resources: $QUENBY_RESOURCES_DIR, else "resources" beside the
    // executable, else the source tree's copy.
    static std::filesystem::path ResourcesDir();

private:
    static std::map<std::string, std::string, std::less<>>& Values();
};

} // namespace qg
