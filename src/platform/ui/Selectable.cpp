/*
 * Keeps a control's pressed and interactable state and shows it as a colour multiplied onto a
 * target graphic. State changes lead to RefreshTint, which picks the colour, and Update repeats it
 * each frame. The base and applied colours are remembered together with the graphic they belong
 * to, so that ReleaseTint can undo the tint.
 */
#include "platform/ui/Selectable.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace qg {

void Selectable::SetInteractable(bool interactable) {
    if (interactable_ == interactable) return;
    interactable_ = interactable;
    // A press does not survive disabling, so the control does not come back looking pressed.
    if (!interactable) pressed_ = false;
    RefreshTint();
}

bool Selectable::IsInteractable() const {
    if (!interactable_) return false;
    // Starts at the control's own object. A group that ignores its parents ends the walk only
    // after the other groups on the same object have been asked.
    for (const GameObject* o = gameObject(); o; o = o->parent()) {
        bool stop = false;
        for (auto* group : o->GetComponents<CanvasGroup>()) {
            if (!group->isActiveAndEnabled()) continue;
            if (!group->interactable) return false;
            stop = stop || group->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    if (targetGraphic_.Get() == graphic) return;
    ReleaseTint();
    targetGraphic_.Reset(graphic);
    RefreshTint();
}

void Selectable::OnPointerDown(Vec2) {
    if (!IsInteractable()) return;
    pressed_ = true;
    RefreshTint();
}

void Selectable::OnPointerUp(Vec2) {
    if (!pressed_) return;
    pressed_ = false;
    RefreshTint();
}

void Selectable::RefreshTint() {
    Graphic* g = targetGraphic_.Get();
    if (!g || transition != Transition::ColorTint || !isActiveAndEnabled()) {
        ReleaseTint();
        return;
    }
    if (tinted_.Get() != g) ReleaseTint();
    Color tint = !IsInteractable() ? colors.disabledColor : pressed_ ? colors.pressedColor : colors.normalColor;
    Color current = g->color();
    // If the graphic still shows our own colour, the old base stays. Taking the tinted colour as
    // base would darken it on every refresh: 0.784, then 0.61, and so on.
    if (tinted_.Get() != g || current != appliedColor_) baseColor_ = current;  // someone else set the colour
    tinted_.Reset(g);
    appliedColor_ = baseColor_ * tint;
    if (appliedColor_ != current) g->SetColor(appliedColor_);
}

void Selectable::ReleaseTint() {
    Graphic* g = tinted_.Get();
    tinted_.Reset();
    // The base is put back only while the graphic still shows our colour; one set by other code is
    // left alone.
    if (g && g->color() == appliedColor_ && appliedColor_ != baseColor_) g->SetColor(baseColor_);
}

void Selectable::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("interactable", interactable_);
    v.Component("targetGraphic", targetGraphic_);
    v.Enum("transition", transition, {{"None", 0}, {"ColorTint", 1}});
    v.Field("normalColor", colors.normalColor);
    v.Field("pressedColor", colors.pressedColor);
    v.Field("disabledColor", colors.disabledColor);
}

void Selectable::Describe(ComponentFacts& facts) const { facts.interactable = IsInteractable(); }

void Selectable::OnEnable() { RefreshTint(); }

void Selectable::OnDisable() {
    pressed_ = false;
    ReleaseTint();
}

// Canvas groups above can change at any time; their effect on the tint shows a frame later.
void Selectable::Update() {
    if (transition == Transition::ColorTint && targetGraphic_) RefreshTint();
}

} // namespace qg
