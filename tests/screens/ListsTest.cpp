/*
 * Exercises two list components on a headless host: SimpleList, which gives each record its own
 * cell, and InfiniteScroll, which moves a small pool of views along a long list. Objects are built
 * from Json templates, filled through the list's own calls, and checked by position, sibling
 * order, active state and content size. The fixture registers the component types before a
 * template is built and gathers log lines above Info level. The recycling tests add a listener
 * that records each bind, so they can check which rows were bound and in what order. Those records
 * pile up until a test clears them, so clearing must come before the action being measured.
 */
#include "platform/core/Log.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/ScrollRect.h"
#include "screens/InfiniteScroll.h"
#include "screens/ScreensComponents.h"
#include "screens/SimpleItem.h"
#include "screens/SimpleList.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <utility>
#include <vector>

namespace {

using qg::GameObject;
using qg::RectTransform;
using qg::Templates;
using Json = qg::Templates::Json;

// A cell whose record is its body's height; it notes the index it had when its data came.
class ListsTestCell : public SimpleItem {
public:
    // Has to match the name the fixture registers and the "type" in the cell template.
    const char* TypeName() const override { return "ListsTestCell"; }
    // The record must be an int: any_cast throws std::bad_any_cast for another type. Writing the
    // height to the body's LayoutElement is what makes cells differ in measured height.
    void SetData(const std::any& data) override {
        // Copied on arrival, because reading index later could not tell whether the list had set
        // it before or after handing over the data.
        indexAtSetData = index;
        record = std::any_cast<int>(data);
        gameObject()->Find("Body")->GetComponent<qg::LayoutElement>()->SetPreferredHeight(static_cast<float>(record));
    }
    // -1 is no valid position, so a cell that never received data fails the index check.
    int indexAtSetData = -1;
    int record = 0;
};

// The template and the expected positions both read these two values, so changing one here also
// means changing the literal numbers in the case tables.
constexpr float kTopPadding = 5;
constexpr float kGap = 10;

// A 400 x 600 list; the content stacks its cells from the top (padding 5, gap 10) and grows
// with them; a cell is as tall as its body, whose height comes with the record.
Json SimpleListTemplate(bool withScroll) {
    // The height passes upwards: the Body's preferred height feeds the cell's layout group, and
    // the fitter then sizes the cell to it. Without the fitter the cell would keep its 50 from the
    // rect.
    Json cell = {{"name", "Cell"},
                 {"rect", {{"size", {400, 50}}}},
                 {"components",
                  {{{"type", "ListsTestCell"}},
                   {{"type", "VerticalLayoutGroup"}, {"childControlHeight", true}, {"childForceExpandHeight", false}},
                   {{"type", "ContentSizeFitter"}, {"verticalFit", "PreferredSize"}}}},
                 {"children", {{{"name", "Body"}, {"components", {{{"type", "LayoutElement"}, {"preferredHeight", 10}}}}}}}};
    // childControlHeight is false here, unlike in the cell, because the cells size themselves and
    // the stack only has to place them.
    Json stack = {{"type", "VerticalLayoutGroup"},
                  {"spacing", kGap},
                  {"paddingTop", kTopPadding},
                  {"childControlHeight", false},
                  {"childForceExpandHeight", false}};
    Json fitter = {{"type", "ContentSizeFitter"}, {"verticalFit", "PreferredSize"}};
    // Without a scroll view the list object itself carries the stack and gets no fitter, so it
    // keeps its 600 height. The cell is then a direct child, hence the shorter m_ItemObj path.
    if (!withScroll)
        return {{"name", "List"},
                {"rect", {{"size", {400, 600}}}},
                {"components", {stack, {{"type", "SimpleList"}, {"m_ItemObj", "Cell"}}}},
                {"children", {cell}}};
    // Anchored and pivoted at its top edge, so that added height extends downwards and the first
    // cell stays where it is.
    Json content = {{"name", "Content"},
                    {"rect", {{"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}}, {"size", {0, 0}}}},
                    {"components", {stack, fitter}},
                    {"children", {cell}}};
    // The pivot on the top edge puts the viewport's origin there, so a content local y of 0 means
    // scrolled to the start. The tests rely on that when they compare localPosition().y with 0.
    Json viewport = {{"name", "Viewport"},
                     {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"offsetMin", {0, 0}}, {"offsetMax", {0, 0}}, {"pivot", {0.5, 1}}}},
                     {"children", {content}}};
    // Clamped movement without inertia keeps positions exact: the content stops at its ends and
    // does not drift on after a move.
    return {{"name", "List"},
            {"rect", {{"size", {400, 600}}}},
            {"components",
             {{{"type", "ScrollRect"}, {"content", "Viewport/Content"}, {"viewport", "Viewport"}, {"horizontal", false},
               {"movementType", "Clamped"}, {"inertia", false}},
              {{"type", "SimpleList"}, {"m_ItemObj", "Viewport/Content/Cell"}}}},
            {"children", {viewport}}};
}

// Shared by both groups of tests. host_ is a member, so it exists before SetUp runs and outlives
// TearDown.
class ListsTest : public testing::Test {
protected:
    void SetUp() override {
        // Registration comes before any Build, since templates refer to components by type name.
        RegisterScreensComponents();
        qg::ComponentRegistry::Register<ListsTestCell>("ListsTestCell");
        // The sink captures this, so it must not outlive the fixture; TearDown replaces it with an
        // empty one. Lines are copied into strings because a string_view only borrows its text.
        qg::Log::SetSink([this](qg::Log::Level level, std::string_view line) {
            if (level != qg::Log::Level::Info) warnings_.emplace_back(line);
        });
    }
    void TearDown() override { qg::Log::SetSink({}); }

    // Returns the list unfilled: the test still has to call InitList or RefreshItemInfo.
    SimpleList* MakeSimpleList(bool withScroll = true) {
        GameObject* root = Templates::Build(SimpleListTemplate(withScroll));
        return root->GetComponent<SimpleList>();
    }
    // Keeps the order of Items(). An item that is not a ListsTestCell comes out as null, because
    // the cast is dynamic.
    static std::vector<ListsTestCell*> Cells(SimpleList* list) {
        std::vector<ListsTestCell*> out;
        for (auto& ref : list->Items()) out.push_back(dynamic_cast<ListsTestCell*>(ref.Get()));
        return out;
    }
    // The distance from the top of the cells' parent to the top of the cell.
    static float Top(SimpleItem* cell, RectTransform* parent) {
        // Both edges are measured in the parent's space, where y grows upwards, so parent top
        // minus cell top is the distance down. With the parent's top at 0 and the cell's at -55
        // the result is 55.
        return parent->rect().yMax() - cell->rectTransform()->BoundsIn(*parent).yMax();
    }

    qg::HeadlessHost host_;
    std::vector<std::string> warnings_;
};

// ---- the simple list ----

TEST_F(ListsTest, SimpleListStacksCellsByTheirMeasuredHeights) {
    // Each top is the previous top plus that cell's height plus the gap. For {40, 120, 75}: 5,
    // then 5 + 40 + 10 = 55, then 55 + 120 + 10 = 185. The content ends at 185 + 75 = 260, with no
    // gap after the last cell; an empty list leaves just the padding, 5.
    struct Case {
        std::vector<int> heights;
        std::vector<float> tops;
        float contentHeight;
    };
    const std::vector<Case> cases = {
        {{}, {}, kTopPadding},
        {{40}, {5}, 45},
        {{40, 120, 75}, {5, 55, 185}, 260},
        {{200, 200, 200, 200}, {5, 215, 425, 635}, 835},  // taller than the viewport
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heights.size() << " cells");
        SimpleList* list = MakeSimpleList();
        GameObject* cellTemplate = list->m_ItemObj->gameObject();
        list->InitList(c.heights);

        EXPECT_FALSE(cellTemplate->activeSelf());
        ASSERT_NE(list->Scroll(), nullptr);
        RectTransform* content = list->Parent();
        EXPECT_EQ(content, list->Scroll()->content());
        auto cells = Cells(list);
        ASSERT_EQ(cells.size(), c.heights.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_TRUE(cells[i]->gameObject()->activeSelf());
            EXPECT_EQ(cells[i]->indexAtSetData, static_cast<int>(i));  // set before the data
            EXPECT_EQ(cells[i]->record, c.heights[i]);
            EXPECT_FLOAT_EQ(cells[i]->GetItemHeight(), static_cast<float>(c.heights[i]));
            EXPECT_FLOAT_EQ(Top(cells[i], content), c.tops[i]);
            // The template is a child of the same content, so index i for cell i also shows that
            // the template does not sit ahead of the cells.
            EXPECT_EQ(cells[i]->transform()->GetSiblingIndex(), static_cast<int>(i));
        }
        EXPECT_FLOAT_EQ(content->size().y, c.contentHeight);
        ASSERT_TRUE(list->ListDatas().has_value());
        EXPECT_EQ(list->ListDatas()->size(), c.heights.size());
    }
}

// Three refills of one list: fewer records than cells, more, then none. Comparing pointers is what
// proves reuse, since equal contents could also come from new cells.
TEST_F(ListsTest, SimpleListRefillsReuseCellsInOrderAndScrollBackToTheStart) {
    SimpleList* list = MakeSimpleList();
    list->InitList(std::vector<int>{30, 30, 30, 30});
    RectTransform* content = list->Parent();
    const auto first = Cells(list);

    // Scrolled away from the start first, otherwise the check for y 0 after the refill would pass
    // without any reset.
    content->SetLocalPosition({0, 90, 0});
    list->InitList(std::vector<int>{60, 70});
    EXPECT_EQ(content->localPosition().y, 0);
    auto cells = Cells(list);
    ASSERT_EQ(cells, first);  // the same four cells, two of them hidden
    EXPECT_EQ(cells[0]->record, 60);
    EXPECT_EQ(cells[1]->record, 70);
    EXPECT_TRUE(cells[1]->gameObject()->activeSelf());
    EXPECT_FALSE(cells[2]->gameObject()->activeSelf());
    EXPECT_FALSE(cells[3]->gameObject()->activeSelf());
    // The two hidden cells take no room: 5 + 60 + 10 + 70 = 145.
    EXPECT_FLOAT_EQ(content->size().y, kTopPadding + 60 + kGap + 70);

    list->InitList(std::vector<int>{10, 20, 30, 40, 50, 60});
    cells = Cells(list);
    ASSERT_EQ(cells.size(), 6u);
    // The four old cells keep their places at the front; the two extra ones are added behind them.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cells[i], first[i]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(cells[i]->gameObject()->activeSelf());
        EXPECT_EQ(cells[i]->index, i);
        EXPECT_EQ(cells[i]->transform()->GetSiblingIndex(), i);
    }
    // Five cells and five gaps precede the last one: 5 + 150 + 50 = 205.
    EXPECT_FLOAT_EQ(Top(cells[5], content), kTopPadding + 10 + 20 + 30 + 40 + 50 + 5 * kGap);

