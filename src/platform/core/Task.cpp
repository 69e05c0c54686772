/*
 * Offers timers and groups of tasks as awaitable tasks, and registers coroutine states with the
 * current loop, if any.
 */
#include "platform/core/Task.h"

namespace qg {

void detail::LogUnobserved(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error(std::string("task failed: ") + e.what());
    } catch (...) {
        Log::Error("task failed with an unknown error");
    }
}

void detail::TrackTask(const std::shared_ptr<TaskStateBase>& state) {
    if (Loop* loop = Loop::Current()) loop->TrackTask(state);
}

Task<void> Delay(double seconds) {
    Loop* loop = Loop::Current();
    if (!loop) return Task<void>::FromException(std::make_exception_ptr(std::logic_error("no main loop")));
    TaskCompletionSource<void> tcs;
    // The lambda's copy shares its state with the returned task, so tcs itself may go out of
    // scope.
    loop->Routines().AddTimer(seconds, true, [tcs]() mutable { tcs.SetResult(); });
    return tcs.GetTask();
}

Task<void> WhenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            // Awaiting in turn only collects outcomes, as tasks start when created; a cancelled
            // one skips the catch and cancels this task too.
            co_await t;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

} // namespace qg
