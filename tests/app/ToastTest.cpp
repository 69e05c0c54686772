#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/Toast.h"
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        toast_ = qg::Templates::Instantiate("Toast");
        ASSERT_NE(toast_, nullptr);
        host_.loop().RunFrames(1);  // starts: listens for SHOW_TOAST
    }
    void TearDown() override { qg::Time::timeScale = 1; }

    // The texts of the toasts on screen, oldest first (the hidden template is not one).
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (auto& child : toast_->children())
            if (child->Alive() && child->activeSelf() && child->name() == "Tip(Clone)")
                texts.push_back(child->GetComponentInChildren<qg::Text>()->text());
        return texts;
    }
    using Texts = std::vector<std::string>;

    qg::HeadlessHost host_;
    qg::GameObject* toast_ = nullptr;
};

} // namespace

TEST_F(ToastTest, PartsSplitAtHashShowOneAfterAnother1Point7SecondsApart) {
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string("first#second#third"));
    EXPECT_EQ(Shown(), Texts{"first"});
    EXPECT_FLOAT_EQ(toast_->children().back()->transform()->localScale().x, 0.3f);

    host_.loop().Advance(0.25);
    EXPECT_FLOAT_EQ(toast_->children().back()->transform()->localScale().x, 1);
    host_.loop().Advance(1.4);  // 1.65 s: the first is gone (about 1.4 s of life), the second not due
    EXPECT_EQ(Shown(), Texts{});
    host_.loop().Advance(0.1);  // 1.75 s
    EXPECT_EQ(Shown(), Texts{"second"});
    host_.loop().Advance(1.6);  // 3.35 s
    EXPECT_EQ(Shown(), Texts{});
    host_.loop().Advance(0.1);  // 3.45 s
    EXPECT_EQ(Shown(), Texts{"third"});
    host_.loop().Advance(2);
    EXPECT_EQ(Shown(), Texts{});
    // Every toast was a copy of the template; the template itself stays hidden.
    EXPECT_FALSE(toast_->Find("Tip")->activeSelf());
    EXPECT_EQ(toast_->children().size(), 1u);
}

TEST_F(ToastTest, EmptyPartsAreToastsTooAndATextWithoutHashIsOne) {
    struct Case {
        std::string text;
        Texts atOnce, after1Point75, after3Point45;
    };
    const Case cases[] = {
        {"plain", {"plain"}, {}, {}},
        {"", {""}, {}, {}},
        {"a##b", {"a"}, {""}, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, c.text);
        EXPECT_EQ(Shown(), c.atOnce);
        host_.loop().Advance(1.75);
        EXPECT_EQ(Shown(), c.after1Point75);
        host_.loop().Advance(1.7);
        EXPECT_EQ(Shown(), c.after3Point45);
        host_.loop().Advance(2);
    }
}

TEST_F(ToastTest, TheHoldIsRealTimeAndTheSpacingGameTime) {
    qg::Time::timeScale = 0.5f;
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string("a#b"));
    // Growing takes 0.4 s of real time at half speed, the hold 1 s, shrinking 0.4 s.
    host_.loop().Advance(1.7);
    EXPECT_EQ(Shown(), Texts{"a"});
    host_.loop().Advance(0.2);
    EXPECT_EQ(Shown(), Texts{});
    // The second part is due at 1.7 s of game time: 3.4 s of real time.
    host_.loop().Advance(1.4);
    EXPECT_EQ(Shown(), Texts{});
    host_.loop().Advance(0.15);
    EXPECT_EQ(Shown(), Texts{"b"});
}

TEST_F(ToastTest, AToastStopsListeningWhenDestroyed) {
    qg::GameObject::Destroy(toast_);
    host_.loop().RunFrames(1);
    EXPECT_EQ(GameConst::Messenger().HandlerCount(EventName::SHOW_TOAST), 0u);
}

// A toast is not laid over a button to be pressed next: not over one already there, nor over
// one of a popup that grows in with it; with nothing in the way it keeps its place.
TEST_F(ToastTest, MovesClearOfTheButtonsOnScreen) {
    qg::GameObject* canvas = qg::GameObject::Create("Popups");
    canvas->transform()->SetSizeDelta({1080, 1920});
    canvas->AddComponent<qg::Canvas>()->sortingOrder = 5;
    auto addButton = [&](const char* name, qg::Vec2 at) {
        qg::GameObject* b = qg::GameObject::Create(name, canvas->transform());
        b->transform()->SetSizeDelta({440, 140});
        b->transform()->SetAnchoredPosition(at);
        b->AddComponent<qg::Image>();
        return b->AddComponent<qg::Button>();
    };
    auto tipRect = [&] { return toast_->children().back()->transform()->WorldRect(); };
    auto overlaps = [](qg::Rect a, qg::Rect b) {
        return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
    };
    const float home = toast_->transform()->Find("Tip")->gameObject()->transform()->anchoredPosition().y;

    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string("alone"));
    host_.loop().Advance(0.25);
    EXPECT_FLOAT_EQ(toast_->children().back()->transform()->anchoredPosition().y, home);
    host_.loop().Advance(2);

    qg::Button* claim = addButton("Claim", {0, home});
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string("over a button"));
    host_.loop().Advance(0.25);
    EXPECT_FALSE(overlaps(tipRect(), claim->gameObject()->transform()->WorldRect()));
    host_.loop().Advance(2);

    // A popup that opens with the toast: its button is small at first and reaches full size later.
    claim->gameObject()->SetActive(false);
    qg::Button* ad = addButton("Ad", {0, home - 40});
    ad->gameObject()->transform()->SetLocalScale({0.1f, 0.1f, 1});
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string("with a popup"));
    ad->gameObject()->transform()->SetLocalScale({1, 1, 1});
    host_.loop().Advance(0.25);
    EXPECT_FALSE(overlaps(tipRect(), ad->gameObject()->transform()->WorldRect()));
}
