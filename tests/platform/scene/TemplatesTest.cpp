/*
 * Checks how JSON templates become scene objects, and how broken ones are refused. The fixture
 * registers three small component types and writes a template into a temporary folder that
 * Templates reads from. Instantiate builds the object tree, and each component names its fields in
 * Reflect so that values, object paths and event listeners from the JSON can be filled in. The
 * tests compare the result with the JSON, or for bad input expect null, a log message naming the
 * faulty place and an empty scene. Templates made in code go through Build and are held to the
 * same rules.
 */
#include "platform/core/Log.h"
#include "platform/core/LogCapture.h"
#include "platform/core/Loop.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Templates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace qg;

namespace {

enum class Kind { Plain, Fancy };

// The simplest component: one text field, named in Reflect as it is in the JSON. TypeName appears
// in messages such as "field text of Label".
class Label : public Behaviour {
public:
    const char* TypeName() const override { return "Label"; }
    std::string text;
    void Reflect(FieldVisitor& v) override { v.Field("text", text); }
};

class List : public Behaviour {
public:
    const char* TypeName() const override { return "List"; }
    qg::Event<GameObject*, int> onItemChanged;
    // Each JSON entry names a target object, a component on it and a method; the listener is bound
    // to what that component's FindMethod returns.
    void Reflect(FieldVisitor& v) override { v.Listeners("onItemChanged", onItemChanged); }
};

class Panel : public Behaviour {
public:
    const char* TypeName() const override { return "Panel"; }
    std::vector<int> changed;
    std::any FindMethod(std::string_view name) override {
        // A std::any gives its content back only as the exact type stored, so the lambda is
        // wrapped in the std::function that matches the event's arguments, GameObject* and int. An
        // unknown name gives an empty any.
        if (name == "OnItemChange") return std::function<void(GameObject*, int)>([this](GameObject*, int i) { changed.push_back(i); });
        return {};
    }
    int count = 0;
    Color tint;
    Kind kind = Kind::Plain;
    Ref<GameObject> button;
    Ref<Label> title;
    std::vector<Ref<Label>> stars;
    std::string parentAtAwake;
    void Reflect(FieldVisitor& v) override {
        v.Field("count", count);
        v.Field("tint", tint);
        // The JSON holds the name and the table turns it into the number, so the pairs must agree
        // with the order in Kind: "Fancy" gives 1.
        v.Enum("kind", kind, {{"Plain", 0}, {"Fancy", 1}});
        v.Object("button", button);
        v.Component("title", title);
        v.ComponentList("stars", stars);
    }
    // Keeps what Awake could see, so a test can tell whether the parent was set before or after it
    // ran.
    void Awake() override { parentAtAwake = transform()->parent() ? transform()->parent()->name() : "none"; }
};

std::string Joined(LogCapture& log) {
    std::string text;
    for (const auto& line : log.Lines()) text += line.text + "\n";
    return text;
}

struct TemplatesTest : ::testing::Test {
    Loop loop;
    std::filesystem::path dir;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/qg-prefab-XXXXXX";
        dir = mkdtemp(tmpl);
        ComponentRegistry::Register<Label>("Label");
        ComponentRegistry::Register<Panel>("Panel");
        ComponentRegistry::Register<List>("List");
        // Paths in component fields start at the component's own object, so "Bottom/BtnAd" is
        // looked up below Result, and ".." in List leads back to it. The unknown type in Odd, the
        // unknown method in List and the inactive second star are there on purpose, for the checks
        // below.
        std::ofstream(dir / "Result.json") << R"({
          "name": "Result",
          "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
          "components": [{"type": "Panel", "count": 3, "tint": "#FF000080", "kind": "Fancy",
                          "button": "Bottom/BtnAd", "title": "Title", "stars": ["Stars/1", "Stars/2"]}],
          "children": [
            {"name": "Title", "components": [{"type": "Label", "text": "Level 3"}]},
            {"name": "Bottom", "children": [{"name": "BtnAd", "rect": {"pos": [0, -300], "size": [400, 120]}}]},
            {"name": "Stars", "children": [
              {"name": "1", "components": [{"type": "Label", "text": "a"}]},
              {"name": "2", "active": false, "components": [{"type": "Label", "text": "b"}]}]},
            {"name": "Odd", "components": [{"type": "NoSuchThing"}]},
            {"name": "List", "components": [{"type": "List", "onItemChanged": [
              {"target": "..", "component": "Panel", "method": "OnItemChange"},
              {"target": "..", "component": "Panel", "method": "NoSuchMethod"}]}]}
          ]})";
        Templates::SetFolder(dir);
    }
    void TearDown() override {
        // The folder setting outlives the fixture, so it is reset before the directory behind it
        // is deleted.
        Templates::SetFolder({});
        std::filesystem::remove_all(dir);
    }
};

} // namespace

