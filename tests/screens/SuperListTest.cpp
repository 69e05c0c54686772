// The recycling grid list: a pool of items rebound by index as the content scrolls.
#include "screens/SuperList.h"

#include "platform/host/HeadlessHost.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"
#include "screens/SuperItem.h"
#include "screens/WallsComponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

namespace {

using qg::GameObject;

// An item that remembers what it was given.
class NumberItem : public SuperItem {
public:
    // Must match the name used at registration and in the grid's layout below.
    const char* TypeName() const override { return "NumberItem"; }
    // The cast throws for anything but an int, so lists in these tests may only be filled through
    // Fill or with plain ints.
    void OnDataChanged(const std::any& data) override { shown = std::any_cast<int>(data); }
    // No record has the value -1, so an item that got an index but no data is caught when Bound
    // compares the two.
    int shown = -1;
};

class SuperListTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWallsComponents();
        // Has to come before Build, which creates the components by the names in the layout.
        qg::ComponentRegistry::Register<NumberItem>("NumberItem");
        canvas = host.engine().CreateCanvasRoot("Canvas", 0);
        // The sizes decide every number below. Items of 100 with a step of 112 fit five across in
        // a width of 600, and the pool holds 35 items, which is seven rows. The content is
        // anchored to the top edge, so scrolling down means a growing y.
        const auto node = qg::Templates::Json::parse(R"({
            "name": "Grid", "rect": {"size": [600, 500]},
            "components": [{"type": "ScrollRect", "content": "Content", "horizontal": false},
                           {"type": "SuperList", "m_ItemObject": "Item"}],
            "children": [
              {"name": "Content", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [0, 0]}},
              {"name": "Item", "active": false, "rect": {"size": [100, 100]}, "components": [{"type": "NumberItem"}],
               "children": [{"name": "Btn", "rect": {"size": [80, 80]},
                             "components": [{"type": "Image"}, {"type": "Button"}]}]}
            ]})");
        GameObject* grid = qg::Templates::Build(node, canvas->transform());
        ASSERT_NE(grid, nullptr);
        list = grid->GetComponent<SuperList>();
        ASSERT_NE(list, nullptr);
    }
    // Record i holds the value i, so an item's index and its data must agree wherever it is bound.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) list->AddData(std::any(i));
    }
    // The records the shown items hold, in ascending order.
    std::vector<int> Bound() const {
        std::vector<int> out;
        // The pool's order says nothing about the order on screen after scrolling, hence the sort
        // at the end. Parked items are skipped.
        for (const auto& object : list->Items()) {
            auto* item = object->GetComponent<NumberItem>();
            if (item->ActiveStatus()) {
                EXPECT_EQ(item->shown, item->Index());
                out.push_back(item->Index());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Both ends are included.
    static std::vector<int> Range(int first, int last) {
        std::vector<int> out;
        for (int i = first; i <= last; ++i) out.push_back(i);
        return out;
    }

    qg::HeadlessHost host;
    GameObject* canvas = nullptr;
    SuperList* list = nullptr;
};

TEST_F(SuperListTest, WithoutRecordsInitFailsAndLeavesTheScrollViewOff) {
    EXPECT_FALSE(list->Init(false));
    EXPECT_FALSE(list->gameObject()->GetComponent<qg::ScrollRect>()->enabled());
    EXPECT_FALSE(list->IsInit());
    // The pool exists even though Init refused to start, so a later Init with records can use it.
    EXPECT_EQ(list->Items().size(), 35u);
}

TEST_F(SuperListTest, ScrollingRebindsThePoolRowByRow) {
    Fill(100);
    ASSERT_TRUE(list->Init(false));
    EXPECT_TRUE(list->gameObject()->GetComponent<qg::ScrollRect>()->enabled());
    EXPECT_EQ(Bound(), Range(0, 34));
    // The content is as tall as the records' rows: 20 rows of 112.
    EXPECT_FLOAT_EQ(list->Content()->size().y, 20 * 112.0f);
    // Item 7 sits in column 2 of row 1. Its x is -300 + 50 + 224 = -26; its y is -62 for the first
    // row, less one step of 112, which is -174.
    EXPECT_EQ(list->Items()[7]->transform()->localPosition(), (qg::Vec3{-300 + 50 + 2 * 112, 50 - 2 * 112, 0}));

    // The steps run in order on one list, so a step that must be ignored expects the range left by
    // the step before it. Only whole rows count: 112 * 3.5 is three rows, so the first record is
    // 15 and the last 15 + 34 = 49. The final step is the lowest full view, 20 rows less the 7 in
    // the pool.
    struct Step {
        float y;
        std::vector<int> bound;
    } steps[] = {
        {112 * 1, Range(5, 39)},    // one row down
        {112 * 3.5f, Range(15, 49)}, // two more rows, part of a row counts as none
        {112 * 3.9f, Range(15, 49)}, // the same row: nothing moves
        {0, Range(0, 34)},           // back to the top
        {-50, Range(0, 34)},         // above the top: nothing
        {112 * 20, Range(0, 34)},    // past the last record: nothing
        {112 * 13, Range(65, 99)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.y);
        list->Content()->SetLocalPosition({0, step.y, 0});
        // Called by hand after the content is moved, so each step triggers exactly one rebinding.
        list->OnMove();
        EXPECT_EQ(Bound(), step.bound);
    }
}

TEST_F(SuperListTest, ASecondInitReusesThePoolAndOutsideItemsAreParked) {
    Fill(12);
    ASSERT_TRUE(list->Init(false));
    EXPECT_EQ(Bound(), Range(0, 11));
    // Kept to prove that the second Init rebinds the same objects and does not build new ones.
    const GameObject* firstItem = list->Items()[0].Get();
    list->ClearData();
    Fill(3);
    ASSERT_TRUE(list->Init(false));
    EXPECT_EQ(list->Items().size(), 35u);
    EXPECT_EQ(list->Items()[0].Get(), firstItem);
    // Three items hold records now; the other 32 must have become inactive, including those bound
    // a moment ago.
    EXPECT_EQ(Bound(), Range(0, 2));
    // An item arranged outside the records keeps that index and waits far away.
    GameObject* item = list->Items()[10].Get();
    // Only three records exist, so index 40 has no place in the grid.
    list->Arrange(40, item);
    EXPECT_EQ(item->GetComponent<SuperItem>()->Index(), 40);
    EXPECT_EQ(item->transform()->localPosition(), (qg::Vec3{10000, 10000, 0}));
}

TEST_F(SuperListTest, AClickReportsTheRecordTheItemHoldsAtThatMoment) {
    Fill(100);
    ASSERT_TRUE(list->Init(false));
    std::vector<int> clicked;
    list->m_OnItemClick = [&](int index, GameObject* button) {
        clicked.push_back(index);
        EXPECT_EQ(button->name(), "Btn");
    };
    // Two rows down, records 10 to 44 are bound. The first pool item left at the top with record 0
    // and came back at the bottom with record 35, so the same button has to report a different
    // index.
    GameObject* item = list->Items()[0].Get();
    item->transform()->Find("Btn")->gameObject()->GetComponent<qg::Button>()->onClick.Invoke();
    list->Content()->SetLocalPosition({0, 112 * 2, 0});
    list->OnMove();
    item->transform()->Find("Btn")->gameObject()->GetComponent<qg::Button>()->onClick.Invoke();
    EXPECT_EQ(clicked, (std::vector<int>{0, 35}));
}

} // namespace
