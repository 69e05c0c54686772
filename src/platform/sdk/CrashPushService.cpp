/*
 * Answers the game's crash-service and push-token requests from scripts in the app settings, and
 * records the calls and their outcomes. A request reads its outcome word and delay, and returns a
 * task at once; a recorder timer settles that task later through a shared copy. The dependency
 * check is settled on a worker thread held in workers_, push tokens on the main loop. Token
 * requests that are not scheduled wait in pendingTokens_ until CompletePendingPushTokens takes
 * them up.
 */
#include "platform/sdk/CrashPushService.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Json.h"

#include <atomic>
#include <stdexcept>

namespace qg::sdk {
namespace {

constexpr double kDefaultCheckDelay = 0.5;
constexpr double kDefaultTokenDelay = 0.5;

// The service that Current() hands out, also to worker threads.
std::atomic<CrashPushService*> gCurrent{nullptr};

// A repeated key keeps its last value, as each pair assigns to the same object member.
std::string ParamsJson(const CrashPushService::Params& params) {
    Json object = Json::object();
    for (const auto& [key, value] : params) {
        if (const auto* text = std::get_if<std::string>(&value)) object[key] = *text;
        else object[key] = std::get<double>(value);
    }
    // The replace handler substitutes invalid UTF-8 in names or texts; the default strict handler
    // would throw here.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool KnownCheckOutcome(const std::string& word) {
    return word == "available" || word == "unavailable" || word == "failed" || word == "cancelled" || word == "never";
}

bool KnownTokenOutcome(const std::string& word) {
    return word == "token" || word.starts_with("token:") || word == "empty" || word == "fail" || word == "cancel" ||
           word == "never";
}

} // namespace

CrashPushService::CrashPushService() {
    CrashPushService* none = nullptr;
    // The exchange succeeds only while gCurrent is null, so a second instance made beside the
    // first does not displace it.
    gCurrent.compare_exchange_strong(none, this);
}

CrashPushService::~CrashPushService() {
    // Joining comes before the members are destroyed, because the workers still use recorder_. A
    // callback that blocks holds up the destructor.
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    CrashPushService* self = this;
    // Clears the pointer only if it names this instance. Coming after the joins, it leaves
    // Current() usable for callbacks that are still finishing.
    gCurrent.compare_exchange_strong(self, nullptr);
}

CrashPushService& CrashPushService::Current() {
    // This load needs no loop, which is how worker threads reach the service; creation below is
    // limited to the main thread.
    if (CrashPushService* current = gCurrent.load()) return *current;
    Loop* loop = Loop::Current();
    if (!loop || !Loop::IsMainThread()) throw std::logic_error("no crash and push service on this thread");
    return loop->Service<CrashPushService>();
}

CrashPushService::DependencyTask
CrashPushService::CheckDependencies(std::function<void(const DependencyTask&)> onCompleted) {
    recorder_.Record("CheckDependencies");
    DependencyTask task;
    std::string outcome = AppSettings::Get("crash_check", "available");
    if (!KnownCheckOutcome(outcome)) {
        Log::Warn("crash service: unknown crash_check script, the check succeeds");
        outcome = "available";
    }
    auto delay = SdkRecorder::ScriptSeconds("crash_check_delay", kDefaultCheckDelay);
    // Here onCompleted is dropped as well, and the caller's copies are all that is left of the
    // task.
    if (outcome == "never" || !delay) return task;
    // The delay runs on the loop's clock; the completion then happens on a thread of its own.
    recorder_.After(*delay, [this, task, outcome, onCompleted = std::move(onCompleted)]() mutable {
        // workers_ needs no lock: it grows on the main loop and is read again only in the
        // destructor.
        workers_.emplace_back([this, task, outcome = std::move(outcome), onCompleted = std::move(onCompleted)]() mutable {
            CompleteDependencyCheck(task, std::move(outcome), std::move(onCompleted));
        });
    });
    return task;
}

void CrashPushService::CompleteDependencyCheck(DependencyTask task, std::string outcome,
                                               std::function<void(const DependencyTask&)> onCompleted) {
    // The last branch means "cancelled": "never" has already returned, and unknown words were
    // replaced by "available".
    if (outcome == "available") task.SetResult(DependencyStatus::Available);
    else if (outcome == "unavailable") task.SetResult(DependencyStatus::Unavailable);
    else if (outcome == "failed") task.SetFaulted("the dependency check failed");
    else task.SetCanceled();
    recorder_.RecordNotice("DependencyCheckCompleted", {outcome});
    // Runs last, so the callback finds the task settled and the notice recorded.
    if (onCompleted) onCompleted(task);
}

void CrashPushService::LogEvent(std::string name, Params params) {
    recorder_.Record("LogEvent", {std::move(name), ParamsJson(params)});
}

CrashPushService::TokenTask CrashPushService::RequestPushToken() {
    recorder_.Record("RequestPushToken");
    TokenTask task;
    std::string outcome = AppSettings::Get("push_token_script", "token");
    if (!KnownTokenOutcome(outcome)) {
        Log::Warn("crash service: unknown push_token_script, a token is delivered");
        outcome = "token";
    }
    auto delay = SdkRecorder::ScriptSeconds("push_token_delay", kDefaultTokenDelay);
    if (outcome == "never" || !delay) {
        // The stored copy shares its state with the returned one, so settling it later reaches the
        // caller.
        pendingTokens_.push_back(task);
        return task;
    }
    recorder_.After(*delay, [this, task, outcome] { CompleteToken(task, outcome); });
    return task;
}

void CrashPushService::CompletePendingPushTokens(std::string outcome, double delaySeconds) {
    recorder_.After(delaySeconds, [this, outcome = std::move(outcome)] {
        // The list is emptied first, so the loop can put unsettled tasks back without changing
        // what it walks over.
        auto pending = std::move(pendingTokens_);
        pendingTokens_.clear();
        for (auto& task : pending)
            if (!CompleteToken(task, outcome) && !task.IsCompleted()) pendingTokens_.push_back(task);
    });
}

// Returns whether this call settled the task; one settled earlier gives false and no second
// notice. "token:abc" yields "abc", as substr(6) skips the prefix.
bool CrashPushService::CompleteToken(TokenTask task, const std::string& outcome) {
    bool settled = false;
    if (outcome == "token") settled = task.SetResult("desktop-push-" + InstallationId());
    else if (outcome.starts_with("token:")) settled = task.SetResult(outcome.substr(6));
    else if (outcome == "empty") settled = task.SetResult(std::string());
    else if (outcome == "fail") settled = task.SetFaulted("the push token could not be obtained");
    else if (outcome == "cancel") settled = task.SetCanceled();
    else Log::Warn("crash service: unknown push-token outcome, the request stays pending");
    if (settled) recorder_.RecordNotice("PushTokenCompleted", {outcome});
    return settled;
}

std::string CrashPushService::InstallationId() {
    // Held across the lookup, so threads asking at the same time get one id.
    std::lock_guard lock(idMutex_);
    if (installationId_.empty()) installationId_ = SdkRecorder::PersistentId("push_installation_id");
    return installationId_;
}

} // namespace qg::sdk
