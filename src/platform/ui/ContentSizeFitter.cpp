/*
 * Resizes a rect, one axis at a time, to the minimum or preferred size that LayoutRebuilder
 * reports. Enabling registers the component with the loop's LayoutRebuilder, and both enabling and
 * disabling mark the rect for a rebuild.
 */
#include "platform/ui/ContentSizeFitter.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/LayoutRebuilder.h"

namespace qg {

// Axis 0 is horizontal and any other value vertical. An unconstrained axis leaves the rect alone,
// as does a size that already matches exactly.
void ContentSizeFitter::Fit(int axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    if (mode == FitMode::Unconstrained) return;
    RectTransform* rt = rectTransform();
    float size = mode == FitMode::MinSize ? LayoutRebuilder::GetMinSize(rt, axis) : LayoutRebuilder::GetPreferredSize(rt, axis);
    Vec2 current = rt->size();
    if ((axis == 0 ? current.x : current.y) == size) return;
    rt->SetSizeWithCurrentAnchors(axis == 0, size);
}

void ContentSizeFitter::SetLayoutHorizontal() { Fit(0); }
void ContentSizeFitter::SetLayoutVertical() { Fit(1); }

void ContentSizeFitter::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    // The numbers must match the declaration order of FitMode.
    v.Enum("horizontalFit", horizontalFit, {{"Unconstrained", 0}, {"MinSize", 1}, {"PreferredSize", 2}});
    v.Enum("verticalFit", verticalFit, {{"Unconstrained", 0}, {"MinSize", 1}, {"PreferredSize", 2}});
}

void ContentSizeFitter::OnEnable() {
    // Needs a current loop.
    Loop::Current()->Service<LayoutRebuilder>().Register(this);
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void ContentSizeFitter::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(rectTransform()); }

} // namespace qg
