/*
 * Builds tweens and sequences as shared nodes, hands each to the current TweenManager and returns
 * a handle to the same node. The four To overloads differ only in value type and meet in Make. The
 * kill and count calls look the manager up with Find and pass the request on.
 */
#include "platform/tween/Tweens.h"

#include "platform/core/Log.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweener.h"

#include <algorithm>
#include <memory>

namespace qg {
namespace {

// The manager is checked before the callables, so without a loop that is the error logged. Either
// failure returns an empty handle and adds nothing.
template <class T>
TweenRef Make(std::function<T()> getter, std::function<void(T)> setter, T endValue, float duration) {
    TweenManager* runner = TweenManager::Current();
    if (!runner) {
        Log::Error("tween: no main loop");
        return {};
    }
    if (!getter || !setter) {
        Log::Error("tween: a tween needs a getter and a setter");
        return {};
    }
    // A negative duration becomes 0, so -2 gives 0; a NaN also gives 0, because std::max keeps its
    // first argument when the comparison is false.
    auto node = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), endValue,
                                             std::max(0.0, static_cast<double>(duration)));
    // Add comes first because the return line moves the pointer out of node.
    runner->Add(node);
    return TweenRef(std::move(node));
}

} // namespace

TweenRef Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration) {
    return Make<float>(std::move(getter), std::move(setter), endValue, duration);
}

TweenRef Tweens::To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 endValue, float duration) {
    return Make<Vec2>(std::move(getter), std::move(setter), endValue, duration);
}

TweenRef Tweens::To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 endValue, float duration) {
    return Make<Vec3>(std::move(getter), std::move(setter), endValue, duration);
}

TweenRef Tweens::To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue, float duration) {
    return Make<Color>(std::move(getter), std::move(setter), endValue, duration);
}

SequenceRef Tweens::Sequence() {
    TweenManager* runner = TweenManager::Current();
    if (!runner) {
        Log::Error("tween: no main loop");
        return {};
    }
    auto node = std::make_shared<SequenceNode>();
    runner->Add(node);
    return SequenceRef(std::move(node));
}

// No manager means nothing can be running, so the answer is 0 and no error is logged.
int Tweens::Kill(const void* targetId, bool complete) {
    TweenManager* runner = TweenManager::Find();
    return runner ? runner->Kill(targetId, complete) : 0;
}

int Tweens::KillAll(bool complete) {
    TweenManager* runner = TweenManager::Find();
    return runner ? runner->KillAll(complete) : 0;
}

int Tweens::ActiveCount() {
    TweenManager* runner = TweenManager::Find();
    return runner ? runner->ActiveCount() : 0;
}

} // namespace qg
