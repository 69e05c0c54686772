/*
 * Checks the life of scene objects by driving a Loop frame by frame and comparing what happened
 * with an exact list. Recorder components write each hook into the shared list calls, which the
 * fixture empties before each test, so order counts as much as content. Activation takes effect at
 * once, while destruction waits for the end of a frame, so tests run a frame between Destroy and
 * their checks. Coroutines and tasks are tested with counters that must stop rising when their
 * owner goes. Path searches, sibling order and component lookups are checked on small trees.
 */
#include "platform/core/Loop.h"
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qg;

namespace {

// Shared by all recorders of a test, so that the order between objects can be seen too. Tests
// clear it between steps to compare only the newest calls.
std::vector<std::string> calls;

// Records every lifecycle call as "<object>.<hook>".
class Recorder : public Behaviour {
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* hook) { calls.push_back(name() + "." + hook); }
};

struct SceneTest : ::testing::Test {
    Loop loop;
    void SetUp() override { calls.clear(); }
};

} // namespace

TEST_F(SceneTest, ComponentOnActiveObjectAwakesAtOnceAndStartsBeforeItsFirstUpdate) {
    GameObject* a = GameObject::Create("A");
    a->AddComponent<Recorder>();
    EXPECT_EQ(calls, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
    // Start is held back until the first frame and runs there just before Update; the second frame
    // adds only an Update.
    loop.RunFrames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.Update"}));
}

TEST_F(SceneTest, InactiveObjectWaitsForActivationAndDeactivatingAParentReachesChildren) {
    GameObject* parent = GameObject::Create("P");
    parent->SetActive(false);
    GameObject* child = GameObject::Create("C", parent->transform());
    child->AddComponent<Recorder>();
    parent->AddComponent<Recorder>();
    loop.RunFrames(1);
    // The child is active itself, but an inactive parent is enough to hold back even its Awake.
    EXPECT_TRUE(calls.empty());

    parent->SetActive(true);
    // Each object gets Awake and OnEnable together, parent before child, although the child's
    // recorder was added first.
    EXPECT_EQ(calls, (std::vector<std::string>{"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable"}));
    calls.clear();
    loop.RunFrames(1);
    // Start order is the order of first enable.
    EXPECT_EQ(calls, (std::vector<std::string>{"P.Start", "C.Start", "P.Update", "C.Update"}));
    calls.clear();

    parent->SetActive(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"P.OnDisable", "C.OnDisable"}));
    calls.clear();
    loop.RunFrames(1);
    EXPECT_TRUE(calls.empty());

    // A child switched off on its own keeps its state through the parent's changes.
    child->SetActive(false);
    parent->SetActive(true);
    // The child was switched off itself, so it stays silent. The parent gets only OnEnable, as
    // Awake is not repeated on a later activation.
    EXPECT_EQ(calls, (std::vector<std::string>{"P.OnEnable"}));
}

TEST_F(SceneTest, DestroyIsDeferredToTheEndOfTheFrameChildrenFirst) {
    GameObject* parent = GameObject::Create("P");
    parent->AddComponent<Recorder>();
    GameObject* c1 = GameObject::Create("C1", parent->transform());
    c1->AddComponent<Recorder>();
    GameObject* c2 = GameObject::Create("C2", parent->transform());
    c2->AddComponent<Recorder>();
    // These references turn null when their target is destroyed, which a plain pointer such as
    // parent cannot show.
    Ref<GameObject> refParent(parent);
    Ref<Recorder> refChild(c2->GetComponent<Recorder>());
    loop.RunFrames(1);
    calls.clear();

    GameObject::Destroy(parent);
    EXPECT_TRUE(refParent);  // still there until the frame ends
    loop.RunFrames(1);
    EXPECT_FALSE(refParent);
    EXPECT_FALSE(refChild);
    EXPECT_EQ(refChild, nullptr);
    // The frame's updates still run for the doomed objects. The teardown then goes in reverse,
    // last child first and the parent at the end, so a parent still exists while its children get
    // their last calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"P.Update", "C1.Update", "C2.Update", "C2.OnDisable", "C2.OnDestroy",
                                               "C1.OnDisable", "C1.OnDestroy", "P.OnDisable", "P.OnDestroy"}));
    EXPECT_TRUE(Scene::Current().roots().empty());
}