    content->SetLocalPosition({0, 40, 0});
    list->InitList(std::vector<int>{});
    EXPECT_EQ(content->localPosition().y, 0);
    for (auto* cell : cells) EXPECT_FALSE(cell->gameObject()->activeSelf());
    EXPECT_EQ(Cells(list).size(), 6u);  // kept for the next fill
    EXPECT_FLOAT_EQ(content->size().y, kTopPadding);
}

TEST_F(ListsTest, SimpleListRefreshMakesNewCellsAndLeavesThePreviousOnesInactive) {
    SimpleList* list = MakeSimpleList();
    list->InitList(std::vector<int>{30, 40, 50});
    RectTransform* content = list->Parent();
    const auto old = Cells(list);
    // Refs can be tested for a destroyed target, which raw pointers cannot, so the loop below can
    // check survival before touching the cells.
    std::vector<qg::Ref<SimpleItem>> oldRefs(old.begin(), old.end());

    list->RefreshItemInfo(std::vector<int>{80, 90});
    // Time passes before the checks so that a destruction put off to a later frame would have
    // happened by now.
    host_.loop().Advance(0.1);

    auto cells = Cells(list);
    ASSERT_EQ(cells.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        for (auto* o : old) EXPECT_NE(cells[i], o);
        // The old cells are still children of the content, so indices 0 and 1 show that the new
        // ones come before them.
        EXPECT_EQ(cells[i]->transform()->GetSiblingIndex(), i);
        EXPECT_FLOAT_EQ(Top(cells[i], content), i == 0 ? kTopPadding : kTopPadding + 80 + kGap);
    }
    for (auto& ref : oldRefs) {
        ASSERT_TRUE(ref);  // still alive, under the content, out of sight
        EXPECT_FALSE(ref->gameObject()->activeSelf());
        EXPECT_EQ(ref->transform()->parent(), content);
    }
    EXPECT_FLOAT_EQ(content->size().y, kTopPadding + 80 + kGap + 90);

    // Unlike InitList with no records, which keeps its hidden cells in Items(), ClearData empties
    // Items() as well. The cell objects can still be read afterwards, only inactive.
    list->ClearData();
    for (auto* cell : cells) EXPECT_FALSE(cell->gameObject()->activeSelf());
    EXPECT_TRUE(list->Items().empty());
    EXPECT_TRUE(list->ListDatas()->empty());
}

