/*
 * Turns a clock into positions for one node. Advance adds frame time to elapsed_; GoTo takes off
 * the delay, finds the loop and the position in it, lets ApplyAt show them, then runs onUpdate
 * and, on reaching the end, FireComplete. User code run on the way can kill the node or ask for
 * completion, so GoTo checks Halted before going on. Complete takes the same path by jumping to
 * the end, and Release cancels a completion task that is still pending.
 */
#include "platform/tween/TweenNode.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qg {
namespace {
// Frame times are summed in floating point: a position this close to a boundary counts as on it.
constexpr double kEpsilon = 1e-5;

// Clears a flag on leaving, also when a callback throws.
struct FlagScope {
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
};
} // namespace

void TweenNode::SetLink(std::weak_ptr<const void> life) {
    life_ = std::move(life);
    linked_ = true;
}

bool TweenNode::Active() const {
    for (const TweenNode* n = this; n; n = n->parent_)
        if (n->dead_) return false;
    return true;
}

std::int64_t TweenNode::EffectiveLoops() const {
    if (loops < 0) return duration_ > 0 ? -1 : 1;  // an endless loop of nothing plays once
    return std::max<std::int64_t>(loops, 1);
}

double TweenNode::FullDuration() const {
    std::int64_t n = EffectiveLoops();
    return n < 0 ? std::numeric_limits<double>::infinity() : duration_ * static_cast<double>(n);
}

float TweenNode::Eased(double u) const {
    float t = static_cast<float>(u);
    return easeHasParams ? EaseValue(ease, t, easeOvershoot, easePeriod) : EaseValue(ease, t);
}

// Walks up to the root, since a kill or a completion request on an outer sequence must stop the
// nodes under it too. An expired link marks its holder dead on the way.
bool TweenNode::Halted() {
    for (TweenNode* n = this; n; n = n->parent_) {
        if (n->dead_ || n->completeRequested_) return true;
        if (n->LinkExpired()) {
            n->dead_ = true;
            return true;
        }
    }
    return false;
}

void TweenNode::GoTo(double t, bool silent) {
    if (dead_) return;
    if (LinkExpired()) {
        dead_ = true;
        return;
    }
    double local = t - delay;
    if (local < -kEpsilon) {
        if (applied_ >= 0) Rewind();
        return;
    }
    if (!started_) {
        started_ = true;
        OnFirstStart();
        if (Halted()) return;
    }
    local = std::max(local, 0.0);
    const std::int64_t n = EffectiveLoops();
    const bool finite = n > 0;
    const double full = FullDuration();
    const bool atEnd = finite && local >= full - kEpsilon;
    if (atEnd) local = full;
    if (local == applied_) return;
    // Taken before applied_ changes, so completion fires on arrival at the end and not again while
    // the node stays there. A node rewound since then has a negative applied_ and can fire again.
    const bool wasAtEnd = finite && applied_ >= full - kEpsilon;

    std::int64_t loop = 0;
    double pos = 0;
    if (atEnd) {
        loop = n - 1;
        pos = duration_;
    } else if (duration_ > 0) {
        // With duration 0.5, local 1.2 gives loop 2 and pos 0.2. At local 0.999995 the epsilon
        // already tips it into loop 2, and the clamp lifts the slightly negative pos to 0.
        loop = static_cast<std::int64_t>(std::floor((local + kEpsilon) / duration_));
        pos = std::clamp(local - static_cast<double>(loop) * duration_, 0.0, duration_);
    }
    ApplyAt(loop, pos, silent);
    if (Halted()) return;
    applied_ = local;
    if (!silent && onUpdate) {
        onUpdate();
        if (Halted()) return;
    }
    if (atEnd && !wasAtEnd && !silent) FireComplete();
}

void TweenNode::FireComplete() {
    completed_ = true;
    if (!nested_) {
        dead_ = true;  // a top-level tween is over once complete
        // Moved out first, so whatever the callback captured is freed once it has run.
        auto fn = std::move(onComplete);
        onComplete = nullptr;
        if (fn) fn();
    } else if (onComplete) {
        onComplete();  // inside a looping sequence this may run once per loop
    }
    if (completion_) completion_->SetResult();
}

void TweenNode::Advance(double dt) {
    if (dead_ || paused) return;
    if (LinkExpired()) {
        dead_ = true;
        return;
    }
    elapsed_ += dt;
    {
        // The inner block clears stepping_ before the check below; otherwise Complete would only
        // defer itself again.
        FlagScope scope(stepping_);
        GoTo(elapsed_, false);
    }
    if (completeRequested_) {
        completeRequested_ = false;
        Complete();
    }
}

void TweenNode::Complete() {
    if (dead_) return;
    if (nested_) {
        Log::Warn("tween: a tween inside a sequence completes with its sequence; complete the sequence");
        return;
    }
    if (stepping_) {
        completeRequested_ = true;
        return;
    }
    if (EffectiveLoops() < 0) {
        double local = std::max(0.0, elapsed_ - delay);
        // Makes the loop count finite: duration 2 and local 5 give floor(2.5) + 1 = 3 loops, so it
        // ends at 6.
        loops = static_cast<std::int64_t>(std::floor((local + kEpsilon) / duration_)) + 1;
    }
    // A callback asking for completion during the jump makes Halted cut GoTo short, so the jump is
    // repeated until no new request comes in or the node is dead.
    do {
        completeRequested_ = false;
        elapsed_ = delay + FullDuration();
        FlagScope scope(stepping_);
        GoTo(elapsed_, false);
    } while (completeRequested_ && !dead_);
    dead_ = true;
}

Task<void> TweenNode::Completion() {
    if (completed_) return Task<void>::FromResult();
    if (released_) return Task<void>::Canceled();
    if (!completion_) completion_.emplace();
    return completion_->GetTask();
}

void TweenNode::Release() {
    dead_ = true;
    released_ = true;
    onComplete = nullptr;
    onUpdate = nullptr;
    life_.reset();
    // Over without completing (killed, or gone with its target): its awaiters end too.
    if (completion_ && !completed_) completion_->SetCanceled();
    completion_.reset();
}

} // namespace qg
