/*
 * Drives toggles, a slider, an input field, a button and a template-built popup through setters
 * and through simulated taps, pointer moves, text and keys. Where listeners matter, their calls go
 * into a vector that is compared with the expected sequence, so order and repeats count; linked
 * graphics, anchors and labels are checked beside it. Some effects come at once, while others,
 * such as a group's starting choice or a tint after a CanvasGroup change, need loop.RunFrames
 * first. Canvas points are measured from the centre.
 */
#include "UiInteractionTestSupport.h"

#include "platform/scene/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/UiInteraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qg;

namespace {

using Calls = std::vector<std::string>;

// The log is shared by the toggles of a test, so it keeps the order between them. Tests clear it
// before a step to check that step alone.
struct WidgetsTest : InteractionScene {
    Calls calls;
    // A toggle with a checkmark child, logging "<name>+" and "<name>-" on changes.
    Toggle* MakeToggle(const std::string& name, GameObject* parent, Vec2 centre, ToggleGroup* group) {
        GameObject* o = Target(name, parent, centre, {100, 100});
        auto* t = o->AddComponent<Toggle>();
        // Target's object already carries a Graphic, so the checkmark's can be fetched at once.
        t->SetGraphic(Target(name + "Check", o, {0, 0}, {50, 50})->GetComponent<Graphic>());
        t->SetGroup(group);
        // Added last, so a change made while joining the group is not logged by this toggle. The
        // name is captured by value because the parameter may be gone when the listener runs.
        t->onValueChanged.AddListener([this, name](bool on) { calls.push_back(name + (on ? "+" : "-")); });
        return t;
    }
};

} // namespace

TEST_F(WidgetsTest, AToggleGroupKeepsOneToggleOn) {
    GameObject* tabs = Box("Tabs", canvas, {0, 0}, {600, 100});
    auto* group = tabs->AddComponent<ToggleGroup>();
    Toggle* a = MakeToggle("A", tabs, {-200, 0}, group);
    Toggle* b = MakeToggle("B", tabs, {0, 0}, group);
    Toggle* c = MakeToggle("C", tabs, {200, 0}, group);
    loop.RunFrames(1);  // the group starts with none on: its first goes on
    EXPECT_EQ(calls, (Calls{"A+"}));
    EXPECT_TRUE(a->graphic()->enabled());
    EXPECT_FALSE(b->graphic()->enabled());

    calls.clear();
    // Turning B on turns A off as a side effect, and A's listener is told first.
    b->SetIsOn(true);
    EXPECT_EQ(calls, (Calls{"A-", "B+"}));
    EXPECT_FALSE(a->isOn());
    EXPECT_FALSE(a->graphic()->enabled());
    EXPECT_TRUE(b->graphic()->enabled());

    calls.clear();
    b->SetIsOn(true);   // no change
    b->SetIsOn(false);  // the last one on stays on
    Tap({0, 0});        // so does a click on it
    EXPECT_TRUE(b->isOn());
    EXPECT_EQ(calls, Calls{});
    Tap({200, 0});
    EXPECT_EQ(calls, (Calls{"B-", "C+"}));

    calls.clear();
    // With this set, the kind of tap that was refused for B is accepted for C, and the group may
    // be left with none on.
    group->allowSwitchOff = true;
    Tap({200, 0});
    EXPECT_EQ(calls, (Calls{"C-"}));
    EXPECT_FALSE(group->AnyTogglesOn());

    calls.clear();
    // Silent setting still keeps the group's rule: turning C on turns A off, and neither change is
    // reported.
    a->SetIsOnWithoutNotify(true);
    c->SetIsOnWithoutNotify(true);
    EXPECT_FALSE(a->isOn());
    EXPECT_EQ(calls, Calls{});

    // Joining at run time: an 'on' newcomer turns the member that was on off.
    Toggle* d = MakeToggle("D", canvas, {0, 300}, nullptr);
    // D has no group yet, so it can be on beside C.
    d->SetIsOn(true);
    EXPECT_TRUE(c->isOn());
    calls.clear();
    d->SetGroup(group);
    // Joining does not change D's own value, so C alone reports.
    EXPECT_EQ(calls, (Calls{"C-"}));
    EXPECT_EQ(group->ActiveToggles(), std::vector<Toggle*>{d});
    d->SetGroup(nullptr);
    // D has left the group, so C going on no longer reaches it.
    c->SetIsOn(true);
    EXPECT_TRUE(d->isOn());
}

