#include "UiInteractionTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qg;

namespace {

struct EventSystemTest : InteractionScene {
    // A button with its own graphic; counts its clicks.
    Button* MakeButton(const std::string& name, GameObject* parent, Vec2 centre, Vec2 size, int& clicks) {
        GameObject* o = Target(name, parent, centre, size);
        auto* b = o->AddComponent<Button>();
        b->onClick.AddListener([&clicks] { ++clicks; });
        return b;
    }
};

} // namespace

TEST_F(EventSystemTest, RaycastFindsTheTopmostTarget) {
    GameObject* back = Target("Back", canvas, {0, 0}, {400, 400});
    GameObject* front = Target("Front", canvas, {50, 0}, {200, 200});
    GameObject* child = Target("Child", back, {0, 150}, {100, 100});  // under Front's sibling, above Back
    EXPECT_EQ(events.Raycast({50, 0}), front);    // later sibling wins
    EXPECT_EQ(events.Raycast({-150, 0}), back);
    EXPECT_EQ(events.Raycast({0, 150}), child);   // a child before its parent
    EXPECT_EQ(events.Raycast({600, 0}), nullptr);

    // A canvas drawn later (higher sorting order) is in front, whatever its place among the roots.
    GameObject* popup = MakeCanvas("Popup", 5);
    popup->transform()->SetAsFirstSibling();
    GameObject* cover = Target("Cover", popup, {0, 0}, {100, 100});
    EXPECT_EQ(events.Raycast({0, 0}), cover);

    // What is not a target, is inactive or disabled lets the pointer through to what is below.
    cover->GetComponent<Graphic>()->raycastTarget = false;
    EXPECT_EQ(events.Raycast({50, 0}), front);
    front->SetActive(false);
    EXPECT_EQ(events.Raycast({50, 0}), back);
    back->GetComponent<Graphic>()->SetEnabled(false);
    EXPECT_EQ(events.Raycast({50, 0}), nullptr);
}

TEST_F(EventSystemTest, CanvasGroupsAndMasksLimitTheHit) {
    GameObject* below = Target("Below", canvas, {0, 0}, {800, 800});
    GameObject* panel = Target("Panel", canvas, {0, 0}, {400, 400});
    auto* group = panel->AddComponent<CanvasGroup>();
    GameObject* inner = Target("Inner", panel, {0, 0}, {100, 100});
    EXPECT_EQ(events.Raycast({0, 0}), inner);

    group->blocksRaycasts = false;
    EXPECT_EQ(events.Raycast({0, 0}), below);
    EXPECT_EQ(events.Raycast({150, 0}), below);
    // A group below that ignores its parents decides for itself.
    auto* own = inner->AddComponent<CanvasGroup>();
    own->ignoreParentGroups = true;
    EXPECT_EQ(events.Raycast({0, 0}), inner);
    own->SetEnabled(false);
    group->blocksRaycasts = true;

    // A mask clips its children's hits to its rect; the part outside reaches what is below.
    panel->AddComponent<RectMask2D>();
    GameObject* overhang = Target("Overhang", panel, {250, 0}, {200, 100});  // x 150..350, mask ends at 200
    EXPECT_EQ(events.Raycast({175, 0}), overhang);
    EXPECT_EQ(events.Raycast({300, 0}), below);
    panel->GetComponent<RectMask2D>()->SetEnabled(false);
    EXPECT_EQ(events.Raycast({300, 0}), overhang);
    panel->AddComponent<Mask>();
    EXPECT_EQ(events.Raycast({300, 0}), below);
}

TEST_F(EventSystemTest, AClickIsAPressAndReleaseOnTheSameButton) {
    int a = 0, b = 0, any = 0;
    MakeButton("A", canvas, {-200, 0}, {200, 100}, a);
    MakeButton("B", canvas, {200, 0}, {200, 100}, b);
    events.onPointerDown.AddListener([&any](Vec2) { ++any; });

    Tap({-200, 0});
    EXPECT_EQ(a, 1);
    // Released on another button, or dragged away and back: no click.
    events.PointerDown({-200, 0});
    events.PointerUp({200, 0});
    events.PointerDown({-200, 0});
    events.PointerMove({-200, 40});
    events.PointerMove({-200, 0});
    events.PointerUp({-200, 0});
    // A small wobble stays a click.
    events.PointerDown({-200, 0});
    events.PointerMove({-195, 5});
    events.PointerUp({-195, 5});
    // A tap on nothing still reaches the global listener.
    Tap({0, 800});
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 5);
}

