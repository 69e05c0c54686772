/*
 * Writes small JSON templates into the headless host's data folder, then shows and closes popups
 * and pages by name and checks what hangs under the layout layers. The popup manager keeps a queue
 * of open popups, and each step that changes it is also seen through messages on the shared
 * messenger, which a local log collects in order. Animations and removals move on only when a test
 * runs the host's loop, so the seconds passed to Advance decide which phase is looked at. The
 * layers and the managers must exist before the first show call, and SetUp builds them for each
 * test.
 */
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/PageManager.h"
#include "app/PopupBase.h"
#include "app/PopupManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Image.h"

#include "platform/ui/Button.h"

#include "platform/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The closing message that the tests hand to Close. It must differ from EVENT_GAME_OPEN_OTHER_UI,
// because the log tells the two apart by id alone and casts the data of the other one to bool.
constexpr std::uint32_t kClosedId = 0x7101;

// A popup whose panel rests at `restY`.
std::string PopupTemplate(const std::string& name, int restY) {
    // The literal is cut open where the name and the rest position go in. The 0x80 at the end of
    // the backdrop colour would be an alpha of about 0.5, which is neither the 0.4 nor the 0.8
    // that the fade test expects, so those values have to come from the popup and not from the
    // template.
    return R"({"name": ")" + name + R"(",
      "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]},
      "components": [{"type": "PopupBase", "bg": "Bg", "content": "Content"}],
      "children": [
        {"name": "Bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1]},
         "components": [{"type": "Image", "color": "#20103080"}]},
        {"name": "Content", "rect": {"pos": [0, )" + std::to_string(restY) + R"(], "size": [600, 400]},
         "components": [{"type": "Image"}],
         "children": [{"name": "BtnOk", "rect": {"size": [200, 80]},
                       "components": [{"type": "Image"}, {"type": "Button"}]}]}]})";
}

std::string ScreenTemplate(const std::string& name) {
    return R"({"name": ")" + name + R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1]},
      "components": [{"type": "Image"}]})";
}

// Writes down the popup messages in order: "open", "closed" (kClosedId) and "other-ui false".
struct MessageLog {
    std::vector<std::string> lines;
    // Set before Close is called, so that the panel's position is read inside the closing message
    // itself. By the time Advance returns, the popup and its panel are gone.
    qg::Ref<qg::GameObject> watchedPanel;
    float panelYAtClose = 0;

    // Registers this object's address, so a log must stay where it was built while it listens. The
    // destructor hands back the same object and method pairs, as the log is a local that dies
    // before the fixture does.
    MessageLog() {
        GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_OPEN_OTHER_UI, {this, &MessageLog::Hear});
        GameConst::Messenger().RegisterEvent(kClosedId, {this, &MessageLog::Hear});
    }
    ~MessageLog() {
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_OPEN_OTHER_UI, {this, &MessageLog::Hear});
        GameConst::Messenger().UnRegisterEvent(kClosedId, {this, &MessageLog::Hear});
    }
    void Hear(std::uint32_t type, const std::any& data) {
        if (type == kClosedId) {
            lines.push_back("closed");
            if (watchedPanel) panelYAtClose = watchedPanel->transform()->localPosition().y;
        } else {
            // The data has to hold exactly a bool: any_cast throws std::bad_any_cast on any other
            // type, which fails the test instead of logging a wrong word.
            lines.push_back(std::any_cast<bool>(data) ? "open" : "other-ui false");
        }
    }
};

