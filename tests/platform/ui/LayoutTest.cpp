/*
 * Builds small trees of rects under layout groups, has them laid out and compares where each child
 * ends up with sums worked out by hand. Box makes the rects, Element gives them size wishes, and
 * Placed reads the result from the group's upper-left corner. A layout runs either at once through
 * ForceRebuildLayoutImmediate or in a frame of the loop; until one of them has happened, positions
 * and sizes are still the old ones.
 */
#include "UiInteractionTestSupport.h"

#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/LayoutRebuilder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qg;

namespace {

struct LayoutTest : InteractionScene {
    // Where a child's rect sits inside its group's: offset of its upper-left corner from the
    // group's upper-left corner (x to the right, y downwards) and its size.
    static Rect Placed(GameObject* child) {
        // The parent has to be a rect as well; the cast does not check it.
        RectTransform* group = static_cast<RectTransform*>(child->transform()->parent());
        Rect r = child->transform()->BoundsIn(*group);
        Rect g = group->rect();
        // Rects grow upwards, so the vertical offset is the distance between the two upper edges:
        // in a group 600 high and centred on its origin, a child whose top is at 270 gets 300 -
        // 270 = 30.
        return {r.x - g.x, g.yMax() - r.yMax(), r.width, r.height};
    }
    // A value of -1 states no wish for that property, so the group decides it alone.
    static LayoutElement* Element(GameObject* o, float preferredWidth, float preferredHeight, float flexibleWidth = -1) {
        auto* e = o->AddComponent<LayoutElement>();
        e->SetPreferredWidth(preferredWidth);
        e->SetPreferredHeight(preferredHeight);
        e->SetFlexibleWidth(flexibleWidth);
        return e;
    }
};

} // namespace

TEST_F(LayoutTest, AVerticalGroupStacksChildrenWithPaddingSpacingAndAlignment) {
    struct Case {
        TextAnchor alignment;
        float ax, ay;  // share of the free space before the children
    };
    const Vec2 sizes[] = {{100, 50}, {200, 60}, {150, 70}};
    for (Case c : {Case{TextAnchor::UpperLeft, 0, 0}, Case{TextAnchor::MiddleCenter, 0.5f, 0.5f},
                   Case{TextAnchor::LowerRight, 1, 1}}) {
        GameObject* list = Box("List", canvas, {0, 0}, {400, 600});
        auto* group = list->AddComponent<VerticalLayoutGroup>();
        // Left, right, top, bottom: 400 - 10 - 20 leaves 370 across for the children.
        group->padding = {10, 20, 30, 40};
        group->spacing = 5;
        group->childAlignment = c.alignment;
        // Without this the free space would be shared out among the children, and the alignment
        // would have nothing to distribute.
        group->childForceExpandWidth = group->childForceExpandHeight = false;
        std::vector<GameObject*> kids;
        // The odd start position is there to be overwritten; only the size should survive.
        for (Vec2 s : sizes) kids.push_back(Box("Item", list, {33, 44}, s));

        LayoutRebuilder::ForceRebuildLayoutImmediate(list->transform());
        float used = 30 + 40 + 50 + 60 + 70 + 2 * 5;
        EXPECT_FLOAT_EQ(LayoutRebuilder::GetPreferredSize(list->transform(), 1), used);
        // Used is 260, so 340 are free. The first child starts at 30, 200 or 370 for the three
        // alignments; in the last case the stack ends at 560, just above the bottom padding of 40.
        float top = 30 + (600 - used) * c.ay;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            Rect r = Placed(kids[i]);
            SCOPED_TRACE(testing::Message() << "alignment " << static_cast<int>(c.alignment) << ", child " << i);
            EXPECT_FLOAT_EQ(r.x, 10 + (370 - sizes[i].x) * c.ax);
            EXPECT_FLOAT_EQ(r.y, top);
            EXPECT_EQ((Vec2{r.width, r.height}), sizes[i]);
            // The group also moves each child's anchor to its own upper-left corner.
            EXPECT_EQ(kids[i]->transform()->anchorMin(), (Vec2{0, 1}));
            top += sizes[i].y + 5;
        }
        // Removed at once, so the next case has the canvas to itself.
        GameObject::DestroyImmediate(list);
    }
}

