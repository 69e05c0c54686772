/*
 * Computes and writes the value of one tween. OnFirstStart fixes the start and end once; ApplyAt
 * then turns a loop and position into a value through ValueAt and hands it to the setter. Nothing
 * is accumulated between frames, so the value follows from the position alone.
 */
#include "platform/tween/Tweener.h"

namespace qg {
namespace {

float Add(float a, float b) { return a + b; }
Vec2 Add(Vec2 a, Vec2 b) { return a + b; }
Vec3 Add(Vec3 a, Vec3 b) { return a + b; }
Color Add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

// Lerp that lands exactly on its ends, so a finished tween shows exactly its end value.
template <class T>
T Mix(const T& a, const T& b, double t) {
    if (t == 0) return a;
    if (t == 1) return b;
    return Lerp(a, b, static_cast<float>(t));
}

} // namespace

template <class T>
void Tweener<T>::OnFirstStart() {
    start_ = getter_ ? getter_() : T{};
    end_ = relative_ ? Add(start_, endInput_) : endInput_;
}

template <class T>
T Tweener<T>::ValueAt(std::int64_t loop, double pos) const {
    double u = duration_ > 0 ? pos / duration_ : 1.0;
    switch (loopType) {
    case LoopType::Yoyo:
        // Odd loops play the way back: the same curve, mirrored in time.
        return Mix(start_, end_, loop % 2 == 0 ? Eased(u) : Eased(1 - u));
    case LoopType::Incremental:
        // In loop 2 at eased 0.5 the factor is 2.5: two whole steps from start to end plus half of
        // the third.
        return Mix(start_, end_, static_cast<double>(loop) + Eased(u));
    case LoopType::Restart:
        break;
    }
    return Mix(start_, end_, Eased(u));
}

template <class T>
void Tweener<T>::ApplyAt(std::int64_t loop, double pos, bool) {
    if (LinkExpired()) {
        dead_ = true;
        return;
    }
    if (setter_) setter_(ValueAt(loop, pos));
}

template <class T>
void Tweener<T>::Rewind() {
    // Not shown since its start or last rewind, so the target is left untouched.
    if (applied_ < 0) return;
    applied_ = -1;
    if (dead_ || LinkExpired()) return;
    if (setter_) setter_(ValueAt(0, 0));
}

template <class T>
void Tweener<T>::Release() {
    TweenNode::Release();
    getter_ = nullptr;
    setter_ = nullptr;
}

// The member bodies live in this source, so a new value type needs an instantiation here and an
// Add overload above.
template class Tweener<float>;
template class Tweener<Vec2>;
template class Tweener<Vec3>;
template class Tweener<Color>;

} // namespace qg
