#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/ui/ILayoutElement.h"

namespace qg {

// Overrides the sizes a layout group reads from its object (priority 1 beats the sizes
// groups and texts report). A negative value leaves that size to the other components.
// With ignoreLayout the object is left out of its parent's layout altogether.
class LayoutElement : public Behaviour, public ILayoutElement {
public:
    const char* TypeName() const override { return "LayoutElement"; }

    bool ignoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool ignore);
    float minWidth() const override { return minWidth_; }
    float minHeight() const override { return minHeight_; }
    float preferredWidth() const override { return preferredWidth_; }
    float preferredHeight() const override { return preferredHeight_; }
    float flexibleWidth() const override { return flexibleWidth_; }
    float flexibleHeight() const override { return flexibleHeight_; }
    int layoutPriority() const override { return layoutPriority_; }
    void SetMinWidth(float v);
    void SetMinHeight(float v);
    void SetPreferredWidth(float v);
    void SetPreferredHeight(float v);
    void SetFlexibleWidth(float v);
    void SetFlexibleHeight(float v);
    void SetLayoutPriority(int v);

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override { Changed(); }
    void OnDisable() override { Changed(); }

private:
    void Changed();
    void Assign(float& field, float v);
    bool ignoreLayout_ = false;
    float minWidth_ = -1, minHeight_ = -1;
    float preferredWidth_ = -1, preferredHeight_ = -1;
    float flexibleWidth_ = -1, flexibleHeight_ = -1;
    int layoutPriority_ = 1;
};

} // namespace qg
