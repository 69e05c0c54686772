#pragma once
#include "platform/core/Task.h"
#include "platform/tween/Ease.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qg {

// How a tween or sequence repeats: from the start each time, back and forth, or carrying on
// from where the last loop ended.
enum class LoopType { Restart, Yoyo, Incremental };

// One tween or sequence: its settings and its play state. Game code holds it through a
// TweenRef; the tween runner of the loop (or the sequence it was placed in) owns it.
//
// A node is played by position: GoTo(t) puts it where it is `t` seconds after it was placed
// (its delay included), so a frame that crosses the end of a loop carries the rest into the
// next one and nothing drifts. Everything here runs on the main loop.
class TweenNode {
public:
    TweenNode() = default;
    TweenNode(const TweenNode&) = delete;
    TweenNode& operator=(const TweenNode&) = delete;
    virtual ~TweenNode() = default;

    // Settings.
    Ease ease = kDefaultEase;
    float easeOvershoot = 0;
    float easePeriod = 0;
    bool easeHasParams = false;
    double delay = 0;
    std::int64_t loops = 1;  // negative: forever
    LoopType loopType = LoopType::Restart;
    bool unscaled = false;
    const void* id = nullptr;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;

    void SetLink(std::weak_ptr<const void> life);
    virtual void SetRelative(bool) {}

    // State.
    bool Dead() const { return dead_; }
    bool Completed() const { return completed_; }
    bool Started() const { return applied_ >= 0; }
    bool Nested() const { return parent_ != nullptr || nested_; }
    // Alive, and so is every sequence it sits in.
    bool Active() const;
    bool paused = false;

    // Length of one loop; of all loops (infinite when it loops forever).
    double LoopDuration() const { return duration_; }
    double FullDuration() const;
    // Seconds played since it started (its delay not counted), all loops included.
    double Played() const { return applied_ > 0 ? applied_ : 0; }

    // Top-level play, driven by the runner: `dt` seconds more.
    void Advance(double dt);
    // Jumps to the end: the end value, every callback on the way, then the completion. With
    // endless loops it ends with the loop it is in. Deferred to the end of the frame step when
    // called from the node's own callbacks.
    void Complete();
    // Ends without completion; it never touches its target again.
    void Kill() { dead_ = true; }

    // The task of its first completion, made on first request. Cancelled when the node ends
    // without completing (once it is released).
    Task<void> Completion();

    // Frees what the node holds (callbacks, accessors, children) once it is dead and no longer
    // played; handles may still hold the empty shell.
    virtual void Release();

    // For sequences: the node goes under `parent`, which plays it from now on.
    void PlaceUnder(TweenNode* parent) { parent_ = parent; nested_ = true; }
    void Detach() { parent_ = nullptr; }
    TweenNode* Parent() const { return parent_; }
    // Kills every node below this one (and this one) whose id is `target`; returns how many.
    virtual int SilenceNested(const void* target) { (void)target; return 0; }

    // Puts the node at `t` seconds after its placement. `silent` plays without callbacks (used
    // when a sequence rewinds or catches up).
    void GoTo(double t, bool silent);
    // Back to before its start, silently: a node that was applied shows its start value again.
    virtual void Rewind() = 0;

protected:
    // Called once, when the node first starts (after its delay).
    virtual void OnFirstStart() {}
    // Shows loop `loop` at `pos` seconds into it (0..LoopDuration()).
    virtual void ApplyAt(std::int64_t loop, double pos, bool silent) = 0;
    // Whether playing must stop at once: this node or a sequence above it was killed or lost its
    // target, or a completion was asked for during the play.
    bool Halted();
    // The eased progress `u` (0..1) with this node's ease settings.
    float Eased(double u) const;
    bool LinkExpired() const { return linked_ && life_.expired(); }

    double duration_ = 0;
    double applied_ = -1;  // local time last shown, delay excluded; negative: not shown since start or rewind
    bool started_ = false; // start values read (once in the node's life)
    bool dead_ = false;

private:
    void FireComplete();
    std::int64_t EffectiveLoops() const;

    std::weak_ptr<const void> life_;
    bool linked_ = false;
    TweenNode* parent_ = nullptr;
    bool nested_ = false;
    bool completed_ = false;
    bool stepping_ = false;
    bool completeRequested_ = false;
    bool released_ = false;
    double elapsed_ = 0;  // top-level clock, delay included
    std::optional<TaskCompletionSource<void>> completion_;
};

} // namespace qg