class PopupManagerTest : public ::testing::Test {
protected:
    // The order matters: component types are registered before a template naming PopupBase is
    // instantiated, the files are written before the folder is used, and the layers exist before
    // the managers that fill them.
    void SetUp() override {
        RegisterAppFrameComponents();
        folder_ = host_.dataDir() / "prefabs";
        std::filesystem::create_directories(folder_);
        Write("PopA", PopupTemplate("PopA", -100));
        Write("PopB", PopupTemplate("PopB", 250));
        Write("HomePage", ScreenTemplate("HomePage"));
        Write("GamePage", ScreenTemplate("GamePage"));
        Write("Loading", ScreenTemplate("Loading"));
        qg::Templates::SetFolder(folder_);

        GameLayout::CreateLayers(host_.engine());
        qg::GameObject* main = qg::GameObject::Create("Main");
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());
        GameConst::GuidePopupMgr().Reset(main->AddComponent<GuidePopupManager>());
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
    }
    // The folder is set through a static call and would outlast the fixture, pointing later tests
    // at this host's directory.
    void TearDown() override { qg::Templates::SetFolder({}); }

    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // can be read by the very next line. Writing a name again replaces the old content.
    void Write(const std::string& name, const std::string& json) { std::ofstream(folder_ / (name + ".json")) << json; }
    PopupManager& popups() { return *GameConst::PopupMgr(); }
    // Names come in child order, which is also the drawing order: the last one lies on top.
    std::vector<std::string> ChildNames(qg::RectTransform* layer) {
        std::vector<std::string> names;
        for (int i = 0; i < layer->childCount(); ++i) names.push_back(layer->GetChild(i)->gameObject()->name());
        return names;
    }
    // Paths start below the popup layer, for example "PopA/Content/BtnOk". Popups keep the plain
    // template name there, while pages carry the "(Clone)" suffix.
    qg::GameObject* Popup(const std::string& path) { return GameLayout::PopupLayout()->gameObject()->Find(path); }
    qg::GameObject* Panel(const std::string& popup) { return Popup(popup + "/Content"); }

    qg::HeadlessHost host_;
    std::filesystem::path folder_;
};

} // namespace

// The second call for the same name must leave one child, one queue entry and one "open" message.
TEST_F(PopupManagerTest, APopupOpenUnderItsNameIsNotCreatedTwice) {
    MessageLog log;
    popups().ShowPopup("PopA");
    popups().ShowPopup("PopA");
    host_.loop().RunFrames(1);
    EXPECT_EQ(ChildNames(GameLayout::PopupLayout().Get()), (std::vector<std::string>{"PopA"}));
    EXPECT_EQ(popups().queue().size(), 1u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"open"}));
    EXPECT_TRUE(popups().CheckUIIsOpen("PopA"));

    // No template: nothing is made and nothing announced.
    EXPECT_FALSE(GameConst::GetResourceByName("NoSuchPopup"));
    popups().ShowPopup("NoSuchPopup");
    EXPECT_EQ(popups().queue().size(), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(PopupManagerTest, ThePanelSlidesInFromAboveAndTheBackdropFadesUp) {
    popups().ShowPopup("PopA");
    qg::GameObject* panel = Panel("PopA");
    auto* bg = Popup("PopA/Bg")->GetComponent<qg::Image>();
    // Read before any frame has run: the panel is put 2600 above its rest position at once, here
    // at -100 + 2600 = 2500, and the backdrop starts at 0.4.
    EXPECT_FLOAT_EQ(panel->transform()->localPosition().y, -100 + 2600);
    EXPECT_FLOAT_EQ(bg->alpha(), 0.4f);
    host_.loop().Advance(0.31);
    EXPECT_FLOAT_EQ(panel->transform()->localPosition().y, -100);
    // The slide is over within 0.31 s, but the backdrop is checked only after 0.62 s in all, when
    // it has reached 0.8.
    host_.loop().Advance(0.31);
    EXPECT_FLOAT_EQ(bg->alpha(), 0.8f);
}

TEST_F(PopupManagerTest, ClosingTheTopPopupRePlacesTheOneBelowThenAnnouncesInOrder) {
    MessageLog log;
    popups().ShowPopup("PopA");
    popups().ShowPopup("PopB");
    host_.loop().Advance(0.5);
    // Both stay visible; the newer is drawn on top.
    EXPECT_EQ(ChildNames(GameLayout::PopupLayout().Get()), (std::vector<std::string>{"PopA", "PopB"}));
    EXPECT_TRUE(Popup("PopA")->activeInHierarchy());
    // Drops the two "open" lines of the show calls, so that the next "open" can only come from
    // PopA being placed again.
    log.lines.clear();

    auto* popB = Popup("PopB")->GetComponent<PopupBase>();
    log.watchedPanel.Reset(Panel("PopB"));
    popB->Close("PopB", kClosedId);
    host_.loop().Advance(0.35);
    // PopA is placed again first, then the closing message goes out, and the false notice comes
    // last. Listeners to the closing message can therefore count on the popup below being
    // announced already.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"open", "closed", "other-ui false"}));
    // An offset from the rest position would have given 250 + 2600 = 2850.
    EXPECT_FLOAT_EQ(log.panelYAtClose, 2600);  // absolute, whatever the rest position (250)
    EXPECT_EQ(ChildNames(GameLayout::PopupLayout().Get()), (std::vector<std::string>{"PopA"}));
    ASSERT_EQ(popups().queue().size(), 1u);

    // The last one: only its own message and the closing notice.
    log.lines.clear();
    log.watchedPanel.Reset(Panel("PopA"));
    // With nothing left below, no popup is placed again, so the "open" line is missing this time.
    Popup("PopA")->GetComponent<PopupBase>()->Close("PopA", kClosedId);
    host_.loop().Advance(0.35);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"closed", "other-ui false"}));
    EXPECT_FLOAT_EQ(log.panelYAtClose, 2600);
    EXPECT_TRUE(popups().queue().empty());
    EXPECT_EQ(GameLayout::PopupLayout()->childCount(), 0);
}