TEST_F(ListsTest, SimpleListWithoutAScrollViewFillsItsOwnObjectInPlace) {
    SimpleList* list = MakeSimpleList(false);
    RectTransform* own = list->rectTransform();
    // An odd position, so that a reset to the start, right for scroll content, would show up here
    // as a change.
    own->SetLocalPosition({7, 9, 0});
    list->InitList(std::vector<int>{25, 35});

    EXPECT_EQ(list->Scroll(), nullptr);
    EXPECT_EQ(list->Parent(), own);
    EXPECT_EQ(own->localPosition().x, 7);
    EXPECT_EQ(own->localPosition().y, 9);
    auto cells = Cells(list);
    ASSERT_EQ(cells.size(), 2u);
    for (auto* cell : cells) EXPECT_EQ(cell->transform()->parent(), own);
    EXPECT_FLOAT_EQ(Top(cells[1], own), kTopPadding + 25 + kGap);
}

TEST_F(ListsTest, SimpleListMoveToIndexScrollsPastTheCellsBeforeItAndStopsAtTheEnd) {
    SimpleList* list = MakeSimpleList();
    list->InitList(std::vector<int>(20, 100));
    RectTransform* content = list->Parent();
    // Content: 5 + 20 x 100 + 19 x 10 = 2195, viewport 600: the end is at 1595.
    struct Case {
        int gotoIndex;
        float y;
    };
    // Every case starts from y 0, so the results do not depend on each other. Indices 2 and 5
    // leave the content at the start, while 15 and 19 both stop at the end, 1595.
    for (const Case c : {Case{2, 0}, Case{5, 0}, Case{6, 700}, Case{15, 1595}, Case{19, 1595}}) {
        SCOPED_TRACE(c.gotoIndex);
        content->SetLocalPosition({0, 0, 0});
        list->MoveToIndex(c.gotoIndex);
        EXPECT_FLOAT_EQ(content->localPosition().y, c.y);
    }
    // The last valid index is 19. The count covers the whole test, so it also shows that the five
    // moves above logged no warning.
    list->MoveToIndex(20);
    EXPECT_EQ(warnings_.size(), 1u);
}

