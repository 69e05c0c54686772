/*
 * Runs the click gate, two text helpers, the manager singletons and the placement id lookup
 * against a headless host. The gate tests record what a click causes, namely sounds, analytics and
 * network-check messages, so that its side effects can be compared along with its answer. The
 * singleton tests nest a second host inside the first context to see which managers are shared and
 * which end with it. Online state, wall clock and configuration are global, so the order of the
 * steps within a test matters.
 */
#include "app/AppComponents.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/NoNetworkTip.h"
#include "app/Singleton.h"
#include "app/ToolUtil.h"
#include "platform/core/Time.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/storage/DateTimeText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Listens for network-check messages for as long as it lives. The messenger is given this object's
// address, so the destructor has to take the registration back; otherwise a later message would
// reach a dead object.
struct NetworkChecks {
    std::vector<int> data;
    NetworkChecks() { GameConst::Messenger().RegisterEvent(EventName::CHECK_PLAYER_NETWORK, {this, &NetworkChecks::Hear}); }
    ~NetworkChecks() { GameConst::Messenger().UnRegisterEvent(EventName::CHECK_PLAYER_NETWORK, {this, &NetworkChecks::Hear}); }
    // The payload must hold exactly an int; with another type any_cast throws and the test fails.
    void Hear(std::uint32_t, const std::any& d) { data.push_back(std::any_cast<int>(d)); }
};

// The host is a member, so it is already running when SetUp registers components and wires the
// links.
class ButtonHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        GameConst::Links().PlaySound.Wire([this](const std::string& name) { sounds_.push_back(name); });
        // Each event becomes one string, the name, a space and the dumped properties, so a test
        // can compare whole events at once.
        GameConst::Links().SendBI.Wire([this](const std::string& name, const qg::Json& properties) {
            analytics_.push_back(name + " " + properties.dump());
        });
    }

    qg::HeadlessHost host_;
    std::vector<std::string> sounds_;
    std::vector<std::string> analytics_;
};

} // namespace

// The second argument asks for the network gate. The first click passes because the network is
// there, the second because it does not ask, although it is offline. Both still play their sound.
TEST_F(ButtonHelperTest, OnlineTheGateOpensAndUncheckedClicksNeverAskForTheNetwork) {
    NetworkChecks checks;
    EXPECT_TRUE(ButtonHelper::Instance().OnButtonClick("btn_click", true));
    qg::Reachability::SetOnline(false);
    EXPECT_TRUE(ButtonHelper::Instance().OnButtonClick("drovel_click", false));
    EXPECT_TRUE(checks.data.empty());
    EXPECT_EQ(sounds_, (std::vector<std::string>{"btn_click", "drovel_click"}));
}