TEST_F(TemplatesTest, InstantiateBindsFieldsByPathAndNamesTheCopy) {
    GameObject* layer = GameObject::Create("PopupLayout");
    layer->transform()->SetSizeDelta({1080, 1920});
    GameObject* popup = Templates::Instantiate("Result", layer->transform());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->name(), "Result(Clone)");
    auto* panel = popup->GetComponent<Panel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentAtAwake, "PopupLayout");  // attached before it awoke
    EXPECT_EQ(panel->count, 3);
    // The last two hex digits of #FF000080 are the alpha: 0x80 is 128 of 255, about 0.5.
    EXPECT_NEAR(panel->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(panel->kind, Kind::Fancy);
    EXPECT_EQ(panel->button.Get(), popup->Find("Bottom/BtnAd"));
    ASSERT_TRUE(panel->title);
    EXPECT_EQ(panel->title->text, "Level 3");
    ASSERT_EQ(panel->stars.size(), 2u);
    // Reaching the second star at all shows that inactive objects are found when paths are bound.
    EXPECT_FALSE(panel->stars[1]->gameObject()->activeSelf());
    // The anchors span the whole parent and the template's size is 0 by 0, so the popup takes the
    // layer's 1080 by 1920. BtnAd does not stretch and keeps its own 400 by 120.
    EXPECT_EQ(popup->transform()->size(), (Vec2{1080, 1920}));
    EXPECT_EQ(popup->Find("Bottom/BtnAd")->transform()->size(), (Vec2{400, 120}));
    EXPECT_NE(popup->Find("Odd"), nullptr);  // an unknown component is skipped, not fatal

    // An event bound in the template reaches the owner's method, until the owner is gone.
    auto* list = popup->Find("List")->GetComponent<List>();
    list->onItemChanged.Invoke(nullptr, 7);
    EXPECT_EQ(panel->changed, (std::vector<int>{7}));
    EXPECT_EQ(list->onItemChanged.ListenerCount(), 1u);  // the unknown method was not bound
    // Only the component is destroyed; the popup and its List live on, so the event can still be
    // invoked after its listener's owner has gone.
    GameObject::Destroy(panel);
    loop.RunFrames(1);
    list->onItemChanged.Invoke(nullptr, 8);  // no call into a destroyed component
}

TEST_F(TemplatesTest, UnknownOrUnsafeNamesGiveNull) {
    EXPECT_EQ(Templates::Instantiate("Missing"), nullptr);
    EXPECT_EQ(Templates::Instantiate("../Result"), nullptr);
    EXPECT_EQ(Templates::Instantiate("/etc/passwd"), nullptr);
    // A refused name must not leave an empty or half built object behind in the scene.
    EXPECT_TRUE(Scene::Current().roots().empty());
}

TEST_F(TemplatesTest, AnActiveTemplateAwakesAtOnceAndPartsCanBeCopied) {
    GameObject* popup = Templates::Instantiate("Result");
    // Without a parent the copy becomes a root, and its Awake has already run when Instantiate
    // returns.
    EXPECT_EQ(popup->GetComponent<Panel>()->parentAtAwake, "none");
    GameObject* star = popup->Find("Stars/1");
    // The source is an object inside a copy and not a template name. The new star joins the two
    // already under Stars, which makes three.
    GameObject* copy = Templates::Instantiate(star, popup->Find("Stars")->transform());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "1(Clone)");
    EXPECT_EQ(copy->GetComponent<Label>()->text, "a");
    EXPECT_EQ(popup->Find("Stars")->transform()->childCount(), 3);

    GameObject* plain = GameObject::Create("Plain");
    EXPECT_EQ(Templates::Instantiate(plain), nullptr);  // built in code: nothing to copy from
}