TEST_F(LayoutTest, AHorizontalGroupSharesTheFreeSpaceAndSkipsLeftOutChildren) {
    GameObject* row = Box("Row", canvas, {0, 0}, {600, 100});
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->spacing = 10;
    group->childControlWidth = group->childControlHeight = true;
    group->childForceExpandWidth = false;
    GameObject* a = Box("A", row, {0, 0}, {1, 1});
    GameObject* hidden = Box("Hidden", row, {0, 0}, {80, 80});
    GameObject* b = Box("B", row, {0, 0}, {1, 1});
    GameObject* free = Box("Free", row, {250, 0}, {80, 80});
    GameObject* c = Box("C", row, {0, 0}, {1, 1});
    // The three wishes plus two gaps make up the 270: 100 + 100 + 50 + 20. Neither the inactive
    // child's 300 nor a gap for it or for the ignored one is counted.
    Element(a, 100, -1);
    Element(b, 100, -1, 1);
    Element(c, 50, -1, 3);
    Element(hidden, 300, -1);
    hidden->SetActive(false);
    free->AddComponent<LayoutElement>()->SetIgnoreLayout(true);

    LayoutRebuilder::ForceRebuildLayoutImmediate(row->transform());
    // 270 preferred, 330 left over, shared 1 : 3 by the flexible ones.
    EXPECT_EQ(Placed(a), (Rect{0, 0, 100, 100}));
    // B gets 100 + 330 / 4 = 182.5 and C gets 50 + 330 * 3 / 4 = 297.5, so C ends exactly at 600.
    // Quarters of 330 are exact in a float, so plain equality works.
    EXPECT_EQ(Placed(b), (Rect{110, 0, 182.5f, 100}));
    EXPECT_EQ(Placed(c), (Rect{302.5f, 0, 297.5f, 100}));
    EXPECT_EQ(free->transform()->anchoredPosition(), (Vec2{250, 0}));
    EXPECT_EQ(free->transform()->anchorMin(), (Vec2{0.5f, 0.5f}));
    // Centred anchors show that the group never touched the child, as it would have set them to
    // its corner.
    EXPECT_EQ(hidden->transform()->anchorMin(), (Vec2{0.5f, 0.5f}));

    group->reverseArrangement = true;
    LayoutRebuilder::ForceRebuildLayoutImmediate(row->transform());
    EXPECT_EQ(Placed(c).x, 0);
    // From the left now C, B, A: 297.5 + 10 + 182.5 + 10 = 500.
    EXPECT_EQ(Placed(a).x, 500);
}

TEST_F(LayoutTest, AGridWithAFixedColumnCountFillsRowsFromItsStartCorner) {
    GameObject* grid = Box("Grid", canvas, {0, 0}, {500, 500});
    auto* group = grid->AddComponent<GridLayoutGroup>();
    group->cellSize = {100, 50};
    group->spacing = {10, 5};
    group->padding.left = 7;
    group->padding.top = 3;
    group->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    group->constraintCount = 3;
    std::vector<GameObject*> cells;
    // Seven cells in three columns leave the last row with a single one. Their own size of 1 x 1
    // gives way to cellSize.
    for (int i = 0; i < 7; ++i) cells.push_back(Box("Cell", grid, {0, 0}, {1, 1}));

    LayoutRebuilder::ForceRebuildLayoutImmediate(grid->transform());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Placed(cells[static_cast<std::size_t>(i)]), (Rect{7.0f + 110 * (i % 3), 3.0f + 55 * (i / 3), 100, 50})) << i;
    // One step is a cell plus its gap, 110 by 55. The last column and row have no gap after them,
    // hence the 10 and 5 taken off: 327 by 163.
    EXPECT_FLOAT_EQ(LayoutRebuilder::GetPreferredSize(grid->transform(), 0), 7 + 3 * 110 - 10);
    EXPECT_FLOAT_EQ(LayoutRebuilder::GetPreferredSize(grid->transform(), 1), 3 + 3 * 55 - 5);

    group->startCorner = GridLayoutGroup::Corner::LowerRight;
    LayoutRebuilder::ForceRebuildLayoutImmediate(grid->transform());
    // The block of cells stays where it was and only the filling order turns round: cell 0 takes
    // the last column of the bottom row, and cell 6 starts the third row, now the top one.
    EXPECT_EQ(Placed(cells[0]), (Rect{7 + 2 * 110, 3 + 2 * 55, 100, 50}));
    EXPECT_EQ(Placed(cells[6]), (Rect{7 + 2 * 110, 3, 100, 50}));
}

