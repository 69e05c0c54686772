#pragma once
#include "platform/core/Event.h"
#include "platform/ui/Selectable.h"

namespace qg {

// Raises onClick when the pointer goes down and up on it without dragging, while it is
// interactable. A button that is not interactable still takes the click (nothing below it
// receives it).
class Button : public Selectable {
public:
    const char* TypeName() const override { return "Button"; }

    Event<> onClick;

    bool IsClickHandler() const override { return true; }
    void OnPointerClick() override;
};

} // namespace qg