TEST_F(PopupManagerTest, ClosingANameThatIsNotOpenOnlyRePlacesTheNewest) {
    MessageLog log;
    popups().ClosePopup("PopA");  // empty queue: nothing at all
    EXPECT_TRUE(log.lines.empty());

    popups().ShowPopup("PopA");
    log.lines.clear();
    // PopB is not in the queue, so nothing is removed, yet PopA as the newest entry is placed
    // again. That sends "open" a second time but makes no second copy.
    popups().ClosePopup("PopB");
    host_.loop().RunFrames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"open"}));
    EXPECT_EQ(ChildNames(GameLayout::PopupLayout().Get()), (std::vector<std::string>{"PopA"}));
}

TEST_F(PopupManagerTest, ShowPageLeavesOnePageNamedAfterItsTemplateWithClone) {
    PageManager& pages = *GameConst::PageMgr();
    pages.ShowPage("HomePage");
    host_.loop().RunFrames(1);
    pages.ShowPage("GamePage");
    // The old page goes at the end of the frame.
    EXPECT_EQ(ChildNames(GameLayout::PageLayout().Get()), (std::vector<std::string>{"HomePage(Clone)", "GamePage(Clone)"}));
    host_.loop().RunFrames(1);
    EXPECT_EQ(ChildNames(GameLayout::PageLayout().Get()), (std::vector<std::string>{"GamePage(Clone)"}));
    auto* page = GameLayout::PageLayout()->GetChild(0);
    // The comparison includes z, which is 0 and not 1 for a shown page.
    EXPECT_EQ(page->localScale(), (qg::Vec3{1, 1, 0}));
    EXPECT_EQ(dynamic_cast<qg::RectTransform*>(page)->size(), GameLayout::PageLayout()->size());

    // A page without a template leaves the current one in place.
    pages.ShowPage("NoSuchPage");
    host_.loop().RunFrames(1);
    EXPECT_EQ(ChildNames(GameLayout::PageLayout().Get()), (std::vector<std::string>{"GamePage(Clone)"}));

    // Closing takes the template name without "(Clone)", and the page leaves the layer only once a
    // frame has run.
    pages.ClosePage("GamePage");
    host_.loop().RunFrames(1);
    EXPECT_EQ(GameLayout::PageLayout()->childCount(), 0);
}

