/*
 * Runs an on/off switch: clicks and code calls meet in one setter, which settles the state with
 * the group, then shows or hides the graphic, then fires the callback. The chosen group and the
 * joined one are held apart, so a disabled toggle remembers its group without being a member.
 */
#include "platform/ui/Toggle.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ToggleGroup.h"

namespace qg {

ToggleGroup* Toggle::group() const { return group_.Get(); }

void Toggle::SetGroup(ToggleGroup* group) {
    group_.Reset(group);
    bool active = isActiveAndEnabled();
    JoinGroup(active ? group : nullptr);
    if (group && isOn_ && active) group->NotifyToggleOn(this);
}

void Toggle::JoinGroup(ToggleGroup* group) {
    ToggleGroup* current = joined_.Get();
    if (current == group) return;
    if (current) current->UnregisterToggle(this);
    joined_.Reset(group);
    if (group) group->RegisterToggle(this);
}

Graphic* Toggle::graphic() const { return graphic_.Get(); }

void Toggle::SetGraphic(Graphic* graphic) {
    graphic_.Reset(graphic);
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic_.Get()) g->SetEnabled(isOn_);
}

void Toggle::Set(bool on, bool sendCallback) {
    if (isOn_ == on) return;
    bool before = isOn_;
    // Stored before the group is told: a member being turned off asks AnyTogglesOn, and would
    // switch itself back on if this one did not count yet.
    isOn_ = on;
    ToggleGroup* g = group_.Get();
    if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // In a group that must keep one on, the last one on stays on.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            isOn_ = true;
            g->NotifyToggleOn(this, sendCallback);
        }
    }
    ShowGraphic();
    // A refused switch-off ends with isOn_ equal to before, so no listener hears it.
    if (sendCallback && isOn_ != before) onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::Reflect(FieldVisitor& v) {
    Selectable::Reflect(v);
    v.Field("isOn", isOn_);
    v.Component("group", group_);
    v.Component("graphic", graphic_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ToggleGroup* g = group_.Get();
    // Joining must precede the notice, or the member now on would find no other on and refuse to
    // go off.
    JoinGroup(g);
    if (g && isOn_) g->NotifyToggleOn(this);
    ShowGraphic();
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    JoinGroup(nullptr);
}

} // namespace qg
