#pragma once
#include "platform/core/Math.h"
#include "platform/render/TextLayout.h"
#include "platform/scene/Behaviour.h"
#include "platform/ui/ILayoutElement.h"

#include <cstdint>
#include <vector>

namespace qg {

class RectTransform;

// Space kept free inside a layout group's rect, in canvas units.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    bool operator==(const RectOffset&) const = default;
};

// Base of the layout groups: arranges the active children of its object (those without an
// ignoring LayoutElement) inside its rect, and reports the size they add up to. Children are
// placed by anchoredPosition and sizeDelta with their anchors at the upper-left corner of the
// group's rect. Layouts are recomputed by LayoutRebuilder: at once with
// ForceRebuildLayoutImmediate, otherwise once a frame when something they depend on changed.
// Settings are plain fields; a change is picked up at the next frame.
class LayoutGroup : public Behaviour, public ILayoutElement {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Collects the children to arrange; derived groups then add up their sizes.
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override {}
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;

    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }

    // Mixes every setting into `hash`, so the rebuilder can see a change.
    virtual void HashSettings(std::uint64_t& hash) const;

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    // 0 for the horizontal axis, 1 for the vertical one.
    float Alignment(int axis) const;
    // Where a block of `requiredSpaceWithoutPadding` starts along an axis, from the top-left.
    float StartOffset(int axis, float requiredSpaceWithoutPadding) const;
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    // Places a child `pos` from the top-left edge along `axis`, with `size` (or its own).
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size);
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos);
    Vec2 OwnSize() const;

    std::vector<RectTransform*> rectChildren_;  // valid during one rebuild

private:
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
};

// Lays its children out one after the other along one axis (see the two groups below).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool reverseArrangement = false;

    void HashSettings(std::uint64_t& hash) const override;
    void Reflect(FieldVisitor& v) override;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                       float& flexible) const;
};

// Children side by side, left to right (right to left with reverseArrangement).
class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    const char* TypeName() const override { return "HorizontalLayoutGroup"; }
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

// Children stacked top to bottom (bottom to top with reverseArrangement).
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    const char* TypeName() const override { return "VerticalLayoutGroup"; }
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

// Children in cells of one size, filling rows (or columns) from a start corner. The number of
// columns or rows is fixed by the constraint, or follows from the rect's size when Flexible.
class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    const char* TypeName() const override { return "GridLayoutGroup"; }

    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    void HashSettings(std::uint64_t& hash) const override;
    void Reflect(FieldVisitor& v) override;

private:
    void SetCellsAlongAxis(int axis);
};

} // namespace qg
