#pragma once
#include "platform/core/Cancellation.h"
#include "platform/core/TaskFrame.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qg {

class RoutineScheduler;

// Book-keeping of one running routine (the outermost coroutine and everything it awaits).
// Owned by the scheduler while the routine runs; everything else holds it weakly.
class RoutineState : public std::enable_shared_from_this<RoutineState> {
public:
    ~RoutineState();
    bool Stopped() const { return stopped_; }
    bool Done() const { return done_; }

private:
    friend class RoutineScheduler;
    friend class Routine;
    std::coroutine_handle<> root_;
    bool stopped_ = false;
    bool done_ = false;
    int running_ = 0;
};

// A frame routine: a coroutine driven by the main loop. Inside one:
//   co_await NextFrame{};              resumes in the next frame's routine step
//   co_await WaitSeconds{1.5};         scaled time (Time::timeScale applies)
//   co_await WaitSecondsRealtime{1.5}; unscaled time
//   co_await WaitUntil{[]{...}};       resumes once the predicate holds (checked every frame)
//                                      (a predicate that captures more than a reference or two:
//                                      name it first, `WaitUntil until{...}; co_await
//                                      std::move(until);` -- GCC 12 releases a WaitUntil
//                                      temporary of the co_await expression twice when a
//                                      stopped routine's frame is destroyed)
//   co_await OtherRoutine();           runs it to its end as part of this routine
//   co_await someTask;                 resumes when the task completes (Task.h); when the task
//                                      is cancelled, the routine stops instead
//   co_await tween.Completion();       the same: a tween killed without completing stops it
// Started with StartRoutine (or a behaviour's StartCoroutine), it runs at once up to its first
// wait. Stopping it destroys its frame: it never resumes. An exception that escapes reaches the
// routine that awaits it, or is logged when nothing does.
// Its owner ends it: a behaviour's routines stop when its object is deactivated or destroyed,
// StartRoutine(routine, token) stops it when the token is cancelled, and the loop destroys
// whatever still runs when it goes. So after an await the owner is still there: what is left to
// check is whether the work has been superseded (a newer request), not whether it is wanted.
// A lambda coroutine keeps its captures in the lambda object, not in its frame: never start
// one from a temporary lambda that captures; pass what it needs as parameters instead.
class Routine {
public:
    struct promise_type {
        RoutineState* routineState = nullptr;
        // Awaited by a task instead of a routine: the task whose life it shares.
        detail::TaskStateBase* taskLife = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        detail::TaskStateBase* frameLife() const { return routineState ? nullptr : taskLife; }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                if (auto c = h.promise().continuation) return c;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine from another routine runs it inline as part of the awaiting one.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            child.promise().continuation = parent;
            if constexpr (requires(P& p) { p.routineState; }) child.promise().routineState = parent.promise().routineState;
            // Inside a task the child shares the task's life: it runs as part of the task's frame.
            child.promise().taskLife = detail::FrameLifeOf(parent);
            return child;
        }
        void await_resume() const {
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{handle_}; }
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle_(h) {}
    Handle Release() { return std::exchange(handle_, {}); }
    Handle handle_;
};

// The routines started on behalf of one owner (a behaviour): stopping the owner stops them all.
class RoutineOwner {
public:
    RoutineOwner() = default;
    RoutineOwner(const RoutineOwner&) = delete;
    RoutineOwner& operator=(const RoutineOwner&) = delete;
    ~RoutineOwner() { StopAll(); }
    void StopAll();
    std::size_t RunningCount() const;

private:
    friend class RoutineScheduler;
    std::vector<std::weak_ptr<RoutineState>> routines_;
};

// A started routine, held weakly: Stop ends it, IsRunning tells whether it still runs.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
    void Stop();
    bool IsRunning() const;
    // Stops the routine when `token` is cancelled (at once if it is already).
    RoutineHandle& StopOn(const CancellationToken& token);

private:
    std::weak_ptr<RoutineState> state_;
};

struct NextFrame {};
struct WaitSeconds { double seconds = 0; };
struct WaitSecondsRealtime { double seconds = 0; };
struct WaitUntil { std::function<bool()> predicate; };

