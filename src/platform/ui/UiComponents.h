#pragma once

namespace qg {

// Registers the UI's drawing components with ComponentRegistry under their template names:
// Canvas, CanvasGroup, RectMask2D, Mask, Image, RawImage, Text. Safe to call more than once.
void RegisterUiGraphics();

} // namespace qg
