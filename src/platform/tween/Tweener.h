#pragma once
#include "platform/core/Math.h"
#include "platform/tween/TweenNode.h"

#include <functional>
#include <utility>

namespace qg {

// A tween of one value of type T (float, Vec2, Vec3 or Color) through a getter and a setter.
// The start value is read through the getter when the tween starts (after its delay); a
// relative tween ends at start + the given end value, worked out at that moment.
template <class T>
class Tweener final : public TweenNode {
public:
    Tweener(std::function<T()> getter, std::function<void(T)> setter, T endValue, double duration)
        : getter_(std::move(getter)), setter_(std::move(setter)), endInput_(endValue) {
        duration_ = duration;
    }

    void SetRelative(bool relative) override {
        if (started_) return;  // already worked out
        relative_ = relative;
    }
    void Rewind() override;
    void Release() override;

protected:
    void OnFirstStart() override;
    void ApplyAt(std::int64_t loop, double pos, bool silent) override;

private:
    T ValueAt(std::int64_t loop, double pos) const;

    std::function<T()> getter_;
    std::function<void(T)> setter_;
    T endInput_;
    T start_{};
    T end_{};
    bool relative_ = false;
};

extern template class Tweener<float>;
extern template class Tweener<Vec2>;
extern template class Tweener<Vec3>;
extern template class Tweener<Color>;

} // namespace qg
