// Where the reward fly-ins land, against the real screens: the coin and diamond sprays on the
// lobby's counters, the piggy-bank spray on the result popup's piggy bank at its resting place,
// and each granted tool on its own button of the in-game page. The layer sits over every screen
// as the game sets it up, and the screens are laid out as the page and popup managers place
// them; only the widgets' places are read, so the screens are kept asleep.
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/ShowRewardAni.h"
#include "board/BoardComponents.h"
#include "board/NewGameResult.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "screens/ScreensComponents.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using qg::GameObject;
using qg::RectTransform;

qg::Rect WorldRectOf(GameObject* o) { return static_cast<RectTransform*>(o->transform())->WorldRect(); }

bool Inside(qg::Vec3 p, const qg::Rect& r) { return r.Contains({p.x, p.y}); }

class ShowRewardAniTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        RegisterScreensComponents();
        GameLayout::CreateLayers(host_.engine());
        // Over everything, as the start-up makes it.
        layer_.Reset(qg::Templates::Instantiate("ShowRewardAni"));
        ASSERT_TRUE(layer_);
        host_.loop().RunFrames(1);  // the layer starts: it listens and fills its pools
    }
    void TearDown() override {
        if (layer_) GameObject::DestroyImmediate(layer_.Get());
    }

    // A screen template placed over its layer as the managers place it, inside a sleeping
    // holder: its widgets have their places, its behaviours do not run.
    GameObject* Place(const char* name, RectTransform* layer) {
        GameObject* holder = GameObject::Create(std::string(name) + "Holder");
        holder->SetActive(false);
        GameLayout::PlaceStretched(holder, layer);
        holder->SetActive(false);
        GameObject* screen = qg::Templates::Instantiate(name, holder->transform());
        EXPECT_NE(screen, nullptr) << name;
        if (screen) GameLayout::PlaceStretched(screen, holder->transform());
        holders_.push_back(holder);
        return screen;
    }
    static qg::Rect Widget(GameObject* screen, const std::string& path) {
        GameObject* widget = screen ? screen->Find(path) : nullptr;
        EXPECT_NE(widget, nullptr) << path;
        return widget ? WorldRectOf(widget) : qg::Rect{};
    }
    // The layer's copies of a template that are in flight.
    std::vector<GameObject*> Flying(const std::string& icon) const {
        std::vector<GameObject*> out;
        for (auto& child : layer_->children())
            if (child->Alive() && child->activeSelf() && child->name() == icon + "(Clone)") out.push_back(child.get());
        return out;
    }

    qg::HeadlessHost host_;
    qg::Ref<GameObject> layer_;
    std::vector<GameObject*> holders_;
};

TEST_F(ShowRewardAniTargetsTest, SpraysLandOnTheCountersAndThePiggyBankOfTheScreensThatShowThem) {
    GameObject* lobby = Place("HomePage", GameLayout::PageLayout().Get());
    GameObject* result = Place("NewGameResult", GameLayout::PopupLayout().Get());
    ASSERT_TRUE(lobby && result);
    // The result popup's top panel at rest, where its opening brings it.
    auto* popup = result->GetComponent<NewGameResult>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->TransTop);
    const qg::Vec3 top = popup->TransTop->localPosition();
    popup->TransTop->SetLocalPosition({top.x, popup->_topEndY, top.z});

    struct Target {
        const char* what;
        qg::Rect counter, icon;
    };
    struct Case {
        std::uint32_t message;
        std::any amount;
        const char* icon;
        Target target;
    };
    const Case cases[] = {
        {EventName::EVENT_GAME_ADD_COINS_ANI, 25.0, "Coin",
         {"lobby coin counter", Widget(lobby, "TopBar/CoinCounter"), Widget(lobby, "TopBar/CoinCounter/Icon")}},
        {EventName::EVENT_GAME_ADD_DIAMOND_ANI, 3, "Diamond",
         {"lobby diamond counter", Widget(lobby, "TopBar/DiamondCounter"), Widget(lobby, "TopBar/DiamondCounter/Icon")}},
        {EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, 1.5f, "Coin",
         {"result piggy bank", Widget(result, "Content/TransTop/Bg"), Widget(result, "Content/TransTop/PiggyIcon")}},
    };
    // Only the places were wanted: the screens go before anything runs.
    for (GameObject* holder : holders_) GameObject::DestroyImmediate(holder);
    holders_.clear();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.what);
        GameConst::Messenger().SendEvent(c.message, c.amount);
        const auto flying = Flying(c.icon);
        ASSERT_GE(flying.size(), 6u);
        host_.loop().Advance(0.95);  // the move ended at 0.9 s
        for (GameObject* icon : flying) {
            const qg::Vec3 at = icon->transform()->position();
            EXPECT_TRUE(Inside(at, c.target.counter)) << at.x << ", " << at.y;
            EXPECT_TRUE(Inside(at, c.target.icon)) << at.x << ", " << at.y;
        }
        host_.loop().Advance(0.6);
    }
}

TEST_F(ShowRewardAniTargetsTest, EachGrantedToolFliesToItsOwnButtonOnTheInGamePage) {
    GameObject* page = Place("GamePage", GameLayout::PageLayout().Get());
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* tool;
        qg::Rect button;
        std::vector<qg::Rect> others;
    };
    const qg::Rect remove = Widget(page, "Board/Bottom/BtnRemove");
    const qg::Rect refresh = Widget(page, "Board/Bottom/BtnRefresh");
    const qg::Rect undo = Widget(page, "Board/Bottom/BtnUndo");
    const Case cases[] = {
        {"remove", remove, {refresh, undo}},
        {"refresh", refresh, {remove, undo}},
        {"undo", undo, {remove, refresh}},
    };
    for (GameObject* holder : holders_) GameObject::DestroyImmediate(holder);
    holders_.clear();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_ANI, std::string(c.tool));
        GameObject* icon = layer_->Find(std::string("GoTool/Tool_") + c.tool);
        ASSERT_NE(icon, nullptr);
        host_.loop().Advance(0.95);  // popped, rested, moved (0.7 to 0.9 s)
        const qg::Vec3 at = icon->transform()->position();
        EXPECT_TRUE(Inside(at, c.button)) << at.x << ", " << at.y;
        EXPECT_NEAR(at.x, c.button.center().x, 1);
        EXPECT_NEAR(at.y, c.button.center().y, 1);
        for (const qg::Rect& other : c.others) EXPECT_FALSE(Inside(at, other));
        host_.loop().Advance(0.3);
    }
}

} // namespace
