/*
 * Drives the analytics SDK through a HeadlessHost whose loop time moves when a test advances it,
 * so readiness delays pass without real waiting. Tracked events are checked at two ends: the
 * recorder, which keeps calls and callbacks as text in order, and the JSON-lines log, which is
 * read back from disk. Readiness gates the device id and follows app settings, so those are set
 * before the SDK is asked for. The log test also needs a fixed wall clock and an SDK object of its
 * own, because destroying that object is part of what it checks.
 */
#include "platform/sdk/AnalyticsSdk.h"

#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

using namespace qg;
using namespace qg::sdk;
using ::testing::ElementsAre;

namespace {

// Reads the whole file anew on each call, so it can be polled while another thread appends. A last
// line without a newline still counts as a line.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::istringstream in(Files::ReadAllText(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns the keys in iteration order, so the ElementsAre checks also pin the written order.
// "time", "event", "properties" is not alphabetical, so a Json type that sorted its keys would
// fail them.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// A wall clock at a known instant for the tests that read the time stamps (made after the loop).
struct FixedWallClock {
    // The start is a UTC instant and the local offset is one hour. The log test expects
    // 10:58:42.123Z, not 11:58, which proves that stamps are written in UTC.
    FixedWallClock() {
        using namespace std::chrono;
        auto start = sys_days{year{2026} / 12 / 27} + hours{10} + minutes{58} + seconds{42} + milliseconds{123};
        Time::SetWallClock(std::make_shared<ManualWallClock>(time_point_cast<system_clock::duration>(start), 3600));
    }
    ~FixedWallClock() { Time::SetWallClock(nullptr); }
};

} // namespace

TEST(AnalyticsSdk, StartsItselfAndIsReadyAfterTheScriptedDelayWithAStableDeviceId) {
    HeadlessHost host;
    AnalyticsSdk& sdk = AnalyticsSdk::Current();
    EXPECT_TRUE(sdk.Started());
    EXPECT_FALSE(sdk.IsReady());
    EXPECT_EQ(sdk.GetDeviceId(), "");

    // What the game does at start-up, before the instance is ready.
    sdk.CalibrateTime("time.example");
    // The flags are recorded as names joined by "|", so the test sees which bits reached the SDK
    // and not a bare number.
    sdk.EnableAutoTrack(AnalyticsSdk::AppStart | AnalyticsSdk::AppEnd | AnalyticsSdk::AppCrash | AnalyticsSdk::AppInstall);
    sdk.Track("sdk_start", {{"sdk_version", "1.4.0"}});
    sdk.Flush();

    // 0.15 and then 0.1 brackets the default delay: not ready at 0.15, ready by 0.25. Asking with
    // the right app id does not help before that moment.
    host.loop().Advance(0.15);
    EXPECT_FALSE(sdk.IsReady("10001"));
    EXPECT_EQ(sdk.GetDeviceId(), "");
    host.loop().Advance(0.1);
    EXPECT_TRUE(sdk.IsReady());
    EXPECT_TRUE(sdk.IsReady("10001"));
    EXPECT_FALSE(sdk.IsReady("20002"));
    std::string deviceId = sdk.GetDeviceId();
    EXPECT_THAT(deviceId, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));

    sdk.Login("player-uuid");
    EXPECT_EQ(sdk.AccountId(), "player-uuid");
    sdk.Logout();
    EXPECT_EQ(sdk.AccountId(), "");
    // The "-> Ready(10001)" entry sits between Flush and Login, which shows that callbacks share
    // one ordered record with calls. Getters such as GetDeviceId and AccountId leave no entry.
    EXPECT_THAT(sdk.Recorder().Texts(),
                ElementsAre("Start()", "CalibrateTime(time.example)", "EnableAutoTrack(app_start|app_end|app_crash|app_install)",
                            R"(Track(sdk_start, {"sdk_version":"1.4.0"}))", "Flush()", "-> Ready(10001)",
                            "Login(player-uuid)", "Logout()"));

    // Another run of the same install: the same device id, once ready.
    AnalyticsSdk laterRun;
    // An object made directly has to be started by hand, unlike the one from Current(), which is
    // already started when the test gets it.
    laterRun.Start();
    EXPECT_EQ(laterRun.GetDeviceId(), "");
    host.loop().Advance(0.3);
    EXPECT_EQ(laterRun.GetDeviceId(), deviceId);
}

