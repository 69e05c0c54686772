#pragma once
#include "platform/tween/SequenceNode.h"
#include "platform/tween/TweenRef.h"

#include <functional>
#include <memory>

namespace qg {

// A handle on a sequence (made by Tweens::Sequence()). Build it before it starts, then it plays
// like a tween:
//   auto seq = Tweens::Sequence();
//   seq.Append(moveIn).Join(fadeIn).AppendInterval(0.5f).AppendCallback(fn).Append(moveOut);
// Append places an item at the current end; Join at the start of the last tween placed (by
// Append, Join or Insert); Insert at a given time. Its length is the end of its last item.
// Tweens placed in it are owned and played by it: they no longer run on their own. Callbacks
// run once each time the play head passes them. The default ease of a sequence is Linear.
class SequenceRef : public TweenRef {
public:
    SequenceRef() = default;
    explicit SequenceRef(std::shared_ptr<SequenceNode> node) : TweenRef(std::move(node)) {}

    SequenceRef Append(const TweenRef& tween);
    SequenceRef Join(const TweenRef& tween);
    SequenceRef Insert(float atSeconds, const TweenRef& tween);
    SequenceRef AppendInterval(float seconds);
    SequenceRef AppendCallback(std::function<void()> fn);
    SequenceRef InsertCallback(float atSeconds, std::function<void()> fn);

    // The settings of TweenRef, returning the sequence handle for chaining.
    SequenceRef SetEase(Ease ease) { TweenRef::SetEase(ease); return *this; }
    SequenceRef SetEase(Ease ease, float overshootOrAmplitude, float period = 0) {
        TweenRef::SetEase(ease, overshootOrAmplitude, period);
        return *this;
    }
    SequenceRef SetDelay(float seconds) { TweenRef::SetDelay(seconds); return *this; }
    SequenceRef SetLoops(int count, LoopType type = LoopType::Restart) { TweenRef::SetLoops(count, type); return *this; }
    SequenceRef SetUpdate(bool unscaled) { TweenRef::SetUpdate(unscaled); return *this; }
    SequenceRef SetLink(std::weak_ptr<const void> life, const void* targetId = nullptr) {
        TweenRef::SetLink(std::move(life), targetId);
        return *this;
    }
    SequenceRef SetId(const void* targetId) { TweenRef::SetId(targetId); return *this; }
    SequenceRef OnComplete(std::function<void()> fn) { TweenRef::OnComplete(std::move(fn)); return *this; }
    SequenceRef OnUpdate(std::function<void()> fn) { TweenRef::OnUpdate(std::move(fn)); return *this; }

private:
    SequenceNode* Sequence() const;
};

} // namespace qg
