/*
 * Runs the game frame by frame and takes in work that other threads post. RunFrame is the core: it
 * updates the Time fields, then walks the phases, stepping the routines before the hooks of their
 * phase and running posted callbacks after the Events hooks. Run, Advance, RunFrames and PumpUntil
 * differ in where the frame length comes from and when they stop. The queue of posted callbacks is
 * shared between threads under postMutex_, while hooks, tasks and services have no lock and belong
 * to the loop's own thread.
 */
#include "platform/core/Loop.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qg {
namespace {
// Guards the slot below. Post takes this mutex first and postMutex_ second; code that needs both
// must keep that order or risk a deadlock.
std::mutex& CurrentMutex() {
    static std::mutex m;
    return m;
}
Loop*& CurrentSlot() {
    static Loop* current = nullptr;
    return current;
}
// RunFrame follows this array, so its order is the order of a frame.
constexpr FramePhase kPhases[] = {FramePhase::Events, FramePhase::Update, FramePhase::Routines,
                                  FramePhase::Tweens, FramePhase::Destroy, FramePhase::Render};
} // namespace

Loop::Loop() : thread_(std::this_thread::get_id()) {
    std::lock_guard lock(CurrentMutex());
    // A throwing constructor runs no destructor, so the slot still points to the first loop.
    if (CurrentSlot()) throw std::logic_error("a main loop exists already");
    CurrentSlot() = this;
    Time::ResetFrameTime();
}

Loop::~Loop() {
    // Nothing waiting is resumed into the game from here on: tasks still waiting are dropped
    // while the services they use still exist, and again after the services (whose teardown
    // may start more), the posted callbacks and the routines have gone.
    // Services going now (the HTTP client cancels its transfers) wake up code that must not
    // start anything new.
    quit_ = true;
    shuttingDown_ = true;
    DropTasks();
    // A service leaves the list before it is destroyed, so a lookup from its destructor cannot
    // return the dying object. A service created during this teardown is appended and destroyed by
    // the same loop.
    while (!services_.empty()) {
        auto last = std::move(services_.back().second);
        services_.pop_back();
        last.reset();
    }
    // Workers finish what they were given; what they post is dropped with the queue below.
    workers_.reset();
    fileIo_.reset();
    {
        std::lock_guard lock(postMutex_);
        posted_.clear();
    }
    routines_.Clear();
    DropTasks();
    hooks_.clear();
    betweenFramesHooks_.clear();
    // The slot is emptied last, so code run by the teardown above still finds the loop through
    // Current.
    std::lock_guard lock(CurrentMutex());
    CurrentSlot() = nullptr;
}

void Loop::TrackTask(std::weak_ptr<detail::TaskStateBase> task) {
    if (tasks_.size() >= pruneTasksAt_) {
        std::erase_if(tasks_, [](const auto& weak) {
            auto s = weak.lock();
            return !s || s->completed;
        });
        // Doubling keeps the scans rare: if 40 tasks survive, the next scan comes at 80 entries;
        // if 20 survive, the floor of 64 applies.
        pruneTasksAt_ = std::max<std::size_t>(64, tasks_.size() * 2);
    }
    tasks_.push_back(std::move(task));
}

std::size_t Loop::WaitingTaskCount() const {
    return static_cast<std::size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& weak) {
        auto s = weak.lock();
        return s && !s->completed;
    }));
}

void Loop::DropTasks() {
    // Dropping a frame destroys its locals, which may end more tasks: go on until none is left.
    while (!tasks_.empty()) {
        // The list is moved out because cancelling may track new tasks; they land in the emptied
        // member and the outer loop picks them up.
        auto list = std::move(tasks_);
        tasks_.clear();
        for (auto& weak : list)
            if (auto s = weak.lock()) detail::CancelTask(s, false);
    }
}

Loop* Loop::Current() {
    std::lock_guard lock(CurrentMutex());
    return CurrentSlot();
}

// CurrentMutex is held throughout, so the loop cannot disappear between the lookup and the push:
// its destructor needs the same mutex to clear the slot.
bool Loop::Post(std::function<void()> fn) {
    std::lock_guard lock(CurrentMutex());
    Loop* loop = CurrentSlot();
    if (!loop) return false;
    {
        std::lock_guard postLock(loop->postMutex_);
        loop->posted_.push_back(std::move(fn));
    }
    loop->postCv_.notify_all();
    return true;
}

bool Loop::IsMainThread() {
    Loop* loop = Current();
    return loop && loop->thread_ == std::this_thread::get_id();
}

Loop::HookId Loop::AddHook(FramePhase phase, std::function<void()> hook) {
    // Both kinds of hook draw on one counter, so RemoveHook needs no kind. Ids only grow and the
    // maps sort by id, which gives the order of adding.
    HookId id = nextHook_++;
    hooks_[phase].emplace(id, std::move(hook));
    return id;
}

