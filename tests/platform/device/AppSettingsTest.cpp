/*
 * Checks how settings are gathered from a JSON file, environment variables and command-line flags,
 * and how typed getters and Reachability read them. Settings are static state shared by the whole
 * process, filled either by Load or, in the tests that need no file, by SetForTests, which
 * replaces the whole set. Tests that use SetForTests therefore end with an empty set, and the
 * environment variables are taken back as well.
 */
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace qg;

namespace {
// Makes a fresh folder with a settings file and points QUENBY_RESOURCES_DIR at it while the object
// lives. It has to exist before Load is called, since Load finds the file through that variable.
struct TempResources {
    std::filesystem::path dir;
    TempResources() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qg-settings-XXXXXX";
        dir = mkdtemp(tmpl);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Load reads it.
        std::ofstream(dir / "app-settings.json")
            << R"({"server_url":"http://file.example/api","request_key":"k-from-file","ad_script":"watch","retries":3})";
        setenv("QUENBY_RESOURCES_DIR", dir.c_str(), 1);
    }
    ~TempResources() {
        unsetenv("QUENBY_RESOURCES_DIR");
        std::filesystem::remove_all(dir);
    }
};
} // namespace

TEST(AppSettingsTest, FileThenEnvironmentThenFlags) {
    TempResources res;
    setenv("QUENBY_REQUEST_KEY", "k-from-env", 1);
    setenv("QUENBY_AD_SCRIPT", "no_fill", 1);
    // `ad_script` is given in all three places, as watch, no_fill and close_early, and the flag
    // wins. `--unknown=1` looks like a setting but names none that is known, so it is handed back
    // with the other arguments; the program name is not.
    const char* argv[] = {"quenby-glint", "--headless", "--ad_script=close_early", "--unknown=1", "--script", "-"};
    auto rest = AppSettings::Load(6, argv);
    // Removed before the values are asked for, so the checks below also show that Load took them
    // in and Get does not go back to the environment.
    unsetenv("QUENBY_REQUEST_KEY");
    unsetenv("QUENBY_AD_SCRIPT");

    EXPECT_EQ(AppSettings::Get("server_url"), "http://file.example/api");
    EXPECT_EQ(AppSettings::Get("request_key"), "k-from-env");
    EXPECT_EQ(AppSettings::Get("ad_script"), "close_early");
    EXPECT_EQ(AppSettings::GetInt("retries"), 3);
    EXPECT_EQ(AppSettings::Get("missing", "fallback"), "fallback");
    EXPECT_EQ(rest, (std::vector<std::string>{"--headless", "--unknown=1", "--script", "-"}));
}

TEST(AppSettingsTest, AFileNestedTooDeeplyIsNotRead) {
    TempResources res;
    // Every value that is not a text is kept as its JSON text, which would take writing it out.
    std::ofstream(res.dir / "app-settings.json", std::ios::trunc)
        << R"({"server_url":"http://file.example/api","deep":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const char* argv[] = {"quenby-glint"};
    AppSettings::Load(1, argv);
    // `server_url` stands ahead of the deep value and is well formed, yet it is missing too: the
    // file is refused as a whole.
    EXPECT_FALSE(AppSettings::Find("server_url").has_value());
    EXPECT_FALSE(AppSettings::Find("deep").has_value());
}