TEST_F(EventSystemTest, ANonInteractableButtonSwallowsTheClick) {
    int below = 0, top = 0;
    MakeButton("Below", canvas, {0, 0}, {600, 600}, below);
    Button* button = MakeButton("Top", canvas, {0, 0}, {200, 100}, top);

    button->SetInteractable(false);
    Tap({0, 0});
    EXPECT_EQ(top, 0);
    EXPECT_EQ(below, 0);
    std::string why;
    EXPECT_FALSE(events.Click(button->gameObject(), &why));
    EXPECT_NE(why.find("not interactable"), std::string::npos) << why;

    button->SetInteractable(true);
    auto* group = canvas->AddComponent<CanvasGroup>();
    group->interactable = false;
    EXPECT_FALSE(button->IsInteractable());
    Tap({0, 0});
    EXPECT_EQ(top + below, 0);

    group->interactable = true;
    Tap({0, 0});
    EXPECT_EQ(top, 1);
    EXPECT_EQ(below, 0);
}

TEST_F(EventSystemTest, ClickForTheDriverGoesThroughTheHitTest) {
    int clicks = 0, coverClicks = 0;
    Button* button = MakeButton("Btn", canvas, {100, 100}, {200, 100}, clicks);
    GameObject* label = Box("Label", button->gameObject(), {0, 0}, {50, 20});  // no graphic of its own
    EXPECT_TRUE(events.Click(button->gameObject()));
    EXPECT_TRUE(events.Click(label));  // lands on its button
    EXPECT_EQ(clicks, 2);

    std::string why;
    MakeButton("Cover", canvas, {100, 100}, {50, 50}, coverClicks);
    EXPECT_FALSE(events.Click(button->gameObject(), &why));
    EXPECT_NE(why.find("covered by Canvas/Cover"), std::string::npos) << why;
    EXPECT_EQ(clicks + coverClicks, 2);  // nothing was sent

    button->gameObject()->SetActive(false);
    EXPECT_FALSE(events.Click(button->gameObject(), &why));
    EXPECT_NE(why.find("not active"), std::string::npos) << why;

    // Scrolled out of its viewport's mask: nothing takes the pointer there.
    GameObject* view = Target("View", canvas, {-300, -500}, {200, 200});
    view->AddComponent<RectMask2D>();
    GameObject* far = Target("Far", view, {0, 300}, {100, 100});
    EXPECT_FALSE(events.Click(far, &why));
    EXPECT_NE(why.find("nothing at"), std::string::npos) << why;
}

namespace {

// A 400 x 400 vertical scroll view at the canvas centre with a 1000-high content whose top
// starts at the view's top, and a button near the top of the content.
struct ScrollTest : EventSystemTest {
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    int clicks = 0;
    std::vector<Vec2> reports;

    void SetUp() override {
        EventSystemTest::SetUp();
        GameObject* view = Target("Scroll", canvas, {0, 0}, {400, 400});
        view->AddComponent<RectMask2D>();
        GameObject* c = Box("Content", view, {0, 0}, {0, 1000});
        content = c->transform();
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5f, 1});
        content->SetAnchoredPosition({0, 0});
        MakeButton("Btn", c, {0, 400}, {200, 100}, clicks);  // world y 50..150
        scroll = view->AddComponent<ScrollRect>();
        scroll->SetContent(content);
        scroll->horizontal = false;
        scroll->onValueChanged.AddListener([this](Vec2 p) { reports.push_back(p); });
    }
};

} // namespace

TEST_F(ScrollTest, ADragScrollsInsteadOfClickingAndStopsAtTheEnds) {
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
    events.PointerDown({0, 100});
    events.PointerMove({30, 150});
    events.PointerMove({60, 300});
    EXPECT_EQ(content->anchoredPosition(), (Vec2{0, 200}));  // follows the pointer from the press, on y only
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(reports.back().y, 1 - 200.0f / 600, 1e-4);

    events.PointerMove({0, 1500});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);  // its bottom at the view's bottom
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
    events.PointerMove({0, -2000});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
    events.PointerUp({0, 100});
    EXPECT_EQ(clicks, 0);

    // Without a drag the button inside still clicks; a disabled scroll view does not move.
    Tap({0, 100});
    EXPECT_EQ(clicks, 1);
    scroll->SetEnabled(false);
    events.PointerDown({0, 0});
    events.PointerMove({0, 200});
    events.PointerUp({0, 200});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
}

