/*
 * Drives coroutines that wait for a frame, a time or a condition, and ends them by destroying
 * their frames. Awaiters register a Wait through AddWait; Step tests it with Ready in later frames
 * and hands it to Fire, which resumes the coroutine or calls the timer's callback. The entry in
 * live_ keeps a routine's state, and with it the frame, alive. Stop and completion both lead to
 * FinishIfOver, which drops that entry once the routine is no longer executing.
 */
#include "platform/core/Routine.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"

#include <algorithm>
#include <string>

namespace qg {
namespace {
// Slack for rounding when frame times are summed, so a wait does not slip to the next frame by a
// hair.
constexpr double kTimeEpsilon = 1e-7;

void LogEscaped(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error(std::string("routine failed: ") + e.what());
    } catch (...) {
        Log::Error("routine failed with an unknown error");
    }
}
} // namespace

RoutineState::~RoutineState() {
    // Destroying the outermost frame also destroys the Routine objects in it, and so the frames of
    // the routines it awaits.
    if (root_) root_.destroy();
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        // Emptying the source leaves one owner, so the frame is not destroyed twice.
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

void RoutineOwner::StopAll() {
    // Moved out first, because stopping destroys frames whose locals may start routines for this
    // same owner and change the list.
    auto routines = std::move(routines_);
    routines_.clear();
    for (auto& weak : routines) {
        if (auto s = weak.lock()) {
            if (Loop* loop = Loop::Current()) loop->Routines().Stop(s);
        }
    }
}

std::size_t RoutineOwner::RunningCount() const {
    return static_cast<std::size_t>(std::count_if(routines_.begin(), routines_.end(), [](const auto& w) {
        auto s = w.lock();
        return s && !s->Stopped() && !s->Done();
    }));
}

void RoutineHandle::Stop() {
    if (auto s = state_.lock()) {
        if (Loop* loop = Loop::Current()) loop->Routines().Stop(s);
    }
}

RoutineHandle& RoutineHandle::StopOn(const CancellationToken& token) {
    std::weak_ptr<RoutineState> weak = state_;
    // A routine that ended in its first run has nothing left to stop, so no callback is
    // registered.
    if (weak.expired()) return *this;
    token.OnCancel(weak, [weak] {
        if (auto s = weak.lock()) {
            if (Loop* loop = Loop::Current()) loop->Routines().Stop(s);
        }
    });
    return *this;
}

bool RoutineHandle::IsRunning() const {
    auto s = state_.lock();
    return s && !s->Stopped() && !s->Done();
}

RoutineScheduler::~RoutineScheduler() { Clear(); }

void RoutineScheduler::Clear() {
    // Frames are destroyed with their states; a routine being torn down must not resume. A
    // frame's locals may start or stop others as they go: go on until nothing is left.
    while (!waits_.empty() || !live_.empty()) {
        auto waits = std::move(waits_);
        waits_.clear();
        auto live = std::move(live_);
        live_.clear();
        // All are marked before one is destroyed, so a destructor that tries to resume or stop
        // another routine has no effect on it.
        for (auto& s : live) s->stopped_ = true;
        live.clear();
        waits.clear();
    }
}

RoutineHandle RoutineScheduler::Start(Routine routine, RoutineOwner* owner) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    auto state = std::make_shared<RoutineState>();
    // From here the state owns the frame, which Release took from `routine`.
    state->root_ = h;
    // Awaited routines copy this pointer, so a wait deep inside one is still registered under the
    // outermost routine.
    h.promise().routineState = state.get();
    live_.push_back(state);
    if (owner) {
        auto& list = owner->routines_;
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
        list.push_back(state);
    }
    // Runs up to the first wait, so the routine may be over before the handle is returned. It is
    // already in both lists, so code in this first run can stop it.
    Resume(state, h);
    return RoutineHandle(state);
}

// A routine may stop itself: it is then still executing, so this only sets the flag, and Resume
// releases the frame once control comes back.
void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
    if (!state || state->stopped_) return;
    state->stopped_ = true;
    FinishIfOver(state);
}

void RoutineScheduler::Resume(const std::weak_ptr<RoutineState>& weak, std::coroutine_handle<> leaf) {
    auto state = weak.lock();
    if (!state || state->stopped_ || state->done_) return;
    // A count rather than a flag, so a nested call for the same routine does not make the outer
    // one look finished.
    ++state->running_;
    leaf.resume();
    --state->running_;
    // `leaf` may be an awaited inner routine, so the end is judged by the root. An error left
    // there has no awaiting routine to go to and is logged.
    if (state->root_.done()) {
        state->done_ = true;
        auto root = Routine::Handle::from_address(state->root_.address());
        if (root.promise().error) LogEscaped(root.promise().error);
    }
    FinishIfOver(state);
}