TEST_F(WidgetsTest, ASliderFollowsThePointerAndItsRange) {
    GameObject* o = Target("Slider", canvas, {0, 0}, {400, 40});  // x -200..200
    auto* slider = o->AddComponent<Slider>();
    // The slider places the fill and the handle through their anchors, as fractions of its own
    // rect, so the checks below read anchors and not positions.
    RectTransform* fill = Box("Fill", o, {0, 0}, {0, 0})->transform();
    RectTransform* handle = Target("Handle", o, {0, 0}, {20, 0})->transform();
    slider->SetFillRect(fill);
    slider->SetHandleRect(handle);
    std::vector<float> values;
    slider->onValueChanged.AddListener([&values](float v) { values.push_back(v); });

    slider->SetValue(0.25f);
    EXPECT_EQ(fill->anchorMin(), (Vec2{0, 0}));
    EXPECT_EQ(fill->anchorMax(), (Vec2{0.25f, 1}));
    EXPECT_EQ(handle->anchorMin(), (Vec2{0.25f, 0}));

    // A pointer at x maps to (x + 200) / 400: 100 gives 0.75, 150 gives 0.875, and 500 is past the
    // end and is cut to 1. Releasing at the same point adds no call.
    events.PointerDown({100, 0});  // jumps to the pointer
    events.PointerMove({150, 0});
    events.PointerMove({500, 0});
    events.PointerUp({500, 0});
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.75f, 0.875f, 1}));
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 1);

    slider->SetMaxValue(10);
    slider->SetWholeNumbers(true);
    values.clear();
    // (-68 + 200) / 400 is 0.33, which is 3.3 in a range of 10 and rounds to 3.
    Tap({-68, 0});  // 33% along
    EXPECT_FLOAT_EQ(slider->value(), 3);
    // The fill moves to 0.7 although listeners are not told, which is why 7 is absent from the
    // list below.
    slider->SetValueWithoutNotify(7);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.7f);
    // Cut to the maximum before it is reported: listeners get 10, not 20.
    slider->SetValue(20);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    EXPECT_EQ(values, (std::vector<float>{3, 10}));

    // Grabbing the handle off its centre does not make the value jump.
    slider->SetValue(7);  // handle at x 70..90
    // The grab is 5 right of the handle's centre at 80. Moving 40 to the right is a tenth of the
    // 400 wide track, one step in a range of 10, so 7 becomes 8.
    events.PointerDown({85, 0});
    EXPECT_FLOAT_EQ(slider->value(), 7);
    events.PointerMove({125, 0});
    events.PointerUp({125, 0});
    EXPECT_FLOAT_EQ(slider->value(), 8);

    slider->SetInteractable(false);
    // On an interactable slider this tap at the left end would give 0.
    Tap({-200, 0});
    EXPECT_FLOAT_EQ(slider->value(), 8);
}