TEST_F(ScrollTest, TheWheelScrollsByStepsWithinTheEnds) {
    events.Scroll({0, -100}, {0, -1});  // towards the user: further down the list
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, scroll->scrollSensitivity);
    events.Scroll({0, 0}, {0, 3});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
    events.Scroll({0, 0}, {0, -100});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);
    events.Scroll({0, 0}, {0, -1});  // at the end already
    events.Scroll({0, 600}, {0, 1});  // not over the view
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);
    EXPECT_EQ(reports.size(), 3u);  // the last two steps moved nothing
}

TEST_F(ScrollTest, ContentGlidesOnAfterADragAndSlowsDown) {
    events.PointerDown({0, -100});
    for (int i = 1; i <= 5; ++i) {
        events.PointerMove({0, -100 + 15.0f * i});
        loop.RunFrames(1);
    }
    events.PointerUp({0, -25});
    float released = content->anchoredPosition().y;
    EXPECT_FLOAT_EQ(released, 75);
    EXPECT_GT(scroll->velocity().y, 100);
    loop.Advance(0.25);
    float later = content->anchoredPosition().y;
    EXPECT_GT(later, released);
    loop.Advance(10);
    EXPECT_EQ(scroll->velocity(), (Vec2{}));
    EXPECT_LE(content->anchoredPosition().y, 600);
    EXPECT_GT(content->anchoredPosition().y, later);

    // A press stops a glide at once.
    scroll->SetVelocity({0, -500});
    loop.RunFrames(1);
    events.PointerDown({0, 0});
    EXPECT_EQ(scroll->velocity(), (Vec2{}));
    events.PointerUp({0, 0});
}

TEST_F(ScrollTest, NormalizedPositionMovesTheContentAndCodeMovesAreReported) {
    scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_NEAR(content->anchoredPosition().y, 450, 1e-3);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0].y, 0.25f, 1e-4);

    // Moved by code: reported in the next frame; moved out of range: clamped back.
    content->SetAnchoredPosition({0, 2000});
    loop.RunFrames(1);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NEAR(reports[1].y, 0, 1e-4);

    // A content shorter than the view stays at the top.
    content->SetSizeDelta({0, 300});
    loop.RunFrames(1);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
}

TEST_F(EventSystemTest, IsPointerOverGameObjectFollowsTheLastPosition) {
    Target("Panel", canvas, {0, 0}, {100, 100});
    events.PointerMove({0, 0});
    EXPECT_TRUE(events.IsPointerOverGameObject());
    events.PointerMove({300, 0});
    EXPECT_FALSE(events.IsPointerOverGameObject());
}

// Queued input waits for the frame's Update step and arrives in the order queued; a drag
// queued in pieces is still a drag, and input queued while the queue is delivered waits for
// the next frame.
TEST_F(EventSystemTest, QueuedInputArrivesInOrderInTheNextFrame) {
    int clicks = 0;
    MakeButton("Btn", canvas, {0, 0}, {200, 200}, clicks);
    events.Queue([](EventSystem& e) { e.PointerDown({0, 0}); });
    events.Queue([](EventSystem& e) { e.PointerMove({0, 90}); });
    events.Queue([](EventSystem& e) { e.PointerUp({0, 90}); });
    events.Queue([](EventSystem& e) { e.PointerDown({0, 0}); });
    events.Queue([](EventSystem& e) {
        e.PointerUp({0, 0});
        e.Queue([](EventSystem& later) {
            later.PointerDown({0, 0});
            later.PointerUp({0, 0});
        });
    });
    EXPECT_EQ(clicks, 0);
    loop.RunFrames(1);
    EXPECT_EQ(clicks, 1);  // the first press became a drag
    EXPECT_EQ(events.QueuedCount(), 1u);
    loop.RunFrames(1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(events.QueuedCount(), 0u);
}
