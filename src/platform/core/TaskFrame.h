#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qg {

// The error of a task that was cancelled: its owner went, or the loop shut down.
class TaskCanceled : public std::runtime_error {
public:
    TaskCanceled() : std::runtime_error("task cancelled") {}
};

namespace detail {

// The untyped part of a task's shared state (Task.h): its outcome, the continuations waiting
// for it and, for a task that is a coroutine, its frame. Touched only on the main loop.
//
// Whatever resumes a task's frame later (a completed task it awaits, a routine wait, a routine
// it awaits) goes through ResumeFrame, so a frame that was cancelled is never resumed: it is
// destroyed instead, with its locals, at once when it is suspended, or at its next suspension
// when it is running.
class TaskStateBase : public std::enable_shared_from_this<TaskStateBase> {
public:
    virtual ~TaskStateBase() = default;

    std::exception_ptr error;
    bool completed = false;
    bool canceled = false;
    std::vector<std::function<void()>> continuations;

    // The coroutine frame of the task, until its body ends or it is dropped.
    std::coroutine_handle<> self;
    // Above zero while the frame runs (it runs from its creation to its first suspension).
    int resuming = 0;
    bool initialRun = false;
    // Cancelled while running: dropped once it suspends.
    bool dropPending = false;

    void OnCompleted(std::function<void()> fn);
    // Runs the continuations once; later calls do nothing.
    void Complete();
};

// Ends a task without its result: it completes with TaskCanceled, and its frame (if any) is
// destroyed without resuming. With `runContinuations`, whoever waits for it hears of it (tasks
// that await it are cancelled in turn, routines that await it stop); during the loop's shutdown
// its waiters are dropped instead. Does nothing to a completed task.
void CancelTask(const std::shared_ptr<TaskStateBase>& state, bool runContinuations = true);

// Resumes `leaf` (the task's frame, or a routine it awaits) unless the task was cancelled.
void ResumeFrame(const std::weak_ptr<TaskStateBase>& state, std::coroutine_handle<> leaf);

// Every awaiter calls this as its last step when a task's frame (or a routine it awaits)
// suspends. True when the frame was dropped there: nothing of it may be touched afterwards.
bool Parked(TaskStateBase* state);

// The task a suspending coroutine belongs to, for task frames and routines awaited by them.
template <class P>
TaskStateBase* FrameLifeOf(std::coroutine_handle<P> h) {
    if constexpr (requires(P& p) { p.frameLife(); }) return h.promise().frameLife();
    else return nullptr;
}

} // namespace detail
} // namespace qg