// Runs the routines' waits; one per loop. Use the free functions below from game code.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Routine routine, RoutineOwner* owner);
    void Stop(const std::shared_ptr<RoutineState>& state);
    // Resumes the coroutine `leaf` of a routine unless the routine has been stopped.
    void Resume(const std::weak_ptr<RoutineState>& state, std::coroutine_handle<> leaf);

    enum class WaitKind { NextFrame, Scaled, Realtime, Until };
    // Registers a wait of a routine (`owner`) or of a task (`task`), resumed only while it
    // still runs; with neither, the coroutine is resumed unconditionally.
    void AddWait(RoutineState* owner, detail::TaskStateBase* task, WaitKind kind, double seconds,
                 std::function<bool()> predicate, std::coroutine_handle<> handle);
    // A plain timer on unscaled or scaled time; the callback runs in the routine step.
    void AddTimer(double seconds, bool realtime, std::function<void()> callback);
    // Runs everything whose wait is over; the loop calls it once a frame.
    void Step();
    // Drops every wait and destroys every routine's frame without resuming it (at shutdown).
    void Clear();
    std::size_t RunningCount() const { return live_.size(); }
    std::size_t WaitCount() const { return waits_.size(); }

private:
    struct Wait {
        std::weak_ptr<RoutineState> owner;
        bool owned = false;
        std::weak_ptr<detail::TaskStateBase> task;
        bool taskOwned = false;
        WaitKind kind = WaitKind::NextFrame;
        double until = 0;
        std::int64_t frame = 0;
        std::function<bool()> predicate;
        std::coroutine_handle<> handle;
        std::function<void()> callback;
    };
    bool Ready(const Wait& w) const;
    void Fire(Wait& w);
    void FinishIfOver(const std::shared_ptr<RoutineState>& state);

    std::vector<std::shared_ptr<RoutineState>> live_;
    std::vector<Wait> waits_;
};

// The scheduler of the current loop.
RoutineScheduler& Routines();
RoutineHandle StartRoutine(Routine routine, RoutineOwner* owner = nullptr);
// Starts a routine that stops when `token` is cancelled; one whose token is cancelled already
// never starts (its frame is freed at once).
RoutineHandle StartRoutine(Routine routine, const CancellationToken& token);

namespace detail {
template <class P>
RoutineState* OwnerOf(std::coroutine_handle<P> h) {
    if constexpr (requires(P& p) { p.routineState; }) return h.promise().routineState;
    else return nullptr;
}
} // namespace detail

struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Routines().AddWait(detail::OwnerOf(h), detail::FrameLifeOf(h), RoutineScheduler::WaitKind::NextFrame, 0, {}, h);
        detail::Parked(detail::FrameLifeOf(h));
    }
    void await_resume() const noexcept {}
};
inline NextFrameAwaiter operator co_await(NextFrame) { return {}; }

struct SecondsAwaiter {
    double seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Routines().AddWait(detail::OwnerOf(h), detail::FrameLifeOf(h),
                           realtime ? RoutineScheduler::WaitKind::Realtime : RoutineScheduler::WaitKind::Scaled,
                           seconds, {}, h);
        detail::Parked(detail::FrameLifeOf(h));
    }
    void await_resume() const noexcept {}
};
inline SecondsAwaiter operator co_await(WaitSeconds w) { return {w.seconds, false}; }
inline SecondsAwaiter operator co_await(WaitSecondsRealtime w) { return {w.seconds, true}; }

struct UntilAwaiter {
    std::function<bool()> predicate;
    bool await_ready() const { return !predicate || predicate(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Routines().AddWait(detail::OwnerOf(h), detail::FrameLifeOf(h), RoutineScheduler::WaitKind::Until, 0,
                           std::move(predicate), h);
        detail::Parked(detail::FrameLifeOf(h));
    }
    void await_resume() const noexcept {}
};
inline UntilAwaiter operator co_await(WaitUntil w) { return {std::move(w.predicate)}; }

} // namespace qg
