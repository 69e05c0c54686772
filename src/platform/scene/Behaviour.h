#pragma once
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"

namespace qg {

// Base of every component with a life: the scene calls Awake when its object is first active
// in the hierarchy, OnEnable/OnDisable as it becomes active and enabled or stops being so,
// Start once before its first Update, Update every frame while active and enabled, and
// OnDestroy when it goes (only if Awake ran). Routines it starts stop when its object is
// deactivated or destroyed. Lifetime() is cancelled when it is destroyed (after OnDestroy):
// tasks tied to it (`task.TieTo(Lifetime())`) end there without resuming.
class Behaviour : public Component {
public:
    const char* TypeName() const override { return "Behaviour"; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    RoutineHandle StartCoroutine(Routine routine);
    // Cancelled once the behaviour is destroyed.
    CancellationToken Lifetime() const { return lifetime_.Token(); }
    void StopAllCoroutines() { routines_.StopAll(); }
    void StopCoroutine(RoutineHandle& handle) { handle.Stop(); }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class GameObject;
    friend class Scene;
    bool enabled_ = true;
    bool awoken_ = false;
    bool onEnableCalled_ = false;
    bool started_ = false;
    bool registered_ = false;
    RoutineOwner routines_;
    CancellationSource lifetime_;
};

} // namespace qg
