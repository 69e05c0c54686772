/*
 * Keeps a list of member toggles and holds them to one choice by calling their setters, which call
 * back into this group to ask whether another is still on. Registration order matters: when the
 * state has to be repaired, the earliest candidate is the one turned on or kept on.
 */
#include "platform/ui/ToggleGroup.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Toggle.h"

#include <algorithm>

namespace qg {

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    // Entries whose toggle is gone are swept on each join and leave; between sweeps the loops have
    // to test for them.
    std::erase_if(toggles_, [](const Ref<Toggle>& t) { return !t; });
    if (!toggle) return;
    for (auto& t : toggles_)
        if (t.Get() == toggle) return;
    toggles_.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    std::erase_if(toggles_, [toggle](const Ref<Toggle>& t) { return !t || t.Get() == toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    auto members = toggles_;  // listeners may change the group
    for (auto& ref : members) {
        Toggle* t = ref.Get();
        if (!t || t == toggle) continue;
        if (sendCallback) t->SetIsOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& t) { return t && t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& t : toggles_)
        if (t && t->isOn()) out.push_back(t.Get());
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (auto& t : toggles_)
        if (t && t->isOn()) return t.Get();
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    bool allowed = allowSwitchOff;
    // Lifted for the loop, or the last toggle on would find no other on and turn itself back on.
    allowSwitchOff = true;
    auto members = toggles_;
    for (auto& ref : members) {
        if (Toggle* t = ref.Get()) {
            if (sendCallback) t->SetIsOn(false);
            else t->SetIsOnWithoutNotify(false);
        }
    }
    allowSwitchOff = allowed;
}

void ToggleGroup::EnsureValidState() {
    std::erase_if(toggles_, [](const Ref<Toggle>& t) { return !t; });
    // An empty group stays with none on. With A off and B and C on, nothing is turned on here, and
    // the loop below turns off only C.
    if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) toggles_.front()->SetIsOn(true);
    auto on = ActiveToggles();
    if (on.size() > 1) {
        Toggle* first = GetFirstActiveToggle();
        for (Toggle* t : on)
            if (t != first) t->SetIsOn(false);
    }
}

void ToggleGroup::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("allowSwitchOff", allowSwitchOff);
}

} // namespace qg
