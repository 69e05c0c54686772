/*
 * Puts a null and liveness check between game code and a tween node. Settings and controls go
 * through Live, so they have no effect on an empty or finished handle, and settings return a copy
 * sharing the node for chaining. Queries and Completion read node_ directly, so a finished tween
 * can still report its time, id and outcome. Delay, loops, pause and play are refused with a
 * warning once the node is nested.
 */
#include "platform/tween/TweenRef.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>

namespace qg {

TweenNode* TweenRef::Live() const {
    TweenNode* n = node_.get();
    return n && !n->Dead() ? n : nullptr;
}

TweenRef TweenRef::SetEase(Ease ease) {
    if (TweenNode* n = Live()) {
        n->ease = ease;
        // Old parameters stay stored, but Eased ignores them while this is false.
        n->easeHasParams = false;
    }
    return *this;
}

TweenRef TweenRef::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    if (TweenNode* n = Live()) {
        n->ease = ease;
        n->easeOvershoot = overshootOrAmplitude;
        n->easePeriod = period;
        n->easeHasParams = true;
    }
    return *this;
}

TweenRef TweenRef::SetDelay(float seconds) {
    if (TweenNode* n = Live()) {
        // Started turns true once a value has been shown, so a top-level tween still waiting out
        // its delay can have it changed. Negative delays become 0.
        if (n->Nested() || n->Started()) Log::Warn("tween: SetDelay ignored: set it before the tween starts or is placed");
        else n->delay = std::max(0.0f, seconds);
    }
    return *this;
}

TweenRef TweenRef::SetLoops(int count, LoopType type) {
    if (TweenNode* n = Live()) {
        if (n->Nested()) {
            Log::Warn("tween: SetLoops ignored: set it before the tween is placed in a sequence");
        } else {
            // A count of 0 is stored as it is and later plays once, as EffectiveLoops raises it to
            // 1.
            n->loops = count < 0 ? -1 : count;
            n->loopType = type;
        }
    }
    return *this;
}

TweenRef TweenRef::SetUpdate(bool unscaled) {
    if (TweenNode* n = Live()) n->unscaled = unscaled;
    return *this;
}

TweenRef TweenRef::SetRelative(bool relative) {
    if (TweenNode* n = Live()) n->SetRelative(relative);
    return *this;
}

TweenRef TweenRef::SetLink(std::weak_ptr<const void> life, const void* targetId) {
    if (TweenNode* n = Live()) {
        n->SetLink(std::move(life));
        if (targetId) n->id = targetId;
    }
    return *this;
}

TweenRef TweenRef::SetId(const void* targetId) {
    if (TweenNode* n = Live()) n->id = targetId;
    return *this;
}

TweenRef TweenRef::OnComplete(std::function<void()> fn) {
    if (TweenNode* n = Live()) n->onComplete = std::move(fn);
    return *this;
}

TweenRef TweenRef::OnUpdate(std::function<void()> fn) {
    if (TweenNode* n = Live()) n->onUpdate = std::move(fn);
    return *this;
}

void TweenRef::Kill(bool complete) {
    TweenNode* n = Live();
    if (!n) return;
    // Nested nodes skip Complete, which would refuse them with a warning and leave them playing.
    if (complete && !n->Nested()) n->Complete();
    else n->Kill();  // a tween inside a sequence is only silenced
}

void TweenRef::Complete() {
    if (TweenNode* n = Live()) n->Complete();
}

void TweenRef::Pause() {
    TweenNode* n = Live();
    if (!n) return;
    if (n->Nested()) Log::Warn("tween: pause the sequence, not a tween inside it");
    else n->paused = true;
}

void TweenRef::Play() {
    TweenNode* n = Live();
    if (!n) return;
    if (n->Nested()) Log::Warn("tween: play the sequence, not a tween inside it");
    else n->paused = false;
}

bool TweenRef::IsActive() const { return node_ && node_->Active(); }

bool TweenRef::IsPlaying() const {
    if (!IsActive()) return false;
    // Pause is set on the sequence, so a nested tween has to look at the parents above it.
    for (const TweenNode* n = node_.get(); n; n = n->Parent())
        if (n->paused) return false;
    return true;
}

bool TweenRef::IsComplete() const { return node_ && node_->Completed(); }

float TweenRef::Elapsed(bool includeLoops) const {
    if (!node_) return 0;
    double played = node_->Played();
    double loop = node_->LoopDuration();
    if (!includeLoops && loop > 0) {
        // The end of the last loop reads as its full length, not as 0.
        double within = std::fmod(played, loop);
        // With a loop of 2, played 5 gives 1, while played 4 gives an fmod of 0 and reads as 2.
        // The played > 0 test keeps an unstarted tween at 0.
        if (within == 0 && played > 0) within = loop;
        played = within;
    }
    return static_cast<float>(played);
}

float TweenRef::Duration(bool includeLoops) const {
    if (!node_) return 0;
    return static_cast<float>(includeLoops ? node_->FullDuration() : node_->LoopDuration());
}

const void* TweenRef::Id() const { return node_ ? node_->id : nullptr; }

Task<void> TweenRef::Completion() const {
    if (!node_) return Task<void>::Canceled();
    return node_->Completion();
}

} // namespace qg
