/*
 * Stores the sizes an object reports to the layout and asks for a rebuild when one changes. The
 * setters ignore equal values, so repeating one costs no layout pass, while Reflect writes the
 * fields directly and marks nothing.
 */
#include "platform/ui/LayoutElement.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/LayoutRebuilder.h"

namespace qg {

void LayoutElement::Changed() {
    // Does nothing while the component has no object or is no longer alive; values set before that
    // are picked up because OnEnable calls this again.
    if (gameObject() && Alive()) LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutElement::SetIgnoreLayout(bool ignore) {
    if (ignoreLayout_ == ignore) return;
    ignoreLayout_ = ignore;
    Changed();
}

// Shared by the six size setters. The comparison is exact, so even a tiny difference marks the
// layout.
void LayoutElement::Assign(float& field, float v) {
    if (field == v) return;
    field = v;
    Changed();
}

void LayoutElement::SetMinWidth(float v) { Assign(minWidth_, v); }
void LayoutElement::SetMinHeight(float v) { Assign(minHeight_, v); }
void LayoutElement::SetPreferredWidth(float v) { Assign(preferredWidth_, v); }
void LayoutElement::SetPreferredHeight(float v) { Assign(preferredHeight_, v); }
void LayoutElement::SetFlexibleWidth(float v) { Assign(flexibleWidth_, v); }
void LayoutElement::SetFlexibleHeight(float v) { Assign(flexibleHeight_, v); }

void LayoutElement::SetLayoutPriority(int v) {
    if (layoutPriority_ == v) return;
    layoutPriority_ = v;
    Changed();
}

void LayoutElement::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("ignoreLayout", ignoreLayout_);
    v.Field("minWidth", minWidth_);
    v.Field("minHeight", minHeight_);
    v.Field("preferredWidth", preferredWidth_);
    v.Field("preferredHeight", preferredHeight_);
    v.Field("flexibleWidth", flexibleWidth_);
    v.Field("flexibleHeight", flexibleHeight_);
    v.Field("layoutPriority", layoutPriority_);
}

} // namespace qg