// ---- the recycling list ----

constexpr float kRow = 100;     // item length on the main axis
constexpr float kSpacing = 20;  // so the pitch is 120
// Row r starts at kPadding + kPitch * r: row 0 at 30, row 1 at 150, row 50 at 6030.
constexpr float kPitch = kRow + kSpacing;
constexpr float kPadding = 30;
constexpr float kView = 1000;
// 1000 / 120 is 8.33, rounded up to 9, plus the template's bufferItems of 2 counted twice. It is a
// literal, so it has to be updated by hand when the view, the pitch or bufferItems changes.
constexpr int kPool = 13;  // ceil(1000 / 120) + 2 x 2

// A list object holding a 1000 x 1000 scroll view, whose content starts at the top (or, with
// reverse, the bottom; horizontally the left or the right end), and an inactive item template.
Json ScrollTemplate(ScrollDirectionEx direction, bool reverse, bool autoInit = false, float itemLength = kRow) {
    const bool vertical = direction == ScrollDirectionEx::Vertical;
    Json contentRect;
    // Anchors and pivot lie on the edge where row 0 belongs, so the content grows away from that
    // edge and an anchored position of 0 is the start in all four layouts.
    if (vertical)
        contentRect = reverse ? Json{{"anchorMin", {0, 0}}, {"anchorMax", {1, 0}}, {"pivot", {0.5, 0}}}
                              : Json{{"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}}};
    else
        contentRect = reverse ? Json{{"anchorMin", {1, 0}}, {"anchorMax", {1, 1}}, {"pivot", {1, 0.5}}}
                              : Json{{"anchorMin", {0, 0}}, {"anchorMax", {0, 1}}, {"pivot", {0, 0.5}}};
    contentRect["size"] = {0, 0};
    // Square, so the same length applies on the main axis in either direction. It is inactive from
    // the outset because it only serves as the pattern for the pooled views.
    Json item = {{"name", "Item"}, {"active", false}, {"rect", {{"size", {itemLength, itemLength}}}}};
    Json content = {{"name", "Content"}, {"rect", contentRect}, {"children", {item}}};
    Json scroll = {{"name", "Scroll"},
                   {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"offsetMin", {0, 0}}, {"offsetMax", {0, 0}}}},
                   {"components",
                    {{{"type", "ScrollRect"}, {"content", "Content"}, {"horizontal", !vertical}, {"vertical", vertical},
                      {"movementType", "Clamped"}, {"inertia", false}}}},
                   {"children", {content}}};
    // The 100 in totalItemCount is what a self-starting list uses; tests that call Initialize with
    // a count replace it.
    return {{"name", "Rows"},
            {"rect", {{"size", {kView, kView}}}},
            {"components",
             {{{"type", "InfiniteScroll"}, {"itemPrefab", "Scroll/Content/Item"}, {"direction", vertical ? "Vertical" : "Horizontal"},
               {"totalItemCount", 100}, {"autoInitialize", autoInit}, {"reverse", reverse}, {"spacing", kSpacing},
               {"padding", kPadding}, {"bufferItems", 2}}}},
            {"children", {scroll}}};
}

