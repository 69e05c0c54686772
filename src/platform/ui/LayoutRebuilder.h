#pragma once
#include "platform/core/Loop.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

#include <cstdint>
#include <vector>

namespace qg {

class Behaviour;

// Computes the layouts of layout groups and content size fitters.
//
// A rebuild of a rect works on its whole active subtree in four passes: the sizes the objects
// ask for horizontally (children before their parents), the horizontal sizes and positions
// (parents before children; on one object its ContentSizeFitter before its layout group),
// then the same two passes vertically, so that heights can follow from the widths just set.
//
// Every frame, after the deferred destruction and before drawing (a hook on
// FramePhase::Destroy, which runs after the scene's own), the rebuilder looks at each layout
// root (a group or fitter whose parent has no enabled group) and rebuilds it when anything its
// layout depends on changed since its last rebuild: the active children and their order,
// LayoutElement values, group and fitter settings, sizes the children report (a Text's
// preferred size), or the root's own rect. Moving a child by code (a tween, say) is not such a
// change and is kept until the next real one. MarkLayoutForRebuild forces the rebuild.
class LayoutRebuilder {
public:
    LayoutRebuilder();
    ~LayoutRebuilder();
    LayoutRebuilder(const LayoutRebuilder&) = delete;
    LayoutRebuilder& operator=(const LayoutRebuilder&) = delete;

    // The rebuilder of the current loop, or null when no layout component was enabled yet.
    static LayoutRebuilder* Find();

    // Computes the layout of `rect` and everything below it now.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // Rebuilds the layout root `rect` belongs to in this frame's layout step.
    static void MarkLayoutForRebuild(RectTransform* rect);

    // The sizes the layout reads from an object (axis 0 horizontal, 1 vertical): the highest
    // priority answer of its ILayoutElements and Text, else 0. Preferred is at least min.
    static float GetMinSize(const RectTransform* rect, int axis);
    static float GetPreferredSize(const RectTransform* rect, int axis);
    static float GetFlexibleSize(const RectTransform* rect, int axis);
    // Whether an active, enabled LayoutElement tells the parent's group to leave it out.
    static bool IgnoresLayout(const RectTransform* rect);

    // Mixes a value into a layout signature.
    static void Mix(std::uint64_t& hash, std::uint64_t value);
    static void Mix(std::uint64_t& hash, float value);

    // Layout groups and fitters announce themselves when first enabled.
    void Register(Behaviour* controller);
    // The frame step (the hook calls it; tests may too).
    void RebuildDirty();

private:
    struct Root {
        Ref<RectTransform> rect;
        std::uint64_t signature = 0;
    };
    static RectTransform* LayoutRoot(RectTransform* rect);
    void Remember(RectTransform* root);

    std::vector<Ref<Behaviour>> controllers_;
    std::vector<Ref<RectTransform>> marked_;
    std::vector<Root> roots_;
    Loop::HookId hook_ = 0;
};

} // namespace qg
