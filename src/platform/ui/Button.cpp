/*
 * Turns a delivered click into onClick, unless the button is inactive, disabled or not
 * interactable.
 */
#include "platform/ui/Button.h"

namespace qg {

void Button::OnPointerClick() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

} // namespace qg