// One onItemChanged call. The view pointer is only compared, never followed, so it may be kept
// after the list changes.
struct Bind {
    RectTransform* view;
    int index;
};

class InfiniteScrollTest : public ListsTest {
protected:
    InfiniteScroll* MakeScroll(ScrollDirectionEx direction = ScrollDirectionEx::Vertical, bool reverse = false,
                               bool autoInit = false, float itemLength = kRow) {
        // The listener is added before any frame runs, so the binds of a list that initializes
        // itself in Start are recorded too.
        GameObject* root = Templates::Build(ScrollTemplate(direction, reverse, autoInit, itemLength));
        auto* list = root->GetComponent<InfiniteScroll>();
        list->onItemChanged.AddListener([this](RectTransform* view, int index) { binds_.push_back({view, index}); });
        return list;
    }
    static qg::ScrollRect* ScrollOf(InfiniteScroll* list) {
        return list->gameObject()->Find("Scroll")->GetComponent<qg::ScrollRect>();
    }
    static RectTransform* Content(InfiniteScroll* list) { return ScrollOf(list)->content(); }
    std::vector<int> BoundIndices() const {
        std::vector<int> out;
        for (const auto& b : binds_) out.push_back(b.index);
        return out;
    }
    // The bound is tested after the push, so the result has at least one element: Range(4, 4) is
    // {4}, and Range(98, 87) counts down through twelve values. An empty expectation has to be
    // written as {}.
    static std::vector<int> Range(int from, int to) {  // from..to inclusive, either way
        std::vector<int> out;
        for (int i = from;; i += from <= to ? 1 : -1) {
            out.push_back(i);
            if (i == to) break;
        }
        return out;
    }
    // Moves the content to a logical scroll position and lets the scroll view report it.
    void ScrollTo(InfiniteScroll* list, float logical) {
        // Scrolling forward moves the content against the direction of its rows. A logical 150
        // becomes y +150 for vertical, y -150 for vertical reverse, x -150 for horizontal and x
        // +150 for horizontal reverse. The frame afterwards lets the scroll view clamp the
        // position and notify the list.
        RectTransform* content = Content(list);
        qg::Vec2 p = content->anchoredPosition();
        if (list->direction == ScrollDirectionEx::Vertical) p.y = list->reverse ? -logical : logical;
        else p.x = list->reverse ? logical : -logical;
        content->SetAnchoredPosition(p);
        host_.loop().RunFrames(1);
    }
    // Every pooled view shows row first + p: active and placed there inside the list, hidden past it;
    // each view bound since the last check got the row of the place it holds now.
    void ExpectPoolShows(InfiniteScroll* list, int first) {
        EXPECT_EQ(list->FirstItemIndex(), first);
        const auto& pool = list->PooledItems();
        const bool vertical = list->direction == ScrollDirectionEx::Vertical;
        // Opposite to the sign used in ScrollTo. Row 1, at distance 150, sits at y -150, or +150
        // in reverse; horizontally at x +150, or -150 in reverse.
        const float sign = (vertical ? -1.0f : 1.0f) * (list->reverse ? -1.0f : 1.0f);
        for (std::size_t p = 0; p < pool.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "pool position " << p);
            const int row = first + static_cast<int>(p);
            RectTransform* view = pool[p].Get();
            // An ASSERT here leaves this helper alone; the calling test carries on.
            ASSERT_NE(view, nullptr);
            const bool inside = row < list->totalItemCount;
            EXPECT_EQ(view->gameObject()->activeSelf(), inside);
            // A hidden view has no row to stand for, so its leftover position is not checked.
            if (!inside) continue;
            const qg::Vec2 pos = view->anchoredPosition();
            EXPECT_FLOAT_EQ(vertical ? pos.y : pos.x, sign * (kPadding + kPitch * static_cast<float>(row)));
            // Drawn in pool order.
            if (p > 0 && pool[p - 1]) {
                EXPECT_LT(pool[p - 1]->GetSiblingIndex(), view->GetSiblingIndex());
            }
        }
        // Needs binds_ to hold only the latest move. A bind from an earlier position may name a
        // row outside first to first + pool size - 1, or one that another view has since taken,
        // and would fail here.
        for (const auto& b : binds_) {
            std::ptrdiff_t p = b.index - first;
            ASSERT_TRUE(p >= 0 && p < static_cast<std::ptrdiff_t>(pool.size())) << "row " << b.index;
            EXPECT_EQ(pool[p].Get(), b.view) << "row " << b.index << " went to another view";
        }
    }

    // Shared by all lists a test makes, in call order, and emptied only by the tests themselves.
    std::vector<Bind> binds_;
};

