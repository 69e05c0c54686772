#pragma once
#include "platform/core/Routine.h"
#include "platform/core/WorkQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

namespace qg {

// The steps of a frame, in the order they run.
enum class FramePhase {
    Events,   // platform events (the UI's input is queued), then callbacks handed to Post, in order
    Update,   // behaviours: Start of the newly active, then the UI's input, then Update
    Routines, // routine waits and timers
    Tweens,   // tweens advance and complete
    Destroy,  // deferred destruction
    Render,   // drawing, unless headless
};

// The one main loop of the game. Everything runs on the thread that created it; other threads
// may only hand work to it through Post. The clock comes from outside: Run uses the real
// clock, tests step a manual clock with Advance (fixed frames of 1/60 s).
class Loop {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    Loop();
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The loop of this process, or null when none exists.
    static Loop* Current();
    // Thread-safe: runs `fn` on the main loop in the next events step. Returns false (and
    // drops `fn`) when no loop exists.
    static bool Post(std::function<void()> fn);
    // True on the thread that runs the current loop.
    static bool IsMainThread();

    using HookId = std::uint64_t;
    // Subsystems plug into the frame here; hooks of one phase run in the order added.
    HookId AddHook(FramePhase phase, std::function<void()> hook);
    // Runs while the real clock waits for the next frame, after the posted callbacks, each time
    // work is posted (completions that the frame would otherwise hand over in a later step).
    HookId AddBetweenFramesHook(std::function<void()> hook);
    // Removes a hook of either kind.
    void RemoveHook(HookId id);

    // One frame that lasted `unscaledSeconds`.
    void RunFrame(double unscaledSeconds);
    // Manual clock: steps whole frames of kFrameSeconds until `seconds` have passed; a
    // remainder smaller than a frame is carried to the next call.
    void Advance(double seconds);
    void RunFrames(int frames);
    // Manual clock for work that finishes in real time (sockets, worker threads): steps frames
    // until `done` holds, waiting up to 2 ms of real time for posted work between frames.
    // Gives up after `realSecondsLimit` of real time and returns false.
    bool PumpUntil(const std::function<bool()>& done, double realSecondsLimit = 10.0);
    // Real clock: runs frames until Quit, pacing them to `framesPerSecond`. Between two frames
    // it does not sleep blindly: see WaitForFrame.
    void Run(double framesPerSecond = 60.0);
    // Real clock, between two frames: until `due`, runs posted callbacks and then the
    // between-frames hooks as soon as work is posted, so that a chain of waits (a transfer, then
    // a file write, then the next transfer...) moves on without waiting one frame per step.
    // Returns at `due`, or as soon as Quit has been called or `stop` (when given) holds.
    void WaitForFrame(std::chrono::steady_clock::time_point due, const std::function<bool()>& stop = {});
    void Quit() { quit_ = true; }
    // From Quit on, and while the loop is being destroyed: no frame will run again, so work
    // started now would never finish (its completions are dropped with the loop).
    bool Quitting() const { return quit_; }
    // True while the loop is being destroyed: nothing is resumed into the game any more.
    bool ShuttingDown() const { return shuttingDown_; }

    // The tasks of this loop that may still be waiting (Task.h keeps them here): those still
    // waiting when the loop goes are dropped, their frames destroyed without resuming.
    void TrackTask(std::weak_ptr<detail::TaskStateBase> task);
    std::size_t WaitingTaskCount() const;

    RoutineScheduler& Routines() { return routines_; }

    // Services that live exactly as long as this loop (the scene, the tween runner, the HTTP
    // client...): created on first use, destroyed first when the loop goes, newest first.
    template <class T>
    T& Service() {
        std::type_index key(typeid(T));
        for (auto& [type, ptr] : services_)
            if (type == key) return *static_cast<T*>(ptr.get());
        auto owned = std::make_shared<T>();
        T& ref = *owned;
        services_.emplace_back(key, std::move(owned));
        return ref;
    }
    template <class T>
    T* FindService() {
        std::type_index key(typeid(T));
        for (auto& [type, ptr] : services_)
            if (type == key) return static_cast<T*>(ptr.get());
        return nullptr;
    }
    // Background work (decoding and the like) and the single file-I/O thread, whose jobs run
    // strictly in the order queued. Both finish their queued jobs when the loop is destroyed.
    WorkQueue& Workers();
    WorkQueue& FileIo();

private:
    void RunPosted();
    static void RunHooks(std::map<HookId, std::function<void()>>& hooks);
    void WaitForPosted(std::chrono::microseconds limit);
    void DropTasks();

    std::thread::id thread_;
    std::mutex postMutex_;
    std::condition_variable postCv_;
    std::deque<std::function<void()>> posted_;
    std::map<FramePhase, std::map<HookId, std::function<void()>>> hooks_;
    std::map<HookId, std::function<void()>> betweenFramesHooks_;
    HookId nextHook_ = 1;
    RoutineScheduler routines_;
    double carry_ = 0;
    bool quit_ = false;
    bool shuttingDown_ = false;
    std::vector<std::weak_ptr<detail::TaskStateBase>> tasks_;
    std::size_t pruneTasksAt_ = 64;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> services_;
    std::unique_ptr<WorkQueue> workers_;
    std::unique_ptr<WorkQueue> fileIo_;
};

} // namespace qg
