#pragma once
#include "platform/core/Math.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

namespace qg {

class Graphic;

// Base of the controls the pointer works (Button, Toggle, Slider, InputField): the
// interactable flag, combined with the CanvasGroups above, and an optional colour tint of a
// target graphic for the normal, pressed and disabled states.
//
// The tint multiplies the colour the graphic had when tinting began; when code (or a tween)
// changes the graphic's colour meanwhile, that colour becomes the new base. Leaving the tint
// (disabling the control) gives the graphic its base colour back.
class Selectable : public Behaviour {
public:
    enum class Transition { None, ColorTint };
    struct ColorBlock {
        Color normalColor{1, 1, 1, 1};
        Color pressedColor{0.784f, 0.784f, 0.784f, 1};
        Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};
    };

    const char* TypeName() const override { return "Selectable"; }

    bool interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    // Its own flag and every CanvasGroup above it (up to one that ignores its parents).
    bool IsInteractable() const;
    bool pressed() const { return pressed_; }

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Graphic* targetGraphic() const { return targetGraphic_.Get(); }
    void SetTargetGraphic(Graphic* graphic);

    // Pointer events, sent by the EventSystem (canvas coordinates).
    // Whether a click stops here (buttons, toggles, input fields), even when not interactable.
    virtual bool IsClickHandler() const { return false; }
    virtual void OnPointerDown(Vec2 position);
    virtual void OnPointerUp(Vec2 position);
    // Down and up on this control without a drag; only sent while it is interactable.
    virtual void OnPointerClick() {}
    virtual void OnDrag(Vec2 position) { (void)position; }

    void Reflect(FieldVisitor& v) override;
    void Describe(ComponentFacts& facts) const override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

protected:
    // Brings the tint in line with the current state.
    void RefreshTint();

private:
    void ReleaseTint();

    bool interactable_ = true;
    bool pressed_ = false;
    Ref<Graphic> targetGraphic_;
    Ref<Graphic> tinted_;  // the graphic the tint was last applied to
    Color baseColor_;
    Color appliedColor_;
};

} // namespace qg