TEST_F(SceneTest, RoutinesOfADeactivatedOrDestroyedObjectStop) {
    GameObject* a = GameObject::Create("A");
    auto* rec = a->AddComponent<Recorder>();
    int ticks = 0;
    // The counter is a parameter and not a capture: a coroutine keeps its parameters in its own
    // frame, while captures stay behind in the lambda object.
    auto counting = [](int& n) -> Routine {
        for (;;) {
            ++n;
            co_await NextFrame{};
        }
    };
    rec->StartCoroutine(counting(ticks));
    loop.RunFrames(2);
    // The body runs up to its first co_await inside StartCoroutine, which gives 1, and each of the
    // two frames adds one more.
    EXPECT_EQ(ticks, 3);
    a->SetActive(false);
    loop.RunFrames(2);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(rec->StartCoroutine(counting(ticks)).IsRunning());  // inactive: refused

    a->SetActive(true);
    rec->StartCoroutine(counting(ticks));
    GameObject::Destroy(a);
    loop.RunFrames(3);
    // From 3, the new routine adds one when started and one in the next frame. Had the first
    // routine come back with the activation, the count would be 6.
    EXPECT_EQ(ticks, 5);  // one at start, one in the frame that destroyed it
}

TEST_F(SceneTest, FindBySceneAndRelativePath) {
    GameObject* root = GameObject::Create("PopupLayout");
    GameObject* popup = GameObject::Create("NewGameResult", root->transform());
    GameObject* btn = GameObject::Create("BtnAd", GameObject::Create("Bottom", popup->transform())->transform());
    EXPECT_EQ(Scene::Current().Find("PopupLayout/NewGameResult/Bottom/BtnAd"), btn);
    EXPECT_EQ(popup->Find("Bottom/BtnAd"), btn);
    EXPECT_EQ(popup->Find("Bottom/Missing"), nullptr);
    EXPECT_EQ(btn->Path(), "PopupLayout/NewGameResult/Bottom/BtnAd");
    // The button is still active itself, but an inactive ancestor hides it from the search unless
    // the second argument asks for inactive objects too.
    popup->SetActive(false);
    EXPECT_EQ(Scene::Current().Find("PopupLayout/NewGameResult/Bottom/BtnAd"), nullptr);
    EXPECT_EQ(Scene::Current().Find("PopupLayout/NewGameResult/Bottom/BtnAd", true), btn);
}

TEST_F(SceneTest, SiblingOrderAndComponentLookups) {
    GameObject* p = GameObject::Create("P");
    GameObject* a = GameObject::Create("A", p->transform());
    GameObject* b = GameObject::Create("B", p->transform());
    GameObject* c = GameObject::Create("C", p->transform());
    c->transform()->SetAsFirstSibling();
    // The index is the place after the move: A, B, C becomes C, A, B with the line above, then C,
    // B, A.
    a->transform()->SetSiblingIndex(2);
    std::string order;
    for (auto& child : p->children()) order += child->name();
    EXPECT_EQ(order, "CBA");

    b->AddComponent<Recorder>();
    c->SetActive(false);
    c->AddComponent<Recorder>();
    // C is inactive and holds one of the two recorders, so it counts only when inactive objects
    // are asked for.
    EXPECT_EQ(p->GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(p->GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_NE(p->GetComponentInChildren<Behaviour>(), nullptr);  // found by its base type
    // The transform can be found like other components, although nobody added it.
    EXPECT_EQ(a->GetComponent<RectTransform>(), a->transform());
}

// Work tied to a behaviour's life ends with it: destroyed mid-await, the body never resumes and
// its frame (with its locals) is freed, whether the behaviour or its object goes.
TEST_F(SceneTest, TasksTiedToABehaviourEndWhenItIsDestroyed) {
    // Taking keep by value puts a copy into the coroutine's frame, so its use count tells whether
    // the frame is still alive.
    auto waiting = [](int& n, std::shared_ptr<int> keep) -> Task<void> {
        (void)keep;
        co_await Delay(1);
        ++n;
    };
    auto keep = std::make_shared<int>(0);
    int resumed = 0;
    GameObject* a = GameObject::Create("A");
    auto* rec = a->AddComponent<Recorder>();
    Task<void> first = waiting(resumed, keep).TieTo(rec->Lifetime());
    GameObject* b = GameObject::Create("B");
    auto* other = b->AddComponent<Recorder>();
    Task<void> second = waiting(resumed, keep).TieTo(other->Lifetime());
    loop.RunFrames(2);
    // Here the whole object goes, below only the component while its object B stays. Both must end
    // the task tied to them.
    GameObject::Destroy(a);
    GameObject::Destroy(other);
    loop.RunFrames(1);
    EXPECT_TRUE(first.IsCanceled());
    EXPECT_TRUE(second.IsCanceled());
    // Three while both tasks waited, one for the test and one for each frame; back to 1 means that
    // both frames were freed.
    EXPECT_EQ(keep.use_count(), 1);
    // Goes past the delay of 1, so a body that had survived would now raise resumed.
    loop.Advance(2);
    EXPECT_EQ(resumed, 0);
}