// Goes through the whole offline path: a real click on a button, the tip it brings up, repeated
// taps, the dismissal, and the same button working again once online.
TEST_F(ButtonHelperTest, OfflineAGatedClickPlaysItsSoundShowsTheTipAndIsIgnored) {
    NetworkChecks checks;
    qg::GameObject* tip = qg::Templates::Instantiate("NoNetworkTip");
    ASSERT_NE(tip, nullptr);
    // A gated button of some screen.
    qg::GameObject* screen = qg::GameObject::Create("Screen");
    screen->transform()->SetSizeDelta({1080, 1920});
    screen->AddComponent<qg::Canvas>();
    qg::GameObject* play = qg::GameObject::Create("Play", screen->transform());
    play->AddComponent<qg::Image>();
    int played = 0;
    // The usual shape of a gated handler: it returns at once when the gate says no, so the counter
    // shows whether the real action was reached.
    play->AddComponent<qg::Button>()->onClick.AddListener([&played] {
        if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
        ++played;
    });
    // The tip hides itself during this frame. Going offline before it had run would mix the hiding
    // at start with the showing under test.
    host_.loop().RunFrames(1);
    EXPECT_FALSE(tip->activeSelf());  // hidden from its start

    qg::Reachability::SetOnline(false);
    auto& events = *qg::EventSystem::Current();
    ASSERT_TRUE(events.Click(play));
    host_.loop().RunFrames(1);
    EXPECT_EQ(played, 0);
    EXPECT_TRUE(tip->activeSelf());
    EXPECT_EQ(tip->Find("Panel/Txt1")->GetComponent<qg::Text>()->text(), "Please check your internet");
    EXPECT_EQ(tip->Find("Panel/Btn/Txt2")->GetComponent<qg::Text>()->text(), "Try Again");

    // Two more taps while it shows: the same steps again, one tip.
    EXPECT_FALSE(ButtonHelper::Instance().OnButtonClick("btn_click", true));
    EXPECT_FALSE(ButtonHelper::Instance().OnButtonClick("btn_click", true));
    // One message from the clicked button and two from the direct calls, each carrying 0.
    EXPECT_EQ(checks.data, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(sounds_, (std::vector<std::string>(3, "btn_click")));
    EXPECT_EQ(analytics_, (std::vector<std::string>(3, R"(fra_show {"fra_name":"nointernet"})")));

    // Its button only dismisses it, still offline, without testing the network.
    sounds_.clear();
    ASSERT_TRUE(events.Click(tip->Find("Panel/Btn")));
    host_.loop().RunFrames(1);
    EXPECT_FALSE(tip->activeSelf());
    EXPECT_EQ(sounds_, (std::vector<std::string>{"drovel_click"}));
    // Still the three checks from before, so the dismissal raised no fourth one.
    EXPECT_EQ(checks.data.size(), 3u);
    EXPECT_EQ(played, 0);

    qg::Reachability::SetOnline(true);
    ASSERT_TRUE(events.Click(play));
    // Read without running a frame: the gate answers within the click itself.
    EXPECT_EQ(played, 1);
}

// With the clock held at 15:00 on 14 March, 23 hours back is 16:00 on the day before, so the cases
// also cross midnight.
TEST(ToolUtilTest, IsOverTimeCountsTwentyThreeHoursOfLocalClock) {
    using namespace std::chrono;
    auto now = sys_days{2026y / 3 / 14} + 15h;
    qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(now, 3600));
    auto ago = [&](minutes m) { return qg::DateTimeText::FormatLocalDateTime(now - m); };
    struct Case {
        std::string text;
        bool over;
    };
    // The limit is inclusive: exactly 23 hours is over, one minute less is not. An empty text
    // counts as not over, while a text that is no date, or names an impossible day such as 30
    // February, counts as over.
    const Case cases[] = {
        {ago(23h), true},
        {ago(22h + 59min), false},
        {ago(30h), true},
        {ago(0min), false},
        {"", false},
        {"not a time", true},
        {"2026-02-30 10:00:00", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ToolUtil::IsOverTime(c.text), c.over) << "\"" << c.text << "\"";
    // The clock is set for the whole process, so it is put back for later tests. The checks above
    // are EXPECTs, which let the run reach this line even after a mismatch.
    qg::Time::SetWallClock(nullptr);
}

// A letter must occur in the source at least as often as in the target. "Refresh" has two e's, so
// "ee" is found and "eee" is not. An empty target is found in any source, and case is ignored for
// accented letters too.
TEST(ToolUtilTest, ContainsAllCharactersCountsLetterRepeatsIgnoringCase) {
    struct Case {
        const char* source;
        const char* target;
        bool contains;
    };
    const Case cases[] = {
        {"Remove", "remove", true}, {"coin", "diamond", false}, {"diamond", "ad", true},
        {"undo", "Refresh", false},  {"anything", "", true},    {"", "a", false},
        {"Refresh", "eee", false},   {"Refresh", "ee", true},      {"Été", "été", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolUtil::ContainsAllCharacters(c.source, c.target), c.contains) << c.source << " / " << c.target;
}

namespace {

// Counts constructions in a static, which outlives the instances. The constructor is private, so
// the base needs friendship to make one.
struct Counted : Singleton<Counted> {
    static inline int made = 0;

private:
    friend class Singleton<Counted>;
    Counted() { ++made; }
};

struct Ticker : SingletonMono<Ticker> {};

// The static counts destructions, and the value tells a fresh instance from one used before.
struct Ended : Singleton<Ended> {
    static inline int ended = 0;
    int value = 0;

private:
    friend class Singleton<Ended>;
    Ended() = default;
    ~Ended() { ++ended; }
};

} // namespace

// The count is not reset here, so the test relies on nothing else in the process using this type.
TEST(SingletonTest, APlainManagerIsMadeOnceOnFirstUse) {
    Counted& first = Counted::Instance();
    EXPECT_EQ(&Counted::Instance(), &first);
    EXPECT_EQ(Counted::made, 1);
}

// The outer manager is made first, then a nested host brings its own context. Inside it the same
// call gives another object with value 0; after it the outer object is back, with its value 1
// intact.
TEST(SingletonTest, EachGameContextHasItsOwnManagersAndEndsThem) {
    Ended::ended = 0;
    Ended& outer = Ended::Instance();
    outer.value = 1;
    Ticker* outerTicker = nullptr;
    {
        qg::HeadlessHost host;  // a run of its own: a fresh context
        EXPECT_NE(&Ended::Instance(), &outer);
        EXPECT_EQ(Ended::Instance().value, 0);
        outerTicker = Ticker::Instance();
        EXPECT_EQ(Ticker::GetInstance(), outerTicker);
    }
    EXPECT_EQ(Ended::ended, 1);  // the host's manager ended with its context
    EXPECT_EQ(&Ended::Instance(), &outer);
    EXPECT_EQ(outer.value, 1);
    // GetInstance looks without making one. Calling Instance here would create a manager and hide
    // what is being checked.
    EXPECT_EQ(Ticker::GetInstance(), nullptr);
    {
        qg::HeadlessHost host;
        EXPECT_EQ(Ticker::GetInstance(), nullptr);  // the scene manager of the last run is not carried over
    }
}

// Follows one scene manager through adoption, clearing and making.
TEST(SingletonTest, ASceneManagerIsAdoptedOrMadeAndOnClearForgetsIt) {
    qg::HeadlessHost host;
    // One already in the scene is adopted; a second one is left alone.
    qg::GameObject* placed = qg::GameObject::Create("Placed");
    Ticker* adopted = placed->AddComponent<Ticker>();
    Ticker* extra = qg::GameObject::Create("Extra")->AddComponent<Ticker>();
    EXPECT_EQ(Ticker::Instance(), adopted);
    EXPECT_NE(extra, adopted);

    adopted->OnClear();
    EXPECT_EQ(Ticker::GetInstance(), nullptr);
    host.loop().RunFrames(1);
    Ticker* made = Ticker::Instance();
    ASSERT_NE(made, nullptr);
    // The name shows that a new object was made; neither "Placed" nor "Extra" was taken up again.
    EXPECT_EQ(made->gameObject()->name(), "Ticker");
    EXPECT_TRUE(made->gameObject()->persistent());
    EXPECT_EQ(made->gameObject()->GetComponents<Ticker>().size(), 1u);
    EXPECT_EQ(Ticker::Instance(), made);
}

// The steps build on each other. The default is returned while there is no configuration or its
// value is empty, and is not remembered; the first non-empty id is, so the later change has no
// effect. An id already read in the same run would break the first check.
TEST(GameDataConstTest, PlacementIdComesFromTheFirstConfigurationThatHasOne) {
    EXPECT_EQ(GameDataConst::AdsTpRewardKey(), GameDataConst::AdsTpRewardKeyDefault());  // none in force
    GameConst::gameConfig() = std::make_shared<GameConfig>();
    EXPECT_EQ(GameDataConst::AdsTpRewardKey(), GameDataConst::AdsTpRewardKeyDefault());  // empty value
    GameConst::gameConfig()->ads_config.type_config.reward = "b1111111111111";
    EXPECT_EQ(GameDataConst::AdsTpRewardKey(), "b1111111111111");
    GameConst::gameConfig()->ads_config.type_config.reward = "b2222222222222";
    EXPECT_EQ(GameDataConst::AdsTpRewardKey(), "b1111111111111");  // kept for the whole run
}