void RoutineScheduler::FinishIfOver(const std::shared_ptr<RoutineState>& state) {
    if (state->running_ > 0) return;  // released once it suspends
    if (!state->stopped_ && !state->done_) return;
    auto it = std::find(live_.begin(), live_.end(), state);
    if (it != live_.end()) live_.erase(it);  // destroys the frame when nothing else holds the state
}

void RoutineScheduler::AddWait(RoutineState* owner, detail::TaskStateBase* task, WaitKind kind, double seconds,
                               std::function<bool()> predicate, std::coroutine_handle<> handle) {
    Wait w;
    // A routine takes precedence over a task when both are given.
    if (owner) {
        w.owner = owner->weak_from_this();
        w.owned = true;
    } else if (task) {
        w.task = task->weak_from_this();
        w.taskOwned = true;
    }
    w.kind = kind;
    w.frame = Time::frameCount;
    // Stored as an absolute time: a wait of 1.5 begun at 10 ends at 11.5. Waits for a frame or a
    // condition ignore it.
    w.until = (kind == WaitKind::Realtime ? Time::unscaledTime : Time::time) + seconds;
    w.predicate = std::move(predicate);
    w.handle = handle;
    waits_.push_back(std::move(w));
}

void RoutineScheduler::AddTimer(double seconds, bool realtime, std::function<void()> callback) {
    // A timer has no owner, so stopping a routine does not remove it; Clear does.
    Wait w;
    w.kind = realtime ? WaitKind::Realtime : WaitKind::Scaled;
    w.frame = Time::frameCount;
    w.until = (realtime ? Time::unscaledTime : Time::time) + seconds;
    w.callback = std::move(callback);
    waits_.push_back(std::move(w));
}

bool RoutineScheduler::Ready(const Wait& w) const {
    // Even a wait of zero seconds takes a frame: begun in frame 7, it is ready in frame 8 at the
    // earliest.
    if (w.frame >= Time::frameCount) return false;  // never in the frame it began waiting
    switch (w.kind) {
    case WaitKind::NextFrame: return true;
    case WaitKind::Scaled: return Time::time + kTimeEpsilon >= w.until;
    case WaitKind::Realtime: return Time::unscaledTime + kTimeEpsilon >= w.until;
    case WaitKind::Until: return !w.predicate || w.predicate();
    }
    return true;
}

void RoutineScheduler::Fire(Wait& w) {
    if (w.callback) {
        w.callback();
    } else if (w.owned) {
        Resume(w.owner, w.handle);
    } else if (w.taskOwned) {
        detail::ResumeFrame(w.task, w.handle);
    } else {
        w.handle.resume();
    }
}

void RoutineScheduler::Step() {
    std::vector<Wait> pending;
    // Coroutines resumed below add waits to the emptied member, so the list being walked never
    // changes.
    pending.swap(waits_);
    std::vector<Wait> kept;
    kept.reserve(pending.size());
    for (auto& w : pending) {
        if (w.owned) {
            auto s = w.owner.lock();
            // Tested just before firing, since an earlier wait in this step may have stopped the
            // routine and left the handle pointing to a destroyed frame.
            if (!s || s->stopped_ || s->done_) continue;
        } else if (w.taskOwned) {
            auto t = w.task.lock();
            if (!t || t->canceled) continue;  // its frame is gone: the wait goes with it
        }
        if (Ready(w)) {
            Fire(w);
        } else {
            kept.push_back(std::move(w));
        }
    }
    // Waits begun while stepping come after the older ones.
    for (auto& w : waits_) kept.push_back(std::move(w));
    waits_ = std::move(kept);
}

RoutineScheduler& Routines() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return loop->Routines();
}

RoutineHandle StartRoutine(Routine routine, RoutineOwner* owner) {
    return Routines().Start(std::move(routine), owner);
}

RoutineHandle StartRoutine(Routine routine, const CancellationToken& token) {
    if (token.IsCancelled()) return {};  // `routine` frees its frame as it goes
    // StopOn also covers a token that is cancelled while the routine makes its first run.
    return Routines().Start(std::move(routine), nullptr).StopOn(token);
}

} // namespace qg
