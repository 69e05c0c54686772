#pragma once
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Routine.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qg {

template <class T>
class Task;

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Shared state of a task: its outcome and the continuations waiting for it (TaskFrame.h). Touched
// only on the main loop; completion from another thread is posted there first.
template <class T>
struct TaskState : TaskStateBase {
    std::optional<Stored<T>> value;
};

void LogUnobserved(const std::exception_ptr& error);

// Runs `fn` on the main loop: at once when called there, else posted. Dropped without a loop.
template <class Fn>
void OnMainLoop(Fn&& fn) {
    if (Loop::IsMainThread()) fn();
    else Loop::Post(std::forward<Fn>(fn));
}

// Keeps the frames of the running tasks known to the loop, which drops them at shutdown.
void TrackTask(const std::shared_ptr<TaskStateBase>& state);

template <class T, class Derived>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    TaskPromiseBase() {
        state->self = std::coroutine_handle<Derived>::from_promise(static_cast<Derived&>(*this));
        state->initialRun = true;
        state->resuming = 1;
        TrackTask(state);
    }
    TaskStateBase* frameLife() const { return state.get(); }

    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        void await_suspend(std::coroutine_handle<Derived> h) noexcept {
            // The frame goes first, then the waiters run: nothing of it outlives its result.
            auto s = h.promise().state;
            s->self = {};
            h.destroy();
            s->Complete();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept {
        if (!state->completed) state->error = std::current_exception();
    }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T, TaskPromise<T>> {
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& v) {
        if (!this->state->completed) this->state->value.emplace(std::forward<U>(v));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void, TaskPromise<void>> {
    Task<void> get_return_object();
    void return_void() {
        if (!this->state->completed) this->state->value.emplace();
    }
};

} // namespace detail

// Awaitable work whose continuations always run on the main loop. A task starts at once when
// created and may be awaited any number of times, by coroutines (routines or other tasks) or
// through OnCompleted; every awaiter sees the same result or the same error. An error that
// nobody awaits is lost unless the task is started with Forget, which logs it.
//
// Lifetimes. A task can be tied to an owner with TieTo(token) (a behaviour's Lifetime(), or a
// CancellationSource held by whoever owns the work), or be ended with Cancel. A cancelled task
// ends without resuming its body: its frame is destroyed with its locals (at once while it
// waits, at its next await when it is running), and it completes with TaskCanceled. Who awaits
// a cancelled task ends the same way: a task that awaits it is cancelled in turn, a routine
// that awaits it stops; OnCompleted callbacks run and see the error. At shutdown the loop drops
// every task still waiting, without running anything of the game.
// A task whose work never finishes and that nobody cancels keeps its awaiters suspended until
// the loop ends: work handed out here must always end (transfers have time-outs, delays fire).
template <class T = void>
class Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using State = detail::TaskState<T>;

    Task() = default;
    explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}

    bool Valid() const { return static_cast<bool>(state_); }
    bool IsCompleted() const { return state_ && state_->completed; }
    // Ended with an error; a cancelled task has one too (TaskCanceled).
    bool IsFaulted() const { return IsCompleted() && state_->error; }
    bool IsCanceled() const { return state_ && state_->canceled; }
    std::exception_ptr Error() const { return state_ ? state_->error : nullptr; }

    // The result of a completed task; rethrows its error.
    decltype(auto) Result() const {
        if (!IsCompleted()) throw std::logic_error("task has not completed");
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state_->value);
    }

    // Runs `fn` on the main loop once the task has completed (at once if it has).
    void OnCompleted(std::function<void()> fn) const { state_->OnCompleted(std::move(fn)); }

    // Lets the task run without anyone waiting; an error it ends with is logged (a
    // cancellation is not an error).
    void Forget() const {
        auto s = state_;
        if (!s) return;
        s->OnCompleted([s] {
            if (s->error && !s->canceled) detail::LogUnobserved(s->error);
        });
    }

    // Ends the task when `token` is cancelled (at once if it is already); see above.
    Task TieTo(const CancellationToken& token) const {
        if (!state_ || state_->completed) return *this;
        std::weak_ptr<State> weak = state_;
        token.OnCancel(weak, [weak] {
            if (auto s = weak.lock()) detail::CancelTask(s);
        });
        return *this;
    }
    // Ends the task now, without its result; nothing if it has completed.
    void Cancel() const { detail::CancelTask(state_); }

    struct Awaiter {
        std::shared_ptr<State> state;
        // A cancelled task ends its awaiter too: it suspends, and is stopped rather than resumed.
        bool await_ready() const noexcept { return state->completed && !state->canceled; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            State* awaited = state.get();  // the continuation runs from its Complete: it is alive then
            RoutineState* routine = nullptr;
            if constexpr (requires(P& p) { p.routineState; }) routine = h.promise().routineState;
            detail::TaskStateBase* task = detail::FrameLifeOf(h);
            if (routine) {
                // A routine resumes only if it has not been stopped meanwhile; it stops when
                // the task it awaits is cancelled.
                std::weak_ptr<RoutineState> owner = routine->weak_from_this();
                state->OnCompleted([owner, awaited, h] {
                    Loop* loop = Loop::Current();
                    if (!loop) return;
                    if (!awaited->canceled) loop->Routines().Resume(owner, h);
                    else if (auto s = owner.lock()) loop->Routines().Stop(s);
                });
            } else if (task) {
                std::weak_ptr<detail::TaskStateBase> life = task->weak_from_this();
                state->OnCompleted([life, awaited, h] {
                    if (!awaited->canceled) detail::ResumeFrame(life, h);
                    else if (auto s = life.lock()) detail::CancelTask(s);
                });
                detail::Parked(task);
            } else {
                state->OnCompleted([h] { h.resume(); });
            }
        }
        decltype(auto) await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) return T(*state->value);
        }
    };
    Awaiter operator co_await() const {
        if (!state_) throw std::logic_error("awaiting an empty task");
        return Awaiter{state_};
    }

    static Task FromResult(detail::Stored<T> v = {}) {
        auto s = std::make_shared<State>();
        s->value.emplace(std::move(v));
        s->completed = true;
        return Task(s);
    }
    // A task that has ended cancelled.
    static Task Canceled() {
        auto s = std::make_shared<State>();
        detail::CancelTask(s, false);
        return Task(s);
    }
    static Task FromException(std::exception_ptr e) {
        auto s = std::make_shared<State>();
        s->error = std::move(e);
        s->completed = true;
        return Task(s);
    }

