#pragma once
#include "platform/sdk/CrashPushTask.h"
#include "platform/sdk/SdkRecorder.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace qg::sdk {

// The desktop stand-in for the crash-reporting and push-messaging service. It reports nothing
// anywhere: every call is recorded, and its answers come from scripts in the app settings:
//   crash_check         outcome of the start-up dependency check: "available" (default),
//                       "unavailable", "failed", "cancelled", or "never" (stays pending)
//   crash_check_delay   seconds until the check completes (default 0.5)
//   push_token_script   outcome of a push-token request: "token" (default; the token is
//                       "desktop-push-<installation id>"), "token:<text>" (that token),
//                       "empty", "fail", "cancel", or "never" (stays pending)
//   push_token_delay    seconds until a push-token request completes (default 0.5)
// Scripts are read at each request, so a test may change them in between.
class CrashPushService {
public:
    enum class DependencyStatus { Available, Unavailable };
    using DependencyTask = CrashPushTask<DependencyStatus>;
    using TokenTask = CrashPushTask<std::string>;
    // An event parameter: a text or a number.
    using Param = std::pair<std::string, std::variant<std::string, double>>;
    using Params = std::vector<Param>;

    CrashPushService();
    // Waits for the worker threads of completed checks (their callbacks end first).
    ~CrashPushService();
    CrashPushService(const CrashPushService&) = delete;
    CrashPushService& operator=(const CrashPushService&) = delete;

    // The service of the current main loop, made on first use from the main loop. From another
    // thread it gives the one already made. Throws std::logic_error when there is none.
    static CrashPushService& Current();

    // Starts the dependency check (main loop). The returned task and `onCompleted` learn the
    // outcome crash_check_delay seconds later; `onCompleted` runs on a worker thread, never on
    // the main loop, after the task has completed.
    DependencyTask CheckDependencies(std::function<void(const DependencyTask&)> onCompleted = {});
    // One event with named parameters, kept in order; callable from any thread.
    void LogEvent(std::string name, Params params = {});
    // Asks for the push token (main loop). The task completes push_token_delay seconds later on
    // the main loop, outside any call of the game; poll it.
    TokenTask RequestPushToken();
    // The id of this installation of the service, the same in every run.
    std::string InstallationId();

    // The record (thread-safe): calls named after the methods above; LogEvent's args are the
    // event name and its parameters as a JSON object text. Notices: DependencyCheckCompleted
    // and PushTokenCompleted, each with the outcome's script word.
    std::vector<SdkCall> Calls() const { return recorder_.Calls(); }
    void ClearCalls() { recorder_.Clear(); }
    SdkRecorder& Recorder() { return recorder_; }

    // For tests, at any moment: settles every push-token request still pending (script
    // "never") with the given script word, delaySeconds later on the main loop.
    void CompletePendingPushTokens(std::string outcome, double delaySeconds = 0);

private:
    void CompleteDependencyCheck(DependencyTask task, std::string outcome,
                                 std::function<void(const DependencyTask&)> onCompleted);
    bool CompleteToken(TokenTask task, const std::string& outcome);

    SdkRecorder recorder_;
    std::mutex idMutex_;
    std::string installationId_;
    std::vector<std::thread> workers_;
    std::vector<TokenTask> pendingTokens_;
};

} // namespace qg::sdk
