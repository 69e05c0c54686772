/*
 * Exercises a service with two kinds of asynchronous task and an event log. The dependency check
 * waits out its delay in loop time and then completes on a worker thread, so tests advance the
 * loop and afterwards pump until a flag set by the callback shows up. Push tokens complete in a
 * loop frame, so advancing is enough for them. Settings choose each outcome, and the recorder
 * keeps calls and completions in order, including calls made from several threads.
 */
#include "platform/sdk/CrashPushService.h"

#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace qg;
using namespace qg::sdk;
using ::testing::ElementsAre;
using Status = CrashPushTaskStatus;

namespace {

// What the game keeps of the check: two flags, the available one written first.
struct CheckFlags {
    // Stored last, with release order. The acquire load that sees it true also makes the other
    // fields visible, including the plain thread id.
    std::atomic<bool> checked{false};
    std::atomic<bool> available{false};
    // Starts as true so that the check fails unless the callback really ran and found itself off
    // the main thread.
    std::atomic<bool> onMainThread{true};
    std::thread::id thread;
};

} // namespace

TEST(CrashPushService, DependencyCheckCompletesOnAWorkerThreadAfterTheScriptedDelay) {
    HeadlessHost host;
    CheckFlags flags;
    CrashPushService& service = CrashPushService::Current();
    auto task = service.CheckDependencies([&](const CrashPushService::DependencyTask& done) {
        flags.onMainThread = Loop::IsMainThread();
        flags.thread = std::this_thread::get_id();
        // Success is tested before the result, because a faulted or cancelled task also reports
        // Available.
        if (done.IsCompletedSuccessfully() && done.Result() == CrashPushService::DependencyStatus::Available) {
            flags.available.store(true, std::memory_order_release);
            CrashPushService::Current().LogEvent("game_start");
        }
        flags.checked.store(true, std::memory_order_release);
    });
    EXPECT_FALSE(task.IsCompleted());

    host.loop().Advance(0.4);
    EXPECT_FALSE(flags.checked.load());
    EXPECT_FALSE(task.IsCompleted());
    // 0.4 and then 0.2 brackets the default delay. Passing it merely releases the worker, whose
    // callback runs in real time, hence the pumping on the next line.
    host.loop().Advance(0.2);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return flags.checked.load(std::memory_order_acquire); }, 5));

    EXPECT_FALSE(flags.onMainThread.load());
    EXPECT_NE(flags.thread, std::this_thread::get_id());
    EXPECT_TRUE(flags.available.load());
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    // The completion is recorded before the callback runs, so the event logged inside the callback
    // comes third.
    EXPECT_THAT(service.Recorder().Texts(),
                ElementsAre("CheckDependencies()", "-> DependencyCheckCompleted(available)", "LogEvent(game_start, {})"));
}

TEST(CrashPushService, DependencyCheckOutcomesFollowTheScript) {
    struct Case {
        std::string script;
        Status status;
        CrashPushService::DependencyStatus result;
    };
    // Result() gives Available for the failed and cancelled scripts too, so the status is what
    // tells those apart from a real success.
    const std::vector<Case> cases = {
        {"available", Status::Succeeded, CrashPushService::DependencyStatus::Available},
        {"unavailable", Status::Succeeded, CrashPushService::DependencyStatus::Unavailable},
        {"failed", Status::Faulted, CrashPushService::DependencyStatus::Available},
        {"cancelled", Status::Canceled, CrashPushService::DependencyStatus::Available},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        HeadlessHost host;
        AppSettings::Set("crash_check", c.script);
        AppSettings::Set("crash_check_delay", "0");
        // Atomic because the worker thread writes it while this thread polls it.
        std::atomic<bool> called{false};
        auto task = CrashPushService::Current().CheckDependencies([&](const auto&) { called = true; });
        EXPECT_FALSE(task.IsCompleted()) << "never inside the call";
        ASSERT_TRUE(host.loop().PumpUntil([&] { return called.load(); }, 5));
        EXPECT_EQ(task.GetStatus(), c.status);
        EXPECT_EQ(task.Result(), c.result);
        EXPECT_EQ(task.IsFaulted(), c.script == "failed");
        // The error text is present exactly when the task is faulted; a cancelled task has none.
        EXPECT_EQ(task.IsFaulted(), !task.Error().empty());
        EXPECT_EQ(task.IsCanceled(), c.script == "cancelled");
    }
}

