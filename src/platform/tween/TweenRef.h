#pragma once
#include "platform/core/Task.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenNode.h"

#include <functional>
#include <memory>

namespace qg {

// A handle on a tween or a sequence: copyable, shared, and safe to use after the tween is
// over (calls on a dead or empty handle do nothing). Settings chain:
//   Tweens::To(get, set, 10.0f, 0.5f).SetEase(Ease::OutBack).SetDelay(0.2f).OnComplete(fn);
// Timeline settings (delay, loops) are fixed once the tween sits in a sequence: set a tween
// up before placing it. Controls (Complete, Pause, Play) belong to the sequence then; Kill
// on a tween in a sequence only silences it.
class TweenRef {
public:
    TweenRef() = default;
    explicit TweenRef(std::shared_ptr<TweenNode> node) : node_(std::move(node)) {}

    // Refers to a tween (alive or not). An empty handle comes from a failed creation.
    bool Valid() const { return static_cast<bool>(node_); }

    // Default: OutQuad for tweens, Linear for sequences. The variants with parameters are for
    // Back (overshoot), Elastic (amplitude, period) and Flash (flashes, period); see EaseValue.
    TweenRef SetEase(Ease ease);
    TweenRef SetEase(Ease ease, float overshootOrAmplitude, float period = 0);
    // Seconds before it starts; its start value is read when the delay is over. Only before it
    // has started.
    TweenRef SetDelay(float seconds);
    // `count` plays in all (1: once; -1: forever). A Restart loop jumps back to the start value,
    // Yoyo plays the way back (the same ease, mirrored in time), Incremental carries on from the
    // end of the last loop. Sequences play Incremental like Restart.
    TweenRef SetLoops(int count, LoopType type = LoopType::Restart);
    // true: real time, unaffected by Time::timeScale. Only for top-level tweens: a tween in a
    // sequence follows its sequence's clock.
    TweenRef SetUpdate(bool unscaled);
    // The end value is an offset from the start value (worked out when the tween starts).
    TweenRef SetRelative(bool relative = true);
    // Ties the tween to a target's life: once `life` has expired, the tween dies without its
    // completion and never calls its setter again. `targetId` (if given) also becomes its id
    // for Tweens::Kill.
    TweenRef SetLink(std::weak_ptr<const void> life, const void* targetId = nullptr);
    // The id Tweens::Kill(id) looks for (usually the target object).
    TweenRef SetId(const void* targetId);
    // Runs once the tween has completed (for a tween inside a looping sequence: every time it
    // completes). Not run when it is killed or dies with its target.
    TweenRef OnComplete(std::function<void()> fn);
    // Runs after every change of the value.
    TweenRef OnUpdate(std::function<void()> fn);

    // Ends the tween: with `complete`, first jumps to the end (end value, OnComplete).
    void Kill(bool complete = false);
    // Jumps to the end: the end value, callbacks passed on the way, then OnComplete. A tween
    // that loops forever ends with the loop it is in.
    void Complete();
    void Pause();
    void Play();

    bool IsActive() const;
    bool IsPlaying() const;
    bool IsComplete() const;
    // Seconds played since it started (the delay not counted); with `includeLoops` false,
    // within the current loop.
    float Elapsed(bool includeLoops = true) const;
    // Length of one loop, or of all loops (infinite for endless loops).
    float Duration(bool includeLoops = true) const;
    const void* Id() const;

    // Completes when the tween completes (Kill(true) completes it). A tween that is killed
    // without completing, or dies with its target, ends it cancelled once the tween runner lets
    // it go (after the frame's tween step): whoever awaits it ends without resuming (a routine
    // stops, a task is cancelled). An empty handle gives a cancelled task.
    Task<void> Completion() const;

    const std::shared_ptr<TweenNode>& Node() const { return node_; }

protected:
    // The node, unless the handle is empty or the tween is over.
    TweenNode* Live() const;

    std::shared_ptr<TweenNode> node_;
};

} // namespace qg