private:
    std::shared_ptr<State> state_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() { return Task<T>(this->state); }
inline Task<void> TaskPromise<void>::get_return_object() { return Task<void>(this->state); }
} // namespace detail

// The producer side of a task. Setting may happen on any thread: the completion is carried
// out on the main loop. Only the first outcome counts.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()), set_(std::make_shared<std::atomic<bool>>(false)) {}
    Task<T> GetTask() const { return Task<T>(state_); }

    template <class... U>
    bool SetResult(U&&... v) {
        if (set_->exchange(true)) return false;
        auto s = state_;
        detail::Stored<T> value(std::forward<U>(v)...);
        detail::OnMainLoop([s, value = std::move(value)]() mutable {
            if (s->completed) return;  // cancelled meanwhile
            s->value.emplace(std::move(value));
            s->Complete();
        });
        return true;
    }
    bool SetException(std::exception_ptr e) {
        if (set_->exchange(true)) return false;
        auto s = state_;
        detail::OnMainLoop([s, e] {
            if (s->completed) return;
            s->error = e;
            s->Complete();
        });
        return true;
    }
    // Ends the task cancelled (see Task): its awaiters end without resuming.
    bool SetCanceled() {
        if (set_->exchange(true)) return false;
        auto s = state_;
        detail::OnMainLoop([s] { detail::CancelTask(s); });
        return true;
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
    std::shared_ptr<std::atomic<bool>> set_;
};

// Completes after `seconds` of unscaled loop time (the manual clock in tests).
Task<void> Delay(double seconds);

// Completes when every task has; fails with the first error (in list order) once all are done.
Task<void> WhenAll(std::vector<Task<void>> tasks);
template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
    co_return results;
}

// Runs `fn` on a worker thread (or on the single file-I/O thread) and completes with its
// result, or its exception, on the main loop.
template <class Fn, class R = std::invoke_result_t<Fn>>
Task<R> RunOn(WorkQueue& queue, Fn fn) {
    TaskCompletionSource<R> tcs;
    queue.Push([tcs, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                tcs.SetResult();
            } else {
                tcs.SetResult(fn());
            }
        } catch (...) {
            tcs.SetException(std::current_exception());
        }
    });
    return tcs.GetTask();
}
template <class Fn>
auto RunInBackground(Fn fn) {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return RunOn(loop->Workers(), std::move(fn));
}
template <class Fn>
auto RunOnFileIo(Fn fn) {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return RunOn(loop->FileIo(), std::move(fn));
}

// Requests for one key share one task while it runs: the second and later callers get the
// running task instead of starting the work again, and all see its result or its error.
// Once it completes the key is free again, so a later request after a failure starts afresh.
template <class K, class T>
class SharedTasks {
public:
    Task<T> GetOrStart(const K& key, const std::function<Task<T>()>& start) {
        if (auto it = running_->find(key); it != running_->end()) return it->second;
        Task<T> task = start();
        if (task.IsCompleted()) return task;
        running_->emplace(key, task);
        std::weak_ptr<std::map<K, Task<T>>> weak = running_;
        task.OnCompleted([weak, key] {
            if (auto map = weak.lock()) map->erase(key);
        });
        return task;
    }
    bool IsRunning(const K& key) const { return running_->count(key) > 0; }
    std::size_t RunningCount() const { return running_->size(); }

private:
    std::shared_ptr<std::map<K, Task<T>>> running_ = std::make_shared<std::map<K, Task<T>>>();
};

} // namespace qg