TEST_F(TemplatesTest, AMemberOfTheWrongTypeRefusesTheTemplateByName) {
    // Each case pairs a template with a part of the message it must cause. A $ path is the place
    // in the document, with array indices counted from 0. For count, text, fractions and numbers
    // too large for an int, such as 1e20, are all refused.
    const struct {
        const char* text;
        const char* member;
    } cases[] = {
        {R"([])", "$ is not an object"},
        {R"({"name": 1})", "$.name is not a string"},
        {R"({"active": "x"})", "$.active is not true or false"},
        {R"({"tag": 5})", "$.tag is not a string"},
        {R"({"rect": [0, 0]})", "$.rect is not an object"},
        {R"({"rect": {"pos": [0, "x"]}})", "$.rect.pos is not a pair of numbers"},
        {R"({"rect": {"size": [1, 2, 3]}})", "$.rect.size is not a pair of numbers"},
        {R"({"rect": {"scale": "big"}})", "$.rect.scale is not two or three numbers"},
        {R"({"rect": {"rot": "90"}})", "$.rect.rot is not a number"},
        {R"({"components": {"type": "Label"}})", "$.components is not an array"},
        {R"({"components": [1]})", "$.components[0] is not an object"},
        {R"({"components": [{"type": 1}]})", "$.components[0].type is not a string"},
        {R"({"children": {}})", "$.children is not an array"},
        {R"({"children": [{"name": "Ok"}, 7]})", "$.children[1] is not an object"},
        {R"({"children": [{"children": [{"active": 1}]}]})", "$.children[0].children[0].active is not true or false"},
        // Component fields are known to their components only.
        {R"({"components": [{"type": "Label", "text": 5}]})", "field text of Label on Bad/Bad(Clone) has the wrong type"},
        {R"({"components": [{"type": "Panel", "count": "3"}]})", "field count of Panel"},
        {R"({"components": [{"type": "Panel", "count": 1.5}]})", "field count of Panel"},
        {R"({"components": [{"type": "Panel", "count": 1e20}]})", "field count of Panel"},
        {R"({"components": [{"type": "Panel", "kind": true}]})", "field kind of Panel"},
        {R"({"components": [{"type": "Panel", "tint": "#GG0000"}]})", "field tint of Panel"},
        {R"({"components": [{"type": "Panel", "button": 3}]})", "field button of Panel"},
        {R"({"components": [{"type": "Panel", "stars": ["", 1]}]})", "field stars of Panel"},
        {R"({"children": [{"name": "L", "components": [{"type": "List", "onItemChanged": [
             {"target": 1, "component": "Panel", "method": "OnItemChange"}]}]}]})",
         "field onItemChanged of List on Bad/L"},
        {R"({"components": [{"type": "List", "onItemChanged": [{"target": "", "component": ["Panel"]}]}]})",
         "field onItemChanged of List"},
        {R"({"components": [{"type": "List", "onItemChanged": [{"method": 2}]}]})", "field onItemChanged of List"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // All cases use the name Bad, so the cache is emptied to have the new text read from the
        // file.
        Templates::ClearCache();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Instantiate reads it.
        std::ofstream(dir / "Bad.json", std::ios::trunc) << c.text;
        LogCapture log;
        EXPECT_EQ(Templates::Instantiate("Bad"), nullptr);
        // The capture is new for each case, and this comes before Build tries the same text, so
        // the one error belongs to Instantiate alone.
        EXPECT_EQ(log.Count(Log::Level::Error), 1);
        EXPECT_TRUE(log.Contains("template Bad refused: ")) << Joined(log);
        EXPECT_TRUE(log.Contains(c.member)) << Joined(log);
        // The same content handed over as parsed JSON must be refused too, without a file or a
        // name.
        EXPECT_EQ(Templates::Build(Templates::Json::parse(c.text)), nullptr);
        // Destruction waits for the end of a frame, so one frame runs before the scene is checked
        // for leftovers.
        loop.RunFrames(1);
        EXPECT_TRUE(Scene::Current().roots().empty());
    }
    // The good template next to them is untouched.
    EXPECT_NE(Templates::Instantiate("Result"), nullptr);
}

TEST_F(TemplatesTest, NestingIsBoundedAndShallowTemplatesStillBuild) {
    // `levels` nodes, each the only child of the one before; every node is two levels below
    // its parent in the document.
    auto chain = [](int levels) {
        // Opening and closing parts grow side by side. Two levels give {"name": "n", "children":
        // [{"name": "n", "children": []}]}, which is four levels in the document: an object and an
        // array for each node.
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += R"({"name": "n", "children": [)";
            close += "]}";
        }
        return open + close;
    };
    // 20000 nodes make 40000 document levels, far beyond the limit of 256.
    std::ofstream(dir / "Deep.json") << chain(20000);
    std::ofstream(dir / "Tall.json") << chain(128);  // 256 levels: the limit

    LogCapture log;
    EXPECT_EQ(Templates::Instantiate("Deep"), nullptr);
    // The file is there, but a template that cannot be read does not count as existing.
    EXPECT_FALSE(Templates::Exists("Deep"));
    EXPECT_TRUE(log.Contains("template unreadable: Deep (nested more than 256 levels deep)")) << Joined(log);

    GameObject* tall = Templates::Instantiate("Tall");
    ASSERT_NE(tall, nullptr);
    std::string path = "n";
    // The search starts below the topmost node, so the longest path has 127 names: the first one
    // plus 126 from this loop. One name more must find nothing, which shows that the chain ends
    // where it should.
    for (int i = 2; i < 128; ++i) path += "/n";
    EXPECT_NE(tall->Find(path), nullptr);
    EXPECT_EQ(tall->Find(path + "/n"), nullptr);

    // A tree made in code is held to the same bound, and refused before it is copied.
    // Built by moving each level into the next: copying it would go down every level.
    Templates::Json deep = Templates::Json::object();
    // Built from the inside out: each round puts the tree so far into a new node's children and
    // makes that node the tree.
    for (int i = 0; i < 20000; ++i) {
        Templates::Json node = Templates::Json::object();
        node["children"] = Templates::Json::array();
        node["children"].push_back(std::move(deep));
        deep = std::move(node);
    }
    EXPECT_EQ(Templates::Build(deep), nullptr);
    // The path in the message runs through many levels, so only its start and the words after it
    // are checked, and the log shown on a failure is cut to 300 characters.
    EXPECT_TRUE(log.Contains("template built in code refused: $.children[0]")) << Joined(log).substr(0, 300);
    EXPECT_TRUE(log.Contains("is nested more than 256 levels deep"));
}