TEST(AppSettingsTest, ShippedFileHasTheSettingsTheGameNeeds) {
    const char* argv[] = {"quenby-glint"};
    // Without the variable, Load falls back to the resources that come with the program.
    unsetenv("QUENBY_RESOURCES_DIR");
    AppSettings::Load(1, argv);
    for (const char* name : {"server_url", "device_server_url", "request_key", "af_key", "data_dir", "install_referrer",
                             "conversion_data", "ad_script", "api_body_limit_bytes", "media_body_limit_bytes",
                             "media_timeout_seconds", "config_request_timeout_seconds",
                             "bind_request_timeout_seconds", "tile_face_timeout_seconds"}) {
        EXPECT_TRUE(AppSettings::Find(name).has_value()) << name;
    }
    EXPECT_EQ(AppSettings::Get("request_key").size(), 32u);
    EXPECT_EQ(AppSettings::Get("af_key").size(), 22u);
    // The numbers in the shipped file and the defaults in the code have to be changed together, or
    // these checks fail.
    EXPECT_EQ(AppSettings::ApiBodyLimitBytes(), AppSettings::kDefaultApiBodyLimitBytes);
    EXPECT_EQ(AppSettings::MediaBodyLimitBytes(), AppSettings::kDefaultMediaBodyLimitBytes);
    EXPECT_EQ(AppSettings::MediaTimeoutSeconds(), AppSettings::kDefaultMediaTimeoutSeconds);
    EXPECT_EQ(AppSettings::ConfigRequestTimeoutSeconds(), AppSettings::kDefaultConfigRequestTimeoutSeconds);
    EXPECT_EQ(AppSettings::BindRequestTimeoutSeconds(), AppSettings::kDefaultBindRequestTimeoutSeconds);
    EXPECT_EQ(AppSettings::TileFaceTimeoutSeconds(), AppSettings::kDefaultTileFaceTimeoutSeconds);
}

TEST(AppSettingsTest, TransferLimitsTakeAPositiveWholeNumberElseTheirDefault) {
    struct Case {
        const char* value;
        // "12kB" shows that a leading number is not enough, and 99999999999 is more than a 32-bit
        // integer can hold.
        bool taken;
    } cases[] = {{"2048", true}, {"0", false}, {"-5", false}, {"12kB", false}, {"", false}, {"99999999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // One text goes into all six settings, so each getter is held to the same rule, whether it
        // returns a size or seconds.
        AppSettings::SetForTests({{"api_body_limit_bytes", c.value},
                                  {"media_body_limit_bytes", c.value},
                                  {"media_timeout_seconds", c.value},
                                  {"config_request_timeout_seconds", c.value},
                                  {"bind_request_timeout_seconds", c.value},
                                  {"tile_face_timeout_seconds", c.value}});
        EXPECT_EQ(AppSettings::ApiBodyLimitBytes(), c.taken ? 2048u : AppSettings::kDefaultApiBodyLimitBytes);
        EXPECT_EQ(AppSettings::MediaBodyLimitBytes(), c.taken ? 2048u : AppSettings::kDefaultMediaBodyLimitBytes);
        EXPECT_EQ(AppSettings::MediaTimeoutSeconds(), c.taken ? 2048 : AppSettings::kDefaultMediaTimeoutSeconds);
        EXPECT_EQ(AppSettings::ConfigRequestTimeoutSeconds(), c.taken ? 2048 : AppSettings::kDefaultConfigRequestTimeoutSeconds);
        EXPECT_EQ(AppSettings::BindRequestTimeoutSeconds(), c.taken ? 2048 : AppSettings::kDefaultBindRequestTimeoutSeconds);
        EXPECT_EQ(AppSettings::TileFaceTimeoutSeconds(), c.taken ? 2048 : AppSettings::kDefaultTileFaceTimeoutSeconds);
    }
    AppSettings::SetForTests({});
}

TEST(ReachabilityTest, SettingThenSwitch) {
    AppSettings::SetForTests({{"reachability", "carrier"}});
    // Drops any switch left by an earlier test, so that the setting decides. SetOnline(false) then
    // overrides the setting until the next Reset.
    Reachability::Reset();
    EXPECT_EQ(Reachability::Current(), NetworkReachability::ReachableViaCarrierDataNetwork);
    Reachability::SetOnline(false);
    EXPECT_FALSE(Reachability::IsOnline());
    Reachability::Reset();
    // Cleared after the Reset, and still Current() answers with the default, so the setting is not
    // fixed at the time of Reset.
    AppSettings::SetForTests({});
    EXPECT_EQ(Reachability::Current(), NetworkReachability::ReachableViaLocalAreaNetwork);
}
