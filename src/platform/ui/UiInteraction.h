#pragma once

namespace qg {

// Registers the UI's interactive and layout components with ComponentRegistry under their
// template names: Selectable, Button, Toggle, ToggleGroup, Slider, ScrollRect, InputField,
// HorizontalLayoutGroup, VerticalLayoutGroup, GridLayoutGroup, ContentSizeFitter,
// LayoutElement. Safe to call more than once.
void RegisterUiInteraction();

} // namespace qg