TEST_F(PopupManagerTest, HideLoadingClearsTheTopLayerAndDoesNothingWhenItIsEmpty) {
    PageManager& pages = *GameConst::PageMgr();
    // The layer is still empty here, so the call has to cope with having no child to remove.
    pages.hideLoading();
    host_.loop().RunFrames(1);
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 0);

    pages.showLoading();
    EXPECT_EQ(ChildNames(GameLayout::TopLayout().Get()), (std::vector<std::string>{"Loading(Clone)"}));
    pages.hideLoading();
    host_.loop().RunFrames(1);
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 0);
}

TEST_F(PopupManagerTest, AClosingPopupTakesNoMoreClicks) {
    popups().ShowPopup("PopA");
    host_.loop().Advance(0.5);
    auto* button = Popup("PopA/Content/BtnOk")->GetComponent<qg::Button>();
    int presses = 0;
    button->onClick.AddListener([&] { ++presses; });
    // Shows that the button does react while the popup is open. Without this the refused clicks
    // below would prove nothing.
    ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject()));
    EXPECT_EQ(presses, 1);

    Popup("PopA")->GetComponent<PopupBase>()->Close("PopA", kClosedId);
    // No frame runs between Close and this click, so input has to be shut off by Close itself and
    // not by a later step of the animation.
    EXPECT_FALSE(qg::EventSystem::Current()->Click(button->gameObject()));  // during the slide-out
    host_.loop().Advance(0.1);
    EXPECT_FALSE(qg::EventSystem::Current()->Click(button->gameObject()));
    EXPECT_EQ(presses, 1);
}

TEST_F(PopupManagerTest, APopupWithAFixedSizeRootFillsTheLayerAndItsBackdropTakesTaps) {
    // Most popup templates give their root the screen's size at the centre.
    std::string json = PopupTemplate("PopFixed", 0);
    // Only the root's rect has the offsets after the anchors, so the search finds the root and
    // leaves the backdrop's rect alone. If PopupTemplate is reworded, find returns npos and
    // replace throws std::out_of_range.
    json.replace(json.find(R"("anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0])"),
                 std::string(R"("anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0])").size(),
                 R"("size": [1080, 1920])");
    Write("PopFixed", json);
    // A button on the page below, outside the popup's panel.
    qg::GameObject* page = qg::Templates::Instantiate("HomePage");
    GameLayout::PlaceStretched(page, GameLayout::PageLayout().Get());
    qg::GameObject* under = qg::GameObject::Create("Under", page->transform());
    under->transform()->SetSizeDelta({200, 200});
    // Covers y from -900 to -700, inside a centred 1920-high screen that ends at -960, and well
    // below the panel, which spans -200 to 200.
    under->transform()->SetLocalPosition({0, -800, 0});
    under->AddComponent<qg::Image>();
    int pressed = 0;
    under->AddComponent<qg::Button>()->onClick.AddListener([&] { ++pressed; });

    popups().ShowPopup("PopFixed");
    host_.loop().Advance(0.7);
    const qg::Rect backdrop = Popup("PopFixed/Bg")->transform()->WorldRect();
    EXPECT_GE(backdrop.width, 1080);  // covers the screen
    EXPECT_GE(backdrop.height, 1920);
    // The point is the middle of the button below, so the backdrop must win by lying above it. The
    // pointer events that follow go by position, unlike Click, which names its target.
    EXPECT_EQ(qg::EventSystem::Current()->Raycast({0, -800}), Popup("PopFixed/Bg"));
    qg::EventSystem::Current()->PointerDown({0, -800});
    qg::EventSystem::Current()->PointerUp({0, -800});
    EXPECT_EQ(pressed, 0);
}