TEST(CrashPushService, PushTokenOutcomesFollowTheScriptAndCompleteInALaterFrame) {
    struct Case {
        std::string script;
        Status status;
        std::string token;  // "<id>" stands for the service's installation id
    };
    // Text after "token:" becomes the token. The script "empty" succeeds with an empty token, so
    // success alone does not promise a usable one.
    const std::vector<Case> cases = {
        {"token", Status::Succeeded, "desktop-push-<id>"},
        {"token:abc123", Status::Succeeded, "abc123"},
        {"empty", Status::Succeeded, ""},
        {"fail", Status::Faulted, ""},
        {"cancel", Status::Canceled, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A new host per case also gives Current() an empty record, which the exact two-entry
        // comparison at the end of the loop relies on.
        HeadlessHost host;
        AppSettings::Set("push_token_script", c.script);
        CrashPushService& service = CrashPushService::Current();
        auto task = service.RequestPushToken();
        EXPECT_FALSE(task.IsCompleted());
        host.loop().Advance(0.4);
        EXPECT_FALSE(task.IsCompleted());
        host.loop().Advance(0.2);
        ASSERT_TRUE(task.IsCompleted());
        EXPECT_EQ(task.GetStatus(), c.status);
        // The default token is built from the installation id, which is generated, so the expected
        // text can be put together only once the service exists.
        std::string expected = c.token == "desktop-push-<id>" ? "desktop-push-" + service.InstallationId() : c.token;
        EXPECT_EQ(task.Result(), expected);
        EXPECT_THAT(service.Recorder().Texts(), ElementsAre("RequestPushToken()", "-> PushTokenCompleted(" + c.script + ")"));
    }
}

TEST(CrashPushService, ATokenThatNeverComesCanBeSettledByTheTest) {
    HeadlessHost host;
    AppSettings::Set("push_token_script", "never");
    CrashPushService& service = CrashPushService::Current();
    auto first = service.RequestPushToken();
    auto second = service.RequestPushToken();
    host.loop().Advance(30);
    EXPECT_FALSE(first.IsCompleted());

    // One call settles all waiting requests, using the same script syntax as the setting:
    // "token:late" gives "late". The tasks still complete in the next frame and not inside this
    // call.
    service.CompletePendingPushTokens("token:late");
    EXPECT_FALSE(first.IsCompleted());
    host.loop().RunFrames(1);
    EXPECT_EQ(first.Result(), "late");
    EXPECT_EQ(second.Result(), "late");
}

TEST(CrashPushService, InstallationIdAndTokenStayTheSameAcrossRuns) {
    HeadlessHost host;
    std::string id;
    {
        // The first object is destroyed before the later one is made, so the id has to come from
        // what was stored and not from memory.
        CrashPushService firstRun;
        id = firstRun.InstallationId();
    }
    CrashPushService laterRun;
    EXPECT_EQ(laterRun.InstallationId(), id);
    auto task = laterRun.RequestPushToken();
    host.loop().Advance(1);
    EXPECT_EQ(task.Result(), "desktop-push-" + id);
}

TEST(CrashPushService, EventsFromManyThreadsAreAllRecordedWithOrderedParameters) {
    HeadlessHost host;
    CrashPushService& service = CrashPushService::Current();
    service.LogEvent("ad_imp", {{"ad_type", "int"}, {"ecpm", 1.5}, {"revenue", 0.0015}, {"NetworkFirmId", "net"},
                                {"PlacementId", "p1"}, {"Currency", "USD"}});
    EXPECT_THAT(service.Calls().at(0).args,
                ElementsAre("ad_imp", R"({"ad_type":"int","ecpm":1.5,"revenue":0.0015,"NetworkFirmId":"net",)"
                                      R"("PlacementId":"p1","Currency":"USD"})"));

    std::vector<std::thread> threads;
    // Four threads log 200 events each, and with the one above that makes the 801 counted below. A
    // lost update in the recorder would lower the number.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&service, t] {
            for (int i = 0; i < 200; ++i) service.LogEvent("ad_impression", {{"thread", double(t)}, {"i", double(i)}});
        });
    // All threads must finish before the count is read, and before the service they hold by
    // reference can go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(service.Recorder().Count("LogEvent"), 801u);
}