TEST_F(WidgetsTest, AnInputFieldTakesTextFromCodeAndTyping) {
    GameObject* o = Target("Name", canvas, {0, 0}, {400, 80});
    auto* field = o->AddComponent<InputField>();
    auto* label = Box("Text", o, {0, 0}, {380, 60})->AddComponent<Text>();
    auto* placeholder = Box("Placeholder", o, {0, 0}, {380, 60})->AddComponent<Text>();
    field->SetTextComponent(label);
    field->SetPlaceholder(placeholder);
    Calls changes, ends;
    field->onValueChanged.AddListener([&changes](std::string s) { changes.push_back(s); });
    field->onEndEdit.AddListener([&ends](std::string s) { ends.push_back(s); });
    EXPECT_TRUE(placeholder->enabled());

    field->SetText("Ann");
    field->SetText("Ann");
    EXPECT_EQ(changes, (Calls{"Ann"}));
    EXPECT_EQ(label->text(), "Ann");
    EXPECT_FALSE(placeholder->enabled());

    field->SetCharacterLimit(5);
    // The accented e takes two bytes in UTF-8, so the five characters kept are six bytes; a limit
    // of five bytes would have lost the o.
    field->SetText("h\xC3\xA9llo w\xC3\xB6rld");  // limits count characters, not bytes
    EXPECT_EQ(field->text(), "h\xC3\xA9llo");

    // Zero lifts the limit rather than allowing no text, which the typing below relies on.
    field->SetCharacterLimit(0);
    field->SetText("");
    EXPECT_TRUE(placeholder->enabled());
    events.TextInput("x");  // not focused
    Tap({0, 0});
    ASSERT_TRUE(field->isFocused());
    events.TextInput("Zo\xC3\xAB");
    // The emoji is one character in four bytes. The newline after it is dropped and does not end
    // the edit, since the field still takes Backspace.
    events.TextInput("\xF0\x9F\x98\x80\n");
    EXPECT_EQ(field->text(), "Zo\xC3\xAB\xF0\x9F\x98\x80");
    // Backspace removes a whole character, here four bytes and next time two; taking one byte
    // would leave broken UTF-8.
    events.KeyDown(UiKey::Backspace);
    EXPECT_EQ(field->text(), "Zo\xC3\xAB");
    events.KeyDown(UiKey::Backspace);
    EXPECT_EQ(field->text(), "Zo");
    events.KeyDown(UiKey::Enter);
    EXPECT_FALSE(field->isFocused());
    // Enter has dropped the focus, so this is ignored and the end was reported once.
    events.TextInput("x");
    EXPECT_EQ(ends, (Calls{"Zo"}));

    // A press anywhere else ends the edit too.
    Tap({0, 0});
    // The press itself ends the edit, before any release. The end is reported again although the
    // text is the same as last time.
    events.PointerDown({0, 700});
    EXPECT_EQ(ends, (Calls{"Zo", "Zo"}));
    EXPECT_EQ(changes.back(), "Zo");
    EXPECT_EQ(events.focusedField(), nullptr);
}

TEST_F(WidgetsTest, TheTintFollowsPressAndInteractability) {
    GameObject* o = Target("Btn", canvas, {0, 0}, {200, 100});
    auto* g = o->GetComponent<Graphic>();
    // Not white, so that base times tint can be told from the tint alone.
    const Color base{1, 0.5f, 0.5f, 1};
    g->SetColor(base);
    auto* b = o->AddComponent<Button>();
    b->SetTargetGraphic(g);
    EXPECT_EQ(g->color(), base);

    events.PointerDown({0, 0});
    // The tint is multiplied onto a remembered base, which is what lets the release bring back
    // exactly that colour.
    EXPECT_EQ(g->color(), base * b->colors.pressedColor);
    events.PointerUp({0, 0});
    EXPECT_EQ(g->color(), base);

    // The group sits on an ancestor of the button. Its flag is a plain field, so the button takes
    // it up when a frame runs.
    auto* group = canvas->AddComponent<CanvasGroup>();
    group->interactable = false;
    loop.RunFrames(1);
    EXPECT_EQ(g->color(), base * b->colors.disabledColor);
    ComponentFacts facts;
    b->Describe(facts);
    EXPECT_EQ(facts.interactable, false);

    // A colour set meanwhile (a fade, say) becomes the new base.
    const Color faded{1, 0.5f, 0.5f, 0.5f};
    // The button has to tell this colour from its own tint. Enabling it again gives back faded,
    // with its alpha of 0.5, and not the older base.
    g->SetColor(faded);
    loop.RunFrames(1);
    EXPECT_EQ(g->color(), faded * b->colors.disabledColor);
    group->interactable = true;
    loop.RunFrames(1);
    EXPECT_EQ(g->color(), faded);
}

