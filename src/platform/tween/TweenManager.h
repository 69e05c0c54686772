#pragma once
#include "platform/core/Loop.h"
#include "platform/tween/TweenNode.h"

#include <memory>
#include <vector>

namespace qg {

// Runs the top-level tweens and sequences of one loop (a loop service: Loop::Service creates it
// on first use and it goes with its loop). Steps them in the loop's Tweens phase, each by the
// frame's scaled or unscaled delta, in the order they were created; one created during the step
// (by a callback) first moves in the next frame's step. Dead ones are removed after the step,
// keeping the order of the others.
class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // The runner of the current loop, created on first use; null without a loop.
    static TweenManager* Current();
    // The runner of the current loop if it has one; never creates it.
    static TweenManager* Find();

    void Add(std::shared_ptr<TweenNode> node);
    // Kills (or completes) the top-level tweens whose id is `target`, and silences tweens with
    // that id inside sequences. Returns how many were hit.
    int Kill(const void* target, bool complete);
    int KillAll(bool complete);
    // Top-level tweens and sequences still alive.
    int ActiveCount() const;
    void Step();

private:
    void Compact();

    Loop* loop_ = nullptr;
    Loop::HookId hook_ = 0;
    std::vector<std::shared_ptr<TweenNode>> nodes_;
};

} // namespace qg
