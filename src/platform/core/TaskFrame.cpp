/*
 * Decides when a task's coroutine frame is resumed or destroyed, and runs its waiters once. While
 * the resuming count is above zero the frame is running, so CancelTask only sets dropPending.
 * Parked or ResumeFrame then destroys the frame when the count is back at zero.
 */
#include "platform/core/TaskFrame.h"

#include "platform/core/Loop.h"

#include <utility>

namespace qg::detail {
namespace {
void DestroyFrame(TaskStateBase& s) {
    s.dropPending = false;
    // self is cleared first, so code run by the locals' destructors finds no frame to destroy
    // again.
    if (auto frame = std::exchange(s.self, {})) frame.destroy();
}
} // namespace

void TaskStateBase::OnCompleted(std::function<void()> fn) {
    if (completed) fn();
    else continuations.push_back(std::move(fn));
}

void TaskStateBase::Complete() {
    if (completed) return;
    // Set before the callbacks run, so one added meanwhile runs at once instead of joining a list
    // already moved away.
    completed = true;
    auto list = std::move(continuations);
    continuations.clear();
    for (auto& fn : list) fn();
}

void CancelTask(const std::shared_ptr<TaskStateBase>& state, bool runContinuations) {
    if (!state || state->completed) return;
    auto keep = state;  // the frame holds the state too: it must outlive the frame's destruction
    keep->canceled = true;
    keep->error = std::make_exception_ptr(TaskCanceled());
    if (keep->self) {
        if (keep->resuming > 0) keep->dropPending = true;
        else DestroyFrame(*keep);
    }
    Loop* loop = Loop::Current();
    if (runContinuations && loop && !loop->ShuttingDown()) {
        keep->Complete();
    } else {
        keep->completed = true;
        auto dropped = std::move(keep->continuations);
        keep->continuations.clear();
    }
}

void ResumeFrame(const std::weak_ptr<TaskStateBase>& weak, std::coroutine_handle<> leaf) {
    auto s = weak.lock();
    if (!s || s->canceled || !s->self) return;
    ++s->resuming;
    leaf.resume();
    --s->resuming;
    if (s->dropPending && s->resuming == 0) DestroyFrame(*s);
}

bool Parked(TaskStateBase* state) {
    if (!state) return false;
    if (state->initialRun) {
        state->initialRun = false;
        // The initial run starts at 1 and drops to 0 here; during a later resume the count is
        // still 1, which leaves the drop to ResumeFrame.
        --state->resuming;
    }
    if (state->dropPending && state->resuming == 0) {
        auto keep = state->shared_from_this();
        DestroyFrame(*keep);
        return true;
    }
    return false;
}

} // namespace qg::detail
