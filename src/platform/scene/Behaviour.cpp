/*
 * Switches a behaviour on and off and starts its routines. SetEnabled tracks hooks through
 * onEnableCalled_, a flag that GameObject and Scene also update, so OnDisable follows only an
 * OnEnable.
 */
#include "platform/scene/Behaviour.h"

#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace qg {

bool Behaviour::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // On an inactive object only enabled_ changes; ActivationChanged reads it once the object
    // becomes active.
    if (!gameObject_ || !gameObject_->activeInHierarchy() || !Alive()) return;
    if (enabled && !onEnableCalled_) {
        onEnableCalled_ = true;
        Scene::Current().Register(this);
        OnEnable();
    } else if (!enabled && onEnableCalled_) {
        onEnableCalled_ = false;
        OnDisable();
    }
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
    if (!gameObject_ || !gameObject_->activeInHierarchy() || !Alive()) {
        Log::Warn("routine not started: object '" + name() + "' is inactive");
        return {};
    }
    return StartRoutine(std::move(routine), &routines_);
}

} // namespace qg
