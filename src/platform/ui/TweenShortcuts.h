#pragma once
#include "platform/core/Math.h"
#include "platform/tween/Tweens.h"

#include <functional>

namespace qg {

class Transform;
class RectTransform;
class Graphic;
class CanvasGroup;
class Slider;
class Image;

// Tweens of scene things. Each is linked to its target: it dies silently (no completion) when
// the target is destroyed, and DOKill(target) finds it.
TweenRef DOMove(Transform* t, Vec3 to, float duration);
TweenRef DOMoveX(Transform* t, float to, float duration);
TweenRef DOMoveY(Transform* t, float to, float duration);
TweenRef DOLocalMove(Transform* t, Vec3 to, float duration);
TweenRef DOLocalMoveX(Transform* t, float to, float duration);
TweenRef DOLocalMoveY(Transform* t, float to, float duration);
TweenRef DOAnchorPos(RectTransform* t, Vec2 to, float duration);
TweenRef DOAnchorPosX(RectTransform* t, float to, float duration);
TweenRef DOAnchorPosY(RectTransform* t, float to, float duration);
TweenRef DOSizeDelta(RectTransform* t, Vec2 to, float duration);
TweenRef DOScale(Transform* t, float to, float duration);
TweenRef DOScale(Transform* t, Vec3 to, float duration);
TweenRef DOScaleX(Transform* t, float to, float duration);
TweenRef DOScaleY(Transform* t, float to, float duration);

// Fast turns the shortest way round to the target angle; FastBeyond360 goes all the way
// (to 360 from 0 is a full turn).
enum class RotateMode { Fast, FastBeyond360 };
TweenRef DOLocalRotateZ(Transform* t, float toDegrees, float duration, RotateMode mode = RotateMode::Fast);
TweenRef DORotateZ(Transform* t, float toDegrees, float duration, RotateMode mode = RotateMode::Fast);

TweenRef DOFade(Graphic* g, float toAlpha, float duration);
TweenRef DOColor(Graphic* g, Color to, float duration);
TweenRef DOFade(CanvasGroup* g, float toAlpha, float duration);
TweenRef DOValue(Slider* s, float to, float duration);
TweenRef DOFillAmount(Image* image, float to, float duration);
// An integer through a getter and a setter (a counter rolling up); linked to `owner` when given.
TweenRef DOInt(std::function<int()> getter, std::function<void(int)> setter, int to, float duration,
               const class Component* owner = nullptr);

// Kills the tweens of one target (a transform, graphic or group); see Tweens::Kill.
int DOKill(const void* target, bool complete = false);

} // namespace qg