TEST_F(InfiniteScrollTest, SetUpMakesOnlyTheViewsTheViewportNeeds) {
    struct Case {
        int count;
        int views;
        float contentLength;
    };
    // The last row has no spacing after it: 100 rows give 30 + 12000 - 20 = 12010. A count of -1
    // becomes 100000 rows and a length of 12000010, which a float still holds exactly. Five rows
    // need just 610, so the length is raised to the view's 1000.
    const std::vector<Case> cases = {
        {100, kPool, kPadding + kPitch * 100 - kSpacing},
        {-1, kPool, kPadding + kPitch * 100000 - kSpacing},
        {13, 13, kPadding + kPitch * 13 - kSpacing},
        {5, 5, kView},  // shorter than the viewport: the content still covers it
        {0, 0, kView},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        binds_.clear();
        InfiniteScroll* list = MakeScroll();
        list->Initialize(c.count);

        EXPECT_EQ(static_cast<int>(list->PooledItems().size()), c.views);
        // The extra child is the item template, which stays under the content.
        EXPECT_EQ(Content(list)->childCount(), c.views + 1);
        EXPECT_FLOAT_EQ(Content(list)->size().y, c.contentLength);
        EXPECT_EQ(list->totalItemCount, c.count == -1 ? 100000 : c.count);
        if (c.views > 0) EXPECT_EQ(BoundIndices(), Range(0, c.views - 1));
        else EXPECT_TRUE(binds_.empty());
        ExpectPoolShows(list, 0);
        for (const auto& view : list->PooledItems()) {
            EXPECT_EQ(view->anchorMin(), (qg::Vec2{0.5f, 1}));
            EXPECT_EQ(view->pivot(), (qg::Vec2{0.5f, 1}));
        }

        // Scrolling to the end moves nothing in a list that fits; in a long one the last view shows the last row.
        binds_.clear();
        // Far beyond any length here, so the scroll view stops it at the real end, 12010 - 1000 =
        // 11010 for 100 rows.
        ScrollTo(list, 1e9f);
        if (c.views < kPool) {
            EXPECT_TRUE(binds_.empty());
            ExpectPoolShows(list, 0);
        } else {
            const int n = list->totalItemCount;
            // The first row stops at N - K so that the pool stays full. With 13 rows that is 0:
            // the content, 1570 long, does scroll, yet no view is rebound. With 100 rows the jump
            // to 87 rebinds all 13.
            ExpectPoolShows(list, n - kPool);
            EXPECT_EQ(binds_.size(), static_cast<std::size_t>(std::min(n - kPool, kPool)));
        }
    }
}

TEST_F(InfiniteScrollTest, ScrollingRebindsOnlyTheViewsThatChangeEnds) {
    InfiniteScroll* list = MakeScroll();
    list->Initialize(100);
    host_.loop().RunFrames(1);

    // The order in bound matters: moving forward binds rows upwards, moving back binds them
    // downwards, and a full rebind goes upwards again.
    struct Step {
        float position;  // logical scroll position
        int first;
        std::vector<int> bound;
    };
    const float end = kPadding + kPitch * 100 - kSpacing - kView;  // 11010
    // The first row is (position - 30) / 120 rounded down, then held between 0 and N - K: 390
    // gives 3, 5000 gives 41.4 and so 41, the end gives 91.5 but is held at 87. Each step starts
    // where the previous one stopped, so reordering them changes the expected binds.
    const std::vector<Step> steps = {
        {150, 1, {13}},                   // one row forward: one view moves from the start to the end
        {170, 1, {}},                     // within the row
        {390, 3, {14, 15}},               // two rows
        {kPadding, 0, {2, 1, 0}},         // three rows back in one step
        {5000, 41, Range(41, 53)},        // a jump of a whole pool rebinds every view once
        {5000 + 12 * kPitch, 53, Range(54, 65)},  // 12 rows: still moved one by one
        {end, 87, Range(87, 99)},         // the end: the first row stops at N - K
        {end + 500, 87, {}},              // held at the end by the scroll view
        {0, 0, Range(0, 12)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "position " << s.position);
        binds_.clear();
        ScrollTo(list, s.position);
        EXPECT_EQ(BoundIndices(), s.bound);
        ExpectPoolShows(list, s.first);
        EXPECT_EQ(static_cast<int>(list->PooledItems().size()), kPool);
    }
    EXPECT_EQ(Content(list)->childCount(), kPool + 1);
}

