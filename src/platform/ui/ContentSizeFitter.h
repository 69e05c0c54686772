#pragma once
#include "platform/scene/Behaviour.h"

namespace qg {

// Sizes its own rect to what its object asks for (the sizes of its layout group, its text or
// its LayoutElement), per axis: not at all, to the minimum, or to the preferred size. The size
// is set with the rect's current anchors; it is applied by the layout rebuild (at once with
// LayoutRebuilder::ForceRebuildLayoutImmediate, else before the next frame is drawn).
class ContentSizeFitter : public Behaviour {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    const char* TypeName() const override { return "ContentSizeFitter"; }

    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal();
    void SetLayoutVertical();

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Fit(int axis);
};

} // namespace qg
