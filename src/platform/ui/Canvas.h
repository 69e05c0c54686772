#pragma once
#include "platform/core/Math.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/FieldVisitor.h"

#include <vector>

namespace qg {

// Marks a root of UI drawing. Canvases are drawn by ascending sortingOrder, then in the order
// of their roots in the scene; inside one, children in sibling order (last on top).
class Canvas : public Behaviour {
public:
    const char* TypeName() const override { return "Canvas"; }
    int sortingOrder = 0;
    // The active root objects that carry a canvas, in drawing order (back to front).
    static std::vector<GameObject*> RootsInDrawOrder();
    void Reflect(FieldVisitor& v) override {
        Behaviour::Reflect(v);
        v.Field("sortingOrder", sortingOrder);
    }
};

// Fades and gates a subtree: its alpha multiplies every graphic below it; when not
// interactable the selectables below it ignore the pointer; when it does not block raycasts
// the graphics below it cannot be hit.
class CanvasGroup : public Behaviour {
public:
    const char* TypeName() const override { return "CanvasGroup"; }
    float alpha() const { return alpha_; }
    void SetAlpha(float a);
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    void Reflect(FieldVisitor& v) override;

private:
    float alpha_ = 1;
};

// Clips the drawing and the hit testing of its children to its own rect. (A Mask also
// clips to its rect; its own graphic is drawn only when showMaskGraphic.)
class RectMask2D : public Behaviour {
public:
    const char* TypeName() const override { return "RectMask2D"; }
};

class Mask : public Behaviour {
public:
    const char* TypeName() const override { return "Mask"; }
    bool showMaskGraphic = true;
    void Reflect(FieldVisitor& v) override {
        Behaviour::Reflect(v);
        v.Field("showMaskGraphic", showMaskGraphic);
    }
};

} // namespace qg
