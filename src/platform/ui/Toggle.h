#pragma once
#include "platform/core/Event.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Selectable.h"

namespace qg {

class Graphic;
class ToggleGroup;

// An on/off switch: a click flips it, code sets it with SetIsOn. onValueChanged fires on a
// real change only. In a ToggleGroup, turning it on turns the other members off; its graphic
// (the checkmark) is shown exactly while it is on.
class Toggle : public Selectable {
public:
    const char* TypeName() const override { return "Toggle"; }

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    Event<bool> onValueChanged;

    ToggleGroup* group() const;
    // Moves the toggle to another group (or none); an 'on' toggle turns the new group's others off.
    void SetGroup(ToggleGroup* group);
    Graphic* graphic() const;
    void SetGraphic(Graphic* graphic);

    bool IsClickHandler() const override { return true; }
    void OnPointerClick() override;

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(bool on, bool sendCallback);
    void JoinGroup(ToggleGroup* group);
    void ShowGraphic();

    bool isOn_ = false;
    Ref<ToggleGroup> group_;
    Ref<ToggleGroup> joined_;  // the group this toggle is registered with while enabled
    Ref<Graphic> graphic_;
};

} // namespace qg