TEST_F(InfiniteScrollTest, StartingAtAnIndexAndScrollingToOne) {
    InfiniteScroll* list = MakeScroll();
    // Row 50 lands at the start of the view, at 30 + 120 * 50 = 6030. The frame that follows must
    // not bind anything again.
    list->Initialize(100, 50);
    EXPECT_FLOAT_EQ(Content(list)->anchoredPosition().y, kPadding + kPitch * 50);
    EXPECT_EQ(BoundIndices(), Range(50, 62));
    ExpectPoolShows(list, 50);
    binds_.clear();
    host_.loop().RunFrames(1);
    EXPECT_TRUE(binds_.empty());

    list->ScrollToIndex(60);  // recycles at once, without waiting for the scroll view
    EXPECT_EQ(BoundIndices(), Range(63, 72));
    ExpectPoolShows(list, 60);

    binds_.clear();
    // A negative index counts as row 0. The content stops at 30, where that row begins, rather
    // than at 0, and the 60 rows back exceed the pool, so every view is bound in ascending order.
    list->ScrollToIndex(-4);
    EXPECT_FLOAT_EQ(Content(list)->anchoredPosition().y, kPadding);
    ExpectPoolShows(list, 0);
    EXPECT_EQ(BoundIndices(), Range(0, 12));

    // Asked for the last row first: it shows alone at the top until the scroll view holds the
    // content at the end, then the pool fills back to N - K.
    binds_.clear();
    // 500 is held to the last row, 99, whose position 11910 lies past the end at 11010. One frame
    // later the first row falls back to 87; that is 12 rows, fewer than the pool, so they are
    // bound one by one from 98 down.
    list->Initialize(100, 500);
    EXPECT_EQ(BoundIndices(), std::vector<int>{99});
    ExpectPoolShows(list, 99);
    binds_.clear();
    host_.loop().RunFrames(1);
    EXPECT_EQ(BoundIndices(), Range(98, 87));
    ExpectPoolShows(list, 87);
}