Loop::HookId Loop::AddBetweenFramesHook(std::function<void()> hook) {
    HookId id = nextHook_++;
    betweenFramesHooks_.emplace(id, std::move(hook));
    return id;
}

void Loop::RemoveHook(HookId id) {
    for (auto& [phase, hooks] : hooks_) hooks.erase(id);
    betweenFramesHooks_.erase(id);
}

void Loop::RunHooks(std::map<HookId, std::function<void()>>& hooks) {
    // Copy the ids so that a hook may add or remove hooks.
    std::vector<HookId> ids;
    ids.reserve(hooks.size());
    for (auto& [id, fn] : hooks) ids.push_back(id);
    for (HookId id : ids) {
        // Looking the id up again skips a hook that an earlier one removed. A hook added meanwhile
        // first runs the next time.
        auto h = hooks.find(id);
        if (h != hooks.end()) {
            // The copy keeps the function alive if the hook removes itself while running.
            auto fn = h->second;
            fn();
        }
    }
}

void Loop::RunPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(postMutex_);
        // Callbacks run outside the lock, so they may call Post; what they post waits for the next
        // batch.
        batch.swap(posted_);
    }
    for (auto& fn : batch) {
        // A failure is logged per callback, so the rest of the batch still runs.
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("posted callback failed: ") + e.what());
        } catch (...) {
            Log::Error("posted callback failed");
        }
    }
}

void Loop::RunFrame(double unscaledSeconds) {
    Time::unscaledDeltaTime = static_cast<float>(unscaledSeconds);
    Time::deltaTime = static_cast<float>(unscaledSeconds * Time::timeScale);
    Time::unscaledTime += unscaledSeconds;
    Time::time += unscaledSeconds * Time::timeScale;
    // Raised before the phases, so waits begun during this frame carry its number and are not
    // ready until a later one.
    ++Time::frameCount;

    for (FramePhase phase : kPhases) {
        if (phase == FramePhase::Routines) routines_.Step();
        auto it = hooks_.find(phase);
        if (it != hooks_.end()) RunHooks(it->second);
        if (phase == FramePhase::Events) RunPosted();
    }
}

void Loop::Advance(double seconds) {
    carry_ += seconds;
    // The tolerance stops rounding from costing a frame. Advance(0.04) runs two frames and carries
    // about 0.0067; Advance(0.01) then completes a third.
    while (carry_ + 1e-9 >= kFrameSeconds) {
        carry_ -= kFrameSeconds;
        RunFrame(kFrameSeconds);
    }
    // The tolerance can leave a tiny negative remainder, which is dropped.
    if (carry_ < 0) carry_ = 0;
}

void Loop::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) RunFrame(kFrameSeconds);
}

void Loop::WaitForPosted(std::chrono::microseconds limit) {
    std::unique_lock lock(postMutex_);
    postCv_.wait_for(lock, limit, [this] { return !posted_.empty(); });
}

bool Loop::PumpUntil(const std::function<bool()>& done, double realSecondsLimit) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSecondsLimit);
    // The condition is tested before the deadline, so one that holds already gives true even with
    // a limit of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        WaitForPosted(std::chrono::milliseconds(2));
        RunFrame(kFrameSeconds);
    }
    return true;
}

void Loop::Run(double framesPerSecond) {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
    auto last = clock::now();
    auto next = last + period;
    while (!quit_) {
        auto now = clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // A long stall (a debugger, a suspended laptop) must not make time leap.
        RunFrame(std::min(dt, 1.0 / 3.0));
        WaitForFrame(next);
        // After an overrun the schedule restarts from now, so missed frames are not made up in a
        // burst. With a 16 ms period, a frame due at 16 that ends at 50 makes the next one due at
        // 50, not 32.
        next = std::max(next + period, clock::now());
    }
}

void Loop::WaitForFrame(std::chrono::steady_clock::time_point due, const std::function<bool()>& stop) {
    for (;;) {
        if (quit_ || (stop && stop())) return;
        {
            std::unique_lock lock(postMutex_);
            // False means the time is up with nothing posted. The lock ends with this block
            // because RunPosted takes the same mutex.
            if (!postCv_.wait_until(lock, due, [this] { return !posted_.empty(); })) return;
        }
        RunPosted();
        RunHooks(betweenFramesHooks_);
        // Checked after each batch, so a steady stream of posts cannot hold back the next frame.
        if (std::chrono::steady_clock::now() >= due) return;
    }
}

WorkQueue& Loop::Workers() {
    if (!workers_) workers_ = std::make_unique<WorkQueue>(4);
    return *workers_;
}

WorkQueue& Loop::FileIo() {
    if (!fileIo_) fileIo_ = std::make_unique<WorkQueue>(1);
    return *fileIo_;
}

} // namespace qg
