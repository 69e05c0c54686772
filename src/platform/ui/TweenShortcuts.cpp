/*
 * Builds tweens from a getter, a setter, an end value and a duration, and ties them to the thing
 * they animate. The lambdas hold raw pointers, so it is the link that keeps them from running on a
 * destroyed target. Targets must not be null, since their life token is read at once. The
 * single-axis versions read the other axes afresh at each step, so an x tween and a y tween can
 * run side by side.
 */
#include "platform/ui/TweenShortcuts.h"

#include "platform/scene/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

#include <cmath>

namespace qg {
namespace {

// The token tells when the target dies; the pointer is the key DOKill looks for.
template <class Target>
TweenRef Link(TweenRef tween, Target* target) {
    return tween.SetLink(target->LifeToken(), target);
}

// Gives an angle equal to `to` up to full turns and at most 180 degrees from `from`. From 350 to
// 10, the difference -340 becomes 20 and the end is 370, so the turn runs on through 360. An exact
// half turn goes up: from 180 to 0, -180 becomes 180 and the end is 360.
float ShortestTurn(float from, float to) {
    // fmod keeps the sign and leaves less than a full turn, so one correction below is enough.
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta <= -180) delta += 360;
    return from + delta;
}

} // namespace

TweenRef DOMove(Transform* t, Vec3 to, float d) {
    return Link(Tweens::To([t] { return t->position(); }, [t](Vec3 v) { t->SetPosition(v); }, to, d), t);
}
TweenRef DOMoveX(Transform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->position().x; },
                           [t](float x) { Vec3 p = t->position(); t->SetPosition({x, p.y, p.z}); }, to, d), t);
}
TweenRef DOMoveY(Transform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->position().y; },
                           [t](float y) { Vec3 p = t->position(); t->SetPosition({p.x, y, p.z}); }, to, d), t);
}
TweenRef DOLocalMove(Transform* t, Vec3 to, float d) {
    return Link(Tweens::To([t] { return t->localPosition(); }, [t](Vec3 v) { t->SetLocalPosition(v); }, to, d), t);
}
TweenRef DOLocalMoveX(Transform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->localPosition().x; },
                           [t](float x) { Vec3 p = t->localPosition(); t->SetLocalPosition({x, p.y, p.z}); }, to, d), t);
}
TweenRef DOLocalMoveY(Transform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->localPosition().y; },
                           [t](float y) { Vec3 p = t->localPosition(); t->SetLocalPosition({p.x, y, p.z}); }, to, d), t);
}
TweenRef DOAnchorPos(RectTransform* t, Vec2 to, float d) {
    return Link(Tweens::To([t] { return t->anchoredPosition(); }, [t](Vec2 v) { t->SetAnchoredPosition(v); }, to, d), t);
}
TweenRef DOAnchorPosX(RectTransform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->anchoredPosition().x; },
                           [t](float x) { t->SetAnchoredPosition({x, t->anchoredPosition().y}); }, to, d), t);
}
TweenRef DOAnchorPosY(RectTransform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->anchoredPosition().y; },
                           [t](float y) { t->SetAnchoredPosition({t->anchoredPosition().x, y}); }, to, d), t);
}
TweenRef DOSizeDelta(RectTransform* t, Vec2 to, float d) {
    return Link(Tweens::To([t] { return t->sizeDelta(); }, [t](Vec2 v) { t->SetSizeDelta(v); }, to, d), t);
}
// All three axes get the factor, z included.
TweenRef DOScale(Transform* t, float to, float d) { return DOScale(t, Vec3{to, to, to}, d); }
TweenRef DOScale(Transform* t, Vec3 to, float d) {
    return Link(Tweens::To([t] { return t->localScale(); }, [t](Vec3 v) { t->SetLocalScale(v); }, to, d), t);
}
TweenRef DOScaleX(Transform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->localScale().x; },
                           [t](float x) { Vec3 s = t->localScale(); t->SetLocalScale({x, s.y, s.z}); }, to, d), t);
}
TweenRef DOScaleY(Transform* t, float to, float d) {
    return Link(Tweens::To([t] { return t->localScale().y; },
                           [t](float y) { Vec3 s = t->localScale(); t->SetLocalScale({s.x, y, s.z}); }, to, d), t);
}

TweenRef DOLocalRotateZ(Transform* t, float to, float d, RotateMode mode) {
    // The end is fixed from the angle at the time of this call. Fast may give an end outside 0 to
    // 360; FastBeyond360 takes `to` as it is.
    float end = mode == RotateMode::Fast ? ShortestTurn(t->localRotationZ(), to) : to;
    return Link(Tweens::To([t] { return t->localRotationZ(); }, [t](float z) { t->SetLocalRotationZ(z); }, end, d), t);
}
TweenRef DORotateZ(Transform* t, float to, float d, RotateMode mode) {
    float end = mode == RotateMode::Fast ? ShortestTurn(t->rotationZ(), to) : to;
    return Link(Tweens::To([t] { return t->rotationZ(); }, [t](float z) { t->SetRotationZ(z); }, end, d), t);
}

TweenRef DOFade(Graphic* g, float to, float d) {
    return Link(Tweens::To([g] { return g->alpha(); }, [g](float a) { g->SetAlpha(a); }, to, d), g);
}
TweenRef DOColor(Graphic* g, Color to, float d) {
    return Link(Tweens::To([g] { return g->color(); }, [g](Color c) { g->SetColor(c); }, to, d), g);
}
// UiRenderer multiplies a group's alpha into what lies below it, so this fades those graphics
// together and leaves their own alpha alone.
TweenRef DOFade(CanvasGroup* g, float to, float d) {
    return Link(Tweens::To([g] { return g->alpha(); }, [g](float a) { g->SetAlpha(a); }, to, d), g);
}

TweenRef DOValue(Slider* s, float to, float d) {
    return Link(Tweens::To([s] { return s->value(); }, [s](float v) { s->SetValue(v); }, to, d), s);
}

TweenRef DOFillAmount(Image* image, float to, float d) {
    return Link(Tweens::To([image] { return image->fillAmount(); }, [image](float v) { image->SetFillAmount(v); }, to, d),
                image);
}

// The value travels as a float, which holds every integer exactly only up to 16777216. It is
// rounded to the nearest integer, so a counter at 2.6 shows 3 where a plain cast would give 2.
TweenRef DOInt(std::function<int()> getter, std::function<void(int)> setter, int to, float d, const Component* owner) {
    TweenRef tween = Tweens::To([getter] { return static_cast<float>(getter()); },
                                [setter](float v) { setter(static_cast<int>(std::lround(v))); }, static_cast<float>(to), d);
    // Without an owner there is no link: whatever the getter and setter capture must outlive the
    // tween.
    return owner ? Link(tween, owner) : tween;
}

int DOKill(const void* target, bool complete) { return Tweens::Kill(target, complete); }

} // namespace qg