TEST_F(WidgetsTest, TemplatesBindTheWidgetFields) {
    // Both registrations come before Build, since the template names its graphics and widgets by
    // text.
    RegisterUiGraphics();
    RegisterUiInteraction();
    GameObject* popup = Templates::Build(Templates::Json::parse(R"({
      "name": "Popup", "rect": {"size": [600, 600]},
      "components": [{"type": "ToggleGroup"}],
      "children": [
        {"name": "TogA", "rect": {"pos": [-100, 0], "size": [100, 100]},
         "components": [{"type": "Image"}, {"type": "Toggle", "isOn": true, "group": "..", "graphic": "Check"}],
         "children": [{"name": "Check", "components": [{"type": "Image"}]}]},
        {"name": "TogB", "rect": {"pos": [100, 0], "size": [100, 100]},
         "components": [{"type": "Image"}, {"type": "Toggle", "group": "..", "graphic": "Check"}],
         "children": [{"name": "Check", "components": [{"type": "Image"}]}]},
        {"name": "Slider", "components": [{"type": "Slider", "maxValue": 10, "wholeNumbers": true, "value": 3.6,
                                           "fillRect": "Fill"}],
         "children": [{"name": "Fill"}]},
        {"name": "Btn", "components": [{"type": "Image"}, {"type": "Button", "interactable": false, "targetGraphic": ""}]},
        {"name": "List", "components": [{"type": "ScrollRect", "content": "Viewport/Content", "viewport": "Viewport",
                                         "horizontal": false, "movementType": "Clamped"}],
         "children": [{"name": "Viewport", "children": [{"name": "Content", "components": [
           {"type": "VerticalLayoutGroup", "spacing": 4, "paddingTop": 8, "childAlignment": "MiddleCenter"},
           {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}]}]}]}
      ]})"), canvas->transform());
    ASSERT_NE(popup, nullptr);
    auto* a = popup->Find("TogA")->GetComponent<Toggle>();
    auto* b = popup->Find("TogB")->GetComponent<Toggle>();
    // References are paths from the object that holds the component: two dots lead to the parent,
    // here Popup, and Check to a child.
    EXPECT_EQ(a->group(), popup->GetComponent<ToggleGroup>());
    EXPECT_TRUE(a->isOn());
    EXPECT_TRUE(a->graphic()->enabled());
    EXPECT_FALSE(b->graphic()->enabled());
    // Shows that both toggles really joined one group, as B going on turns A off.
    b->SetIsOn(true);
    EXPECT_FALSE(a->isOn());

    auto* slider = popup->Find("Slider")->GetComponent<Slider>();
    // 3.6 becomes 4, so maxValue and wholeNumbers both count for the value; under the slider's
    // starting maximum of 1 it would have been cut to 1.
    EXPECT_FLOAT_EQ(slider->value(), 4);
    EXPECT_FLOAT_EQ(slider->fillRect()->anchorMax().x, 0.4f);

    auto* button = popup->Find("Btn")->GetComponent<Button>();
    EXPECT_FALSE(button->interactable());
    // The button tints the Image on its own object.
    EXPECT_EQ(button->targetGraphic(), popup->Find("Btn")->GetComponent<Graphic>());

    auto* scroll = popup->Find("List")->GetComponent<ScrollRect>();
    // The template's path starts at List and this one at popup, yet both lead to the same object.
    EXPECT_EQ(scroll->content(), popup->Find("List/Viewport/Content")->transform());
    EXPECT_EQ(scroll->viewport(), popup->Find("List/Viewport")->transform());
    EXPECT_FALSE(scroll->horizontal);
    EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);
    auto* layout = popup->Find("List/Viewport/Content")->GetComponent<VerticalLayoutGroup>();
    EXPECT_FLOAT_EQ(layout->spacing, 4);
    // The flat key paddingTop lands in the top member of padding.
    EXPECT_FLOAT_EQ(layout->padding.top, 8);
    EXPECT_EQ(layout->childAlignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(popup->Find("List/Viewport/Content")->GetComponent<ContentSizeFitter>()->verticalFit,
              ContentSizeFitter::FitMode::PreferredSize);
}