TEST_F(LayoutTest, AFittedListKnowsItsHeightAtOnceWithNestedCells) {
    GameObject* content = Box("Content", canvas, {0, 0}, {400, 0});
    auto* list = content->AddComponent<VerticalLayoutGroup>();
    list->padding = {0, 0, 10, 10};
    list->spacing = 4;
    list->childControlWidth = list->childControlHeight = true;
    list->childForceExpandHeight = false;
    // The content starts with a height of 0 and takes the one its list asks for.
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // Asks for a height of 30 and leaves the width to the cell.
    auto addLine = [](GameObject* cell) { Element(Box("Line", cell, {0, 0}, {1, 1}), -1, 30); };
    std::vector<GameObject*> cells;
    for (int n = 1; n <= 3; ++n) {
        GameObject* cell = Box("Cell", content, {0, 0}, {1, 1});
        auto* inner = cell->AddComponent<VerticalLayoutGroup>();
        inner->padding = {0, 0, 5, 5};
        inner->spacing = 2;
        inner->childControlWidth = inner->childControlHeight = true;
        inner->childForceExpandHeight = false;
        for (int i = 0; i < n; ++i) addLine(cell);
        cells.push_back(cell);
    }

    // One call settles all levels, although the height of the content depends on the cells and
    // theirs on the lines.
    LayoutRebuilder::ForceRebuildLayoutImmediate(content->transform());
    // Cells of 1, 2 and 3 lines: 40, 72 and 104 high.
    EXPECT_FLOAT_EQ(content->transform()->size().y, 10 + 40 + 4 + 72 + 4 + 104 + 10);
    EXPECT_EQ(Placed(cells[2]), (Rect{0, 10 + 40 + 4 + 72 + 4, 400, 104}));
    EXPECT_EQ(Placed(cells[2]->children()[2].get()), (Rect{0, 5 + 2 * 32, 400, 30}));

    // A line added deep down is picked up by the next frame's rebuild.
    addLine(cells[0]);
    loop.RunFrames(1);
    // A line of 30 and a gap of 2 make the first cell 72 high and push the others down by 32.
    EXPECT_FLOAT_EQ(content->transform()->size().y, 244 + 32);
    EXPECT_EQ(Placed(cells[1]).y, 10 + 72 + 4);
}

TEST_F(LayoutTest, LayoutsRebuildOnceAFrameOnRealChangesOnly) {
    GameObject* list = Box("List", canvas, {0, 0}, {400, 600});
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->childForceExpandWidth = group->childForceExpandHeight = false;
    GameObject* a = Box("A", list, {0, 0}, {100, 50});
    GameObject* b = Box("B", list, {0, 0}, {100, 50});
    GameObject* c = Box("C", list, {0, 0}, {100, 50});
    loop.RunFrames(1);
    EXPECT_EQ(Placed(c).y, 100);

    // Moved by code (a tween, say): kept, as nothing the layout depends on changed.
    b->transform()->SetAnchoredPosition(b->transform()->anchoredPosition() + Vec2{30, 0});
    loop.RunFrames(2);
    EXPECT_EQ(Placed(b).x, 30);
    // Asked for, or after a real change, the layout is redone.
    LayoutRebuilder::MarkLayoutForRebuild(b->transform());
    loop.RunFrames(1);
    EXPECT_EQ(Placed(b).x, 0);

    a->SetActive(false);
    group->spacing = 10;
    // Both changes wait for this frame. The inactive A gives up its place and its gap, so C
    // follows B at 50 + 10.
    loop.RunFrames(1);
    EXPECT_EQ(Placed(b).y, 0);
    EXPECT_EQ(Placed(c).y, 60);

    GameObject::Destroy(b);
    loop.RunFrames(1);
    // With one child left the spacing no longer plays a part.
    EXPECT_EQ(Placed(c).y, 0);
}
