#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace qg {

class Toggle;

// Keeps at most one of its toggles on: turning one on turns the others off (their listeners
// hear false). Unless allowSwitchOff, the one that is on cannot be turned off by itself, and
// when the group starts with none on, its first toggle is turned on.
class ToggleGroup : public Behaviour {
public:
    const char* TypeName() const override { return "ToggleGroup"; }

    bool allowSwitchOff = false;

    // Toggles join when they are enabled with this group and leave when disabled.
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // `toggle` was turned on: every other member goes off.
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // One on unless switching off is allowed; never more than one.
    void EnsureValidState();
    const std::vector<Ref<Toggle>>& toggles() const { return toggles_; }

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override { EnsureValidState(); }
    void Start() override { EnsureValidState(); }

private:
    std::vector<Ref<Toggle>> toggles_;
};

} // namespace qg