TEST_F(InfiniteScrollTest, ACountChangeReusesThePoolAndHidesWhatIsPastTheEnd) {
    InfiniteScroll* list = MakeScroll();
    list->Initialize(100);
    ScrollTo(list, 5000);
    std::vector<const RectTransform*> views;
    for (const auto& v : list->PooledItems()) views.push_back(v.Get());

    struct Case {
        int count;
        std::vector<int> bound;
        float contentLength;
    };
    // The cases run on one list, each starting from the count before it. Returning to 100 after 0
    // shows that hidden views come back into use.
    const std::vector<Case> cases = {
        {20, Range(0, 12), kPadding + kPitch * 20 - kSpacing},
        {5, Range(0, 4), kView},
        {0, {}, kView},
        {100, Range(0, 12), kPadding + kPitch * 100 - kSpacing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Moves a long list off its start, so that the y 0 below is the work of Refresh. With 5 or
        // 0 rows the scroll view already holds it at 0.
        ScrollTo(list, 300);
        binds_.clear();
        list->Refresh(c.count);
        EXPECT_EQ(BoundIndices(), c.bound);
        EXPECT_EQ(Content(list)->anchoredPosition().y, 0);
        EXPECT_FLOAT_EQ(Content(list)->size().y, c.contentLength);
        ExpectPoolShows(list, 0);
        // The pool is the same views, whatever the count.
        ASSERT_EQ(list->PooledItems().size(), views.size());
        EXPECT_EQ(Content(list)->childCount(), kPool + 1);

        binds_.clear();
        ScrollTo(list, 1e9f);
        if (c.count < kPool) {
            EXPECT_TRUE(binds_.empty());
            ExpectPoolShows(list, 0);
        }
    }
    // Refresh() keeps the count.
    binds_.clear();
    // The list stands at its end by now, so binding rows 0 to 12 shows that a plain Refresh also
    // goes back to the start.
    list->Refresh();
    EXPECT_EQ(list->totalItemCount, 100);
    EXPECT_EQ(BoundIndices(), Range(0, 12));
}

TEST_F(InfiniteScrollTest, ReverseAndHorizontalMirrorPositionsAndScrolling) {
    struct Case {
        ScrollDirectionEx direction;
        bool reverse;
        qg::Vec2 point;  // anchors and pivot of the views
    };
    // Vertical without reverse is left out because the other tests run it throughout.
    const std::vector<Case> cases = {
        {ScrollDirectionEx::Vertical, true, {0.5f, 0}},
        {ScrollDirectionEx::Horizontal, false, {0, 0.5f}},
        {ScrollDirectionEx::Horizontal, true, {1, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.direction) << " reverse " << c.reverse);
        binds_.clear();
        InfiniteScroll* list = MakeScroll(c.direction, c.reverse);
        list->Initialize(100);
        const bool vertical = c.direction == ScrollDirectionEx::Vertical;
        const qg::Vec2 size = Content(list)->size();
        EXPECT_FLOAT_EQ(vertical ? size.y : size.x, kPadding + kPitch * 100 - kSpacing);
        for (const auto& view : list->PooledItems()) {
            EXPECT_EQ(view->anchorMin(), c.point);
            EXPECT_EQ(view->anchorMax(), c.point);
            EXPECT_EQ(view->pivot(), c.point);
        }
        ExpectPoolShows(list, 0);

        binds_.clear();
        ScrollTo(list, 150);
        EXPECT_EQ(BoundIndices(), std::vector<int>{13});
        ExpectPoolShows(list, 1);

        binds_.clear();
        list->ScrollToIndex(20);
        const qg::Vec2 at = Content(list)->anchoredPosition();
        // The content moves opposite to the place of the row it brings in. Row 20 begins at 30 +
        // 2400 = 2430, so y is -2430 for vertical reverse, and x is -2430 for horizontal or +2430
        // for its reverse.
        const float expected = (vertical ? 1.0f : -1.0f) * (c.reverse ? -1.0f : 1.0f) * (kPadding + kPitch * 20);
        EXPECT_FLOAT_EQ(vertical ? at.y : at.x, expected);
        ExpectPoolShows(list, 20);
    }
}

TEST_F(InfiniteScrollTest, StartsByItselfKeepsOneSubscriptionAndLetsGoWhenDestroyed) {
    InfiniteScroll* list = MakeScroll(ScrollDirectionEx::Vertical, false, true);
    qg::ScrollRect* scroll = ScrollOf(list);
    // Building the object does not set it up, even with autoInitialize on; that waits for the
    // first frame.
    EXPECT_TRUE(list->PooledItems().empty());
    host_.loop().RunFrames(1);  // Start
    EXPECT_EQ(BoundIndices(), Range(0, kPool - 1));
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 1u);
    // Setting up again must not add a second listener, or every scroll would be handled twice.
    list->Refresh(50);
    list->Initialize(80, 3);
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 1u);

    // Only the list component is destroyed. The Ref confirms that the scroll view outlives it,
    // which is why the list has to remove its listener itself.
    qg::Ref<qg::ScrollRect> scrollRef(scroll);
    GameObject::Destroy(list);
    host_.loop().RunFrames(1);
    ASSERT_TRUE(scrollRef);
    EXPECT_EQ(scroll->onValueChanged.ListenerCount(), 0u);
    binds_.clear();
    // With the list still attached this move would bring row 24 to the front, (3000 - 30) / 120 =
    // 24.75, and record binds.
    scrollRef->content()->SetAnchoredPosition({0, 3000});
    host_.loop().RunFrames(1);
    EXPECT_TRUE(binds_.empty());
}

TEST_F(InfiniteScrollTest, WithoutAScrollViewOrWithRowsOfNoLengthNothingIsSetUp) {
    GameObject* bare = GameObject::Create("Bare");
    auto* alone = bare->AddComponent<InfiniteScroll>();
    alone->autoInitialize = false;
    alone->Initialize(10);
    alone->ScrollToIndex(3);
    EXPECT_TRUE(alone->PooledItems().empty());

    InfiniteScroll* flat = MakeScroll(ScrollDirectionEx::Vertical, false, false, 0);
    // Both the item length and the spacing must be 0 to give a pitch of 0, for which no number of
    // views can be worked out. With the template's spacing of 20 left in place the pitch would
    // still be 20.
    flat->spacing = 0;
    flat->Initialize(10);
    EXPECT_TRUE(flat->PooledItems().empty());
    EXPECT_TRUE(binds_.empty());
    // Counts both lists together: neither failed set-up stops the test, and each leaves its pool
    // empty.
    EXPECT_EQ(warnings_.size(), 2u);
}

} // namespace