TEST(AnalyticsSdk, ReadinessFollowsItsSettings) {
    HeadlessHost host;
    // Both settings are in place before Current() is called, since the SDK it hands out has
    // already started.
    AppSettings::Set("analytics_ready_delay", "never");
    AppSettings::Set("analytics_app_id", "54321");
    AnalyticsSdk& sdk = AnalyticsSdk::Current();
    host.loop().Advance(10);
    EXPECT_FALSE(sdk.IsReady());
    EXPECT_EQ(sdk.GetDeviceId(), "");
    // Setting readiness by hand overrides the "never" script. The device id appears with it, and
    // the app id compared is the one from the settings.
    sdk.SetReady(true);
    EXPECT_TRUE(sdk.IsReady("54321"));
    EXPECT_FALSE(sdk.IsReady("10001"));
    EXPECT_NE(sdk.GetDeviceId(), "");
}

TEST(AnalyticsSdk, EveryEventIsOneWellFormedTypedLineAppendedInOrder) {
    HeadlessHost host;
    FixedWallClock clock;  // after the host: a new loop starts its time at zero
    auto path = Files::DataPath("analytics.jsonl");
    ASSERT_TRUE(Files::WriteAllText(path, "{\"earlier\":true}\n"));
    {
        AnalyticsSdk sdk;
        EXPECT_EQ(sdk.LogPath(), path);
        sdk.Track("page_show", {{"page_name", "In_Game_Loading"}, {"game_level", 12}, {"is_special", false}, {"game_type", 0}});
        // 0.1f widened to double would print as 0.10000000149011612, so the 0.1 expected below
        // needs the float's own shortest text. 3.0 has to stay a float in the log and not turn
        // into the integer 3.
        sdk.Track("ad_imp", {{"ad_type", "int"}, {"ecpm", 0.1f}, {"revenue", 0.000125}, {"Currency", "USD"}, {"n", 3.0}});
        // A raw newline would split the event over two lines, and the byte 0xFF is not valid
        // UTF-8. The check below compares just the start of the value, leaving open what stands in
        // for the bad byte.
        sdk.Track("odd \"name\"\n", {{"k\"ey", "line\nbreak \xff"}});
        sdk.Track("no_properties");
        sdk.Flush();
        // The flush hands the lines to the file thread; nothing is written on the main loop.
        ASSERT_TRUE(host.loop().PumpUntil([&] { return Lines(path).size() == 5; }, 5));
        // This event is never flushed, so the sixth line can come only from the destructor at the
        // end of this scope. The file must therefore be read after the scope closes.
        sdk.Track("unflushed", {{"a", true}});
    }  // the rest is written when the SDK goes

    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "{\"earlier\":true}") << "appended, not rewritten";
    EXPECT_EQ(lines[1], R"({"time":"2026-12-27T10:58:42.123Z","event":"page_show","properties":)"
                        R"({"page_name":"In_Game_Loading","game_level":12,"is_special":false,"game_type":0}})");

    std::vector<Json> events;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // With exceptions turned off, a bad line comes back as a discarded value, and the
        // assertion can then print the line itself.
        auto json = Json::parse(lines[i], nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << lines[i];
        EXPECT_THAT(Keys(json), ElementsAre("time", "event", "properties"));
        // The earlier line is skipped, so events[i] belongs to lines[i + 1].
        events.push_back(json);
    }
    EXPECT_EQ(events[1]["event"], "ad_imp");
    const Json& imp = events[1]["properties"];
    EXPECT_THAT(Keys(imp), ElementsAre("ad_type", "ecpm", "revenue", "Currency", "n"));
    EXPECT_TRUE(imp["ecpm"].is_number_float());
    EXPECT_EQ(imp["ecpm"].get<double>(), 0.1) << "a float is written by its shortest text";
    EXPECT_EQ(imp["revenue"].get<double>(), 0.000125);
    EXPECT_TRUE(imp["n"].is_number_float());
    EXPECT_TRUE(events[0]["properties"]["game_level"].is_number_integer());
    EXPECT_TRUE(events[0]["properties"]["is_special"].is_boolean());
    EXPECT_EQ(events[2]["event"], "odd \"name\"\n");
    EXPECT_TRUE(events[2]["properties"]["k\"ey"].get<std::string>().starts_with("line\nbreak "));
    EXPECT_TRUE(events[3]["properties"].is_object() && events[3]["properties"].empty());
    EXPECT_EQ(events[4]["event"], "unflushed");
}

TEST(AnalyticsSdk, TrackRecordsTheTypedPropertiesInOrder) {
    HeadlessHost host;
    AnalyticsSdk& sdk = AnalyticsSdk::Current();
    // Drops what start-up has already recorded, so that Calls() holds exactly the two tracks
    // below.
    sdk.ClearCalls();
    sdk.Track("tool_use", {{"tool_name", "undo"}, {"level", 7}});
    sdk.Track("config_game_request", {{"sim", true}, {"ratio", 1.5}});
    auto calls = sdk.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[0].args, ElementsAre("tool_use", R"({"tool_name":"undo","level":7})"));
    EXPECT_THAT(calls[1].args, ElementsAre("config_game_request", R"({"sim":true,"ratio":1.5})"));
}
