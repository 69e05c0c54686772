/*
 * Arranges an object's children in a row, a column or a grid. The horizontal input step comes
 * first, because it collects rectChildren_, which all later steps read. For each axis the input
 * step stores totals, and rows and columns then divide their real size among the children by those
 * totals. Widths must be settled before the vertical inputs, since a flexible grid derives its row
 * count from its own width. Positions are measured from the upper left corner, and values that
 * already match are not written again.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/LayoutRebuilder.h"

#include <algorithm>
#include <cmath>

namespace qg {
namespace {

// Get and Put let one piece of code serve both directions: axis 0 is x, axis 1 is y.
float Get(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// The y is 1 because y grows upwards; children are therefore placed below this point with negative
// y.
constexpr Vec2 kUpperLeft{0, 1};

// The values run row by row, three to a row. Alignment computes with them, so the numbers may not
// be rearranged.
const std::initializer_list<std::pair<const char*, int>>& AnchorNames() {
    static const std::initializer_list<std::pair<const char*, int>> names = {
        {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3}, {"MiddleCenter", 4},
        {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}};
    return names;
}

} // namespace

// ---- LayoutGroup ----

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // The list is rebuilt on each call and holds plain pointers, so after children come or go this
    // has to run before any other step. Inactive children and those that ignore the layout take up
    // no room.
    rectChildren_.clear();
    for (auto& child : gameObject()->children()) {
        if (!child->Alive() || !child->activeSelf()) continue;
        RectTransform* rt = child->transform();
        if (LayoutRebuilder::IgnoresLayout(rt)) continue;
        rectChildren_.push_back(rt);
    }
}

// Gives 0, 0.5 or 1 for left, centre, right or for top, middle, bottom. MiddleRight is 5: 5 % 3 =
// 2 gives 1 horizontally, 5 / 3 = 1 gives 0.5 vertically.
float LayoutGroup::Alignment(int axis) const {
    int a = static_cast<int>(childAlignment);
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

Vec2 LayoutGroup::OwnSize() const { return rectTransform()->size(); }

// Distance from the left or top edge to the content. With a width of 300, padding 10 left and 20
// right, and content of 120, the surplus is 150; centred content starts at 10 + 75 = 85. Content
// that is too large makes the surplus negative, so centred content sticks out evenly on both sides
// of the padded area.
float LayoutGroup::StartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
    float surplus = Get(OwnSize(), axis) - required;
    return (axis == 0 ? padding.left : padding.top) + surplus * Alignment(axis);
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = totalPreferred;
    totalFlexible_[axis] = totalFlexible;
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    // Both anchors go to the same point so that sizeDelta is the child's size itself; with anchors
    // apart it would be a difference from the parent's size.
    if (child->anchorMin() != kUpperLeft) child->SetAnchorMin(kUpperLeft);
    if (child->anchorMax() != kUpperLeft) child->SetAnchorMax(kUpperLeft);
    Vec2 sizeDelta = child->sizeDelta();
    if (Get(sizeDelta, axis) != size) {
        Put(sizeDelta, axis, size);
        child->SetSizeDelta(sizeDelta);
    }
    Vec2 pivot = child->pivot();
    Vec2 position = child->anchoredPosition();
    // Turns the edge distance into the position of the pivot. For pos 20, size 50 and a pivot in
    // the middle, x becomes 20 + 25 = 45 and y becomes -20 - 25 = -45.
    float want = axis == 0 ? pos + size * pivot.x : -pos - size * (1 - pivot.y);
    if (Get(position, axis) != want) {
        Put(position, axis, want);
        child->SetAnchoredPosition(position);
    }
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) {
    // Passing the present size makes the size comparison come out equal, so only the position can
    // change.
    SetChildAlongAxis(child, axis, pos, Get(child->sizeDelta(), axis));
}

// Mixes in the settings that affect placement. A new setting of that kind belongs here as well, or
// changing it would leave the hash as it was; derived groups add theirs after calling this.
void LayoutGroup::HashSettings(std::uint64_t& hash) const {
    LayoutRebuilder::Mix(hash, padding.left);
    LayoutRebuilder::Mix(hash, padding.right);
    LayoutRebuilder::Mix(hash, padding.top);
    LayoutRebuilder::Mix(hash, padding.bottom);
    LayoutRebuilder::Mix(hash, static_cast<std::uint64_t>(childAlignment));
}

void LayoutGroup::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("paddingLeft", padding.left);
    v.Field("paddingRight", padding.right);
    v.Field("paddingTop", padding.top);
    v.Field("paddingBottom", padding.bottom);
    v.Enum("childAlignment", childAlignment, AnchorNames());
}

void LayoutGroup::OnEnable() {
    // Needs a current Loop, as the rebuilder is one of its services.
    Loop::Current()->Service<LayoutRebuilder>().Register(this);
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(rectTransform()); }

// ---- HorizontalOrVerticalLayoutGroup ----

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                     float& min, float& preferred, float& flexible) const {
    // A child whose size is not controlled counts with its present size as both minimum and
    // preferred, so its slot never shrinks below it.
    if (!controlSize) {
        min = Get(child->sizeDelta(), axis);
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutRebuilder::GetMinSize(child, axis);
        preferred = LayoutRebuilder::GetPreferredSize(child, axis);
        flexible = LayoutRebuilder::GetFlexibleSize(child, axis);
    }
    // Raises the share to at least 1 but keeps a larger one. An uncontrolled child gets a wider
    // slot this way, not a larger size.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

// Computes what the group asks for: along its own direction the children's sizes add up, across it
// the largest child decides.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float combinedPadding = axis == 0 ? padding.horizontal() : padding.vertical();
    bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    // True for the height of a row and for the width of a column.
    bool alongOtherAxis = isVertical != (axis == 1);
    for (RectTransform* child : rectChildren_) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing;
            totalPreferred += preferred + spacing;
            totalFlexible += flexible;
        }
    }
    // The loop added a gap after every child, one more than lie between them. Children of 40 and
    // 60 with spacing 10 and padding 20 give 20 + 50 + 70 = 140, less 10 is 130. An empty group
    // added none and keeps its padding.
    if (!alongOtherAxis && !rectChildren_.empty()) {
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    // Keeps the preferred total from falling below the minimum, which the interpolation between
    // the two relies on.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Hands out the group's real size, using the totals the input step stored for the same axis.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    float size = Get(OwnSize(), axis);
    bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float alignment = Alignment(axis);
    bool alongOtherAxis = isVertical != (axis == 1);
    int count = static_cast<int>(rectChildren_.size());
    // Reversing only changes the order in which children are visited; the totals stay the same.
    auto childAt = [&](int i) { return rectChildren_[static_cast<std::size_t>(reverseArrangement ? count - 1 - i : i)]; };

    if (alongOtherAxis) {
        float innerSize = size - (axis == 0 ? padding.horizontal() : padding.vertical());
        for (int i = 0; i < count; ++i) {
            RectTransform* child = childAt(i);
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            float upper = flexible > 0 ? size : preferred;
            // Across the direction each child is fitted on its own. With 100 inside the padding,
            // minimum 20 and preferred 60, it gets 60, or the whole 100 if it is flexible; a
            // minimum of 120 wins and overflows. The inner max keeps the upper bound from dropping
            // below the lower one, which clamp does not allow.
            float required = std::clamp(innerSize, min, std::max(min, upper));
            float start = StartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(child, axis, start, required);
            } else {
                // An uncontrolled child keeps its size and is aligned inside its slot: 40 wide in
                // a slot of 100 and centred, it moves in by 30.
                float offsetInCell = (required - Get(child->sizeDelta(), axis)) * alignment;
                SetChildAlongAxis(child, axis, start + offsetInCell);
            }
        }
        return;
    }

    float pos = axis == 0 ? padding.left : padding.top;
    float itemFlexibleMultiplier = 0;
    float totalPreferred = axis == 0 ? preferredWidth() : preferredHeight();
    float totalMin = axis == 0 ? minWidth() : minHeight();
    float totalFlexible = axis == 0 ? flexibleWidth() : flexibleHeight();
    float surplus = size - totalPreferred;
    if (surplus > 0) {
        // Spare room either shifts the whole line by its alignment or, if some child is flexible,
        // is divided by shares: 100 left over for shares 1 and 3 is 25 per share, so 25 and 75.
        // Padding is taken off the total first because StartOffset adds it again.
        if (totalFlexible == 0)
            pos = StartOffset(axis, totalPreferred - (axis == 0 ? padding.horizontal() : padding.vertical()));
        else if (totalFlexible > 0)
            itemFlexibleMultiplier = surplus / totalFlexible;
    }
    float minMaxLerp = 0;
    // When room is short all children shrink by the same proportion. With a minimum total of 100,
    // a preferred total of 200 and a size of 150 this is 0.5, so a child between 40 and 80 gets
    // 60. Equal totals are left out because they would divide by zero.
    if (totalMin != totalPreferred) minMaxLerp = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        RectTransform* child = childAt(i);
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        float childSize = Lerp(min, preferred, minMaxLerp) + flexible * itemFlexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - Get(child->sizeDelta(), axis)) * alignment;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        // Advances by the slot and not by the child's own size, so an uncontrolled child smaller
        // than its slot does not pull the next one closer.
        pos += childSize + spacing;
    }
}

void HorizontalOrVerticalLayoutGroup::HashSettings(std::uint64_t& hash) const {
    LayoutGroup::HashSettings(hash);
    LayoutRebuilder::Mix(hash, spacing);
    // Each switch has a bit of its own, so different combinations give different values.
    std::uint64_t flags = (childForceExpandWidth ? 1u : 0u) | (childForceExpandHeight ? 2u : 0u) |
                          (childControlWidth ? 4u : 0u) | (childControlHeight ? 8u : 0u) | (reverseArrangement ? 16u : 0u);
    LayoutRebuilder::Mix(hash, flags);
}

void HorizontalOrVerticalLayoutGroup::Reflect(FieldVisitor& v) {
    LayoutGroup::Reflect(v);
    v.Field("spacing", spacing);
    v.Field("childForceExpandWidth", childForceExpandWidth);
    v.Field("childForceExpandHeight", childForceExpandHeight);
    v.Field("childControlWidth", childControlWidth);
    v.Field("childControlHeight", childControlHeight);
    v.Field("reverseArrangement", reverseArrangement);
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    // Has to come first: CalcAlongAxis reads the children collected here, and the vertical step
    // reuses the same list.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

// The same steps for a column, where the widest child sets the width and the heights add up.
void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- GridLayoutGroup ----

namespace {
// Rounds up, so a partly filled line counts: 7 cells by 3 make 3 lines. A divisor of zero or less
// returns the count itself.
int CeilDiv(int count, int by) { return by <= 0 ? count : (count + by - 1) / by; }
} // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    int count = static_cast<int>(rectChildren_.size());
    // A count below 1 is treated as 1, here and in the later steps, which keeps it usable as a
    // divisor.
    int fixed = std::max(1, constraintCount);
    int minColumns, preferredColumns;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = fixed;
    } else if (constraint == Constraint::FixedRowCount) {
        minColumns = preferredColumns = CeilDiv(count, fixed);
    } else {
        minColumns = 1;
        // Aims at a roughly square grid: 10 children prefer 4 columns, the root of 10 rounded up.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    }
    float pitch = cellSize.x + spacing.x;
    // The pitch includes a gap that the last column does not need: 4 columns of 100 with spacing
    // 10 take 440 - 10 = 430, plus padding. The -1 states no wish for flexible room.
    SetLayoutInputForAxis(padding.horizontal() + pitch * minColumns - spacing.x,
                          padding.horizontal() + pitch * preferredColumns - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = static_cast<int>(rectChildren_.size());
    int fixed = std::max(1, constraintCount);
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = CeilDiv(count, fixed);
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = fixed;
    } else {
        // Reads the width the group has now, so the horizontal layout must already have set it.
        float width = OwnSize().x;
        float pitch = cellSize.x + spacing.x;
        // One spacing is added because the last column has no gap after it. Three cells of 100
        // with spacing 10 fill 320, and 330 / 110 is 3; the small extra keeps rounding errors from
        // turning an exact fit into 2. At least one column is used however narrow the group is.
        int cellCountX = pitch <= 0 ? count
                                    : std::max(1, static_cast<int>(std::floor((width - padding.horizontal() + spacing.x + 0.001f) / pitch)));
        minRows = CeilDiv(count, std::max(1, cellCountX));
    }
    // Minimum and preferred height are the same, so a grid does not offer to shrink vertically.
    float space = padding.vertical() + (cellSize.y + spacing.y) * minRows - spacing.y;
    SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    int count = static_cast<int>(rectChildren_.size());
    if (axis == 0) {
        // Sizes first; positions follow in the vertical pass, once the sizes are all known.
        for (RectTransform* child : rectChildren_) {
            if (child->anchorMin() != kUpperLeft) child->SetAnchorMin(kUpperLeft);
            if (child->anchorMax() != kUpperLeft) child->SetAnchorMax(kUpperLeft);
            if (child->sizeDelta() != cellSize) child->SetSizeDelta(cellSize);
        }
        return;
    }
    // Without children the clamps below would get an upper bound of 0 under a lower bound of 1.
    if (count == 0) return;
    Vec2 size = OwnSize();
    int fixed = std::max(1, constraintCount);
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = fixed;
        if (count > cellCountX) cellCountY = CeilDiv(count, cellCountX);
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = fixed;
        if (count > cellCountY) cellCountX = CeilDiv(count, cellCountY);
    } else {
        float pitchX = cellSize.x + spacing.x, pitchY = cellSize.y + spacing.y;
        cellCountX = pitchX <= 0 ? count
                                 : std::max(1, static_cast<int>(std::floor((size.x - padding.horizontal() + spacing.x + 0.001f) / pitchX)));
        cellCountY = pitchY <= 0 ? count
                                 : std::max(1, static_cast<int>(std::floor((size.y - padding.vertical() + spacing.y + 0.001f) / pitchY)));
    }
    // Corners are numbered upper left, upper right, lower left, lower right, so the remainder says
    // right and the quotient says bottom.
    int cornerX = static_cast<int>(startCorner) % 2;
    int cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        // Counts only the columns and rows in use, so that the occupied block is what gets
        // aligned. With room for 5 columns and only 3 children it is 3 columns and 1 row.
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, CeilDiv(count, cellsPerMainAxis));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, CeilDiv(count, cellsPerMainAxis));
    }
    Vec2 required{actualX * cellSize.x + (actualX - 1) * spacing.x, actualY * cellSize.y + (actualY - 1) * spacing.y};
    Vec2 start{StartOffset(0, required.x), StartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        int x, y;
        if (startAxis == Axis::Horizontal) {
            // With 3 cells per line, child 5 (counted from 0) lands in column 2, row 1 when rows
            // fill first, and in column 1, row 2 when columns do.
            x = i % cellsPerMainAxis;
            y = i / cellsPerMainAxis;
        } else {
            x = i / cellsPerMainAxis;
            y = i % cellsPerMainAxis;
        }
        // Starting from the right or the bottom mirrors the index within the used block: in 3
        // columns, column 0 becomes 2.
        if (cornerX == 1) x = actualX - 1 - x;
        if (cornerY == 1) y = actualY - 1 - y;
        RectTransform* child = rectChildren_[static_cast<std::size_t>(i)];
        // The x positions are also written in this vertical pass, because the cell counts and the
        // start offset use the final size on both axes.
        SetChildAlongAxis(child, 0, start.x + (cellSize.x + spacing.x) * x, cellSize.x);
        SetChildAlongAxis(child, 1, start.y + (cellSize.y + spacing.y) * y, cellSize.y);
    }
}

void GridLayoutGroup::HashSettings(std::uint64_t& hash) const {
    LayoutGroup::HashSettings(hash);
    LayoutRebuilder::Mix(hash, cellSize.x);
    LayoutRebuilder::Mix(hash, cellSize.y);
    LayoutRebuilder::Mix(hash, spacing.x);
    LayoutRebuilder::Mix(hash, spacing.y);
    // The shifts give each enum its own bits, so one combination cannot be mistaken for another.
    LayoutRebuilder::Mix(hash, static_cast<std::uint64_t>(startCorner) | static_cast<std::uint64_t>(startAxis) << 4 |
                                   static_cast<std::uint64_t>(constraint) << 8);
    LayoutRebuilder::Mix(hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(constraintCount)));
}

void GridLayoutGroup::Reflect(FieldVisitor& v) {
    LayoutGroup::Reflect(v);
    v.Field("cellSize", cellSize);
    v.Field("spacing", spacing);
    // These numbers must match the enum's values, as the cell placement takes right and bottom
    // from them by arithmetic.
    v.Enum("startCorner", startCorner, {{"UpperLeft", 0}, {"UpperRight", 1}, {"LowerLeft", 2}, {"LowerRight", 3}});
    v.Enum("startAxis", startAxis, {{"Horizontal", 0}, {"Vertical", 1}});
    v.Enum("constraint", constraint, {{"Flexible", 0}, {"FixedColumnCount", 1}, {"FixedRowCount", 2}});
    v.Field("constraintCount", constraintCount);
}

} // namespace qg
