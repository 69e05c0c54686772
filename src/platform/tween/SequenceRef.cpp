/*
 * Forwards the building calls of a sequence handle to its node while that node is alive; on an
 * empty or dead handle they do nothing. Each returns a copy of the handle sharing the same node,
 * so a chain keeps building one timeline.
 */
#include "platform/tween/SequenceRef.h"

namespace qg {

SequenceNode* SequenceRef::Sequence() const {
    // Only ever made from a SequenceNode.
    return static_cast<SequenceNode*>(Live());
}

SequenceRef SequenceRef::Append(const TweenRef& tween) {
    // The node's bool is dropped: a refused item shows in the log and the chain goes on.
    if (SequenceNode* s = Sequence()) s->Append(tween.Node());
    return *this;
}

SequenceRef SequenceRef::Join(const TweenRef& tween) {
    if (SequenceNode* s = Sequence()) s->Join(tween.Node());
    return *this;
}

SequenceRef SequenceRef::Insert(float atSeconds, const TweenRef& tween) {
    if (SequenceNode* s = Sequence()) s->Insert(atSeconds, tween.Node());
    return *this;
}

SequenceRef SequenceRef::AppendInterval(float seconds) {
    if (SequenceNode* s = Sequence()) s->AppendInterval(seconds);
    return *this;
}

SequenceRef SequenceRef::AppendCallback(std::function<void()> fn) {
    if (SequenceNode* s = Sequence()) s->AppendCallback(std::move(fn));
    return *this;
}

SequenceRef SequenceRef::InsertCallback(float atSeconds, std::function<void()> fn) {
    if (SequenceNode* s = Sequence()) s->InsertCallback(atSeconds, std::move(fn));
    return *this;
}

} // namespace qg
