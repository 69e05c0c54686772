// The two popups after a lost stage: the revival offer (a rewarded ad revives the board) and
// the give-up popup (ends the level and opens the result popup of the level type).
#include "board/UIPassLevel.h"
#include "board/UIRevival.h"

#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "board/MapItem.h"
#include "board/MapManager.h"
#include "board/NewMapView.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using qg::GameObject;

// The main-line level that SetUp stores with SetGameLevel. The ad records of LevelType::Normal are
// looked up under it, and the "12-0" of the start report is this level followed by the stage.
constexpr int kLevel = 12;

using qgtest::Heard;

// The analytics events of that name sent so far, their properties as JSON.
std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    // The log is read from its beginning at each call, so the result also holds events sent
    // earlier in the test. A test that wants only the new ones takes the size before and after.
    // The argument count is checked before args[0] and args[1] are read.
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

// Drives both popups through the real PopupManager and EventSystem on a headless host. Tests open
// a popup by name, let the loop advance with Wait, press buttons, then read the result from four
// places: the popup queue, the ad records, the saved stage and the two bus events counted by
// heard_.
class RevivalPopupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Component types are registered before a template is built, because the JSON templates
        // name their components by type, such as "NewMapView" or "MapItem".
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        // The two popups' own templates, and empty stand-ins for the result popups they open.
        prefabs_ = host_.dataDir() / "prefabs";
        std::filesystem::create_directories(prefabs_);
        // The two popups under test come from the shipped resources, so a button or path changed
        // there is exercised here. The result popups hold nothing but a name, which is enough for
        // IsOpen to find them in the queue.
        for (const char* own : {"UIRevival", "UIPassLevel"})
            std::filesystem::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / (std::string(own) + ".json"),
                                       prefabs_ / (std::string(own) + ".json"));
        for (const char* result : {"NewGameResult", "UIExtraLevelResult", "UISpecialLevelResult"})
            std::ofstream(prefabs_ / (std::string(result) + ".json")) << R"({"name": ")" << result << R"("})";
        qg::Templates::SetFolder(prefabs_);
        // The cache is emptied along with the change of folder; a template kept from an earlier
        // folder could otherwise be served under the same name.
        qg::Templates::ClearCache();

        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        // PopupMgr is reached through a global reference, so each test points it at a manager on
        // its own "Main" object instead of the one left from the test before.
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        WireBoardLinks();
        GameDataManager::Instance().SetGameLevel(kLevel);
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS, EventName::CHECK_PLAYER_NETWORK});
    }
    void TearDown() override {
        heard_.reset();
        // The online flag and the template folder are static state that outlives the fixture.
        // Without this reset, the offline test would leave the tests after it offline, and later
        // suites would look for templates in a folder that belongs to this host.
        qg::Reachability::SetOnline(true);
        qg::Templates::SetFolder({});
        qg::Templates::ClearCache();
    }

    // Opens the popup and lets it start and slide in.
    template <class T>
    T& Open(const char* name) {
        // Half a second is enough for the revival offer's ad button to take a press. It is not
        // enough for the closing buttons, so tests that press those wait on top of it. Tests that
        // check the first seconds call ShowPopup and Popup themselves.
        GameConst::PopupMgr()->ShowPopup(name);
        Wait(0.5);
        T* popup = Popup<T>(name);
        EXPECT_NE(popup, nullptr) << name;
        return *popup;
    }
    // Returns the component of the first queue entry with that name, or nullptr when there is
    // none. Entries can be empty, so each is tested before its name is read.
    template <class T>
    static T* Popup(const char* name) {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == name) return entry->GetComponent<T>();
        return nullptr;
    }
    static bool IsOpen(const char* name) { return GameConst::PopupMgr()->CheckUIIsOpen(name); }
    // Returns whether the event system accepted the press, for tests that expect a refusal. Press
    // is the counterpart for presses that must succeed, and it prints the reason when one does
    // not.
    static bool Click(const qg::Ref<qg::Button>& button) { return qg::EventSystem::Current()->Click(button->gameObject(), nullptr); }
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // refused press still run and report.
    static void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    // Looks a record up by level and type together, since the same level number may occur under
    // two types. The result -1 keeps a missing record apart from one whose count is 0, which is
    // how tests tell that a record was removed or never made.
    static int AdCount(int level, LevelType type) {
        for (const auto& record : GameRevivalManager::Instance().levelDataList)
            if (record.level == level && record.levelType == type) return record.adCount;
        return -1;  // no record
    }
    static int SavedStage() { return GameLevelInfoManager::Instance().LoadSaveStage(); }
    // Puts an ad result straight on the messenger, past ShowAdManager. This lets a test deliver a
    // reply that no request is waiting for.
    static void ReplyOnBus(const char* result) {
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, AdShowResultInfo{0, result});
    }
    void Wait(double s) { host_.loop().Advance(s); }

    // Declared first and so destroyed last: heard_ and whatever else the fixture holds go away
    // while the host still exists.
    qg::HeadlessHost host_;
    std::filesystem::path prefabs_;
    std::unique_ptr<Heard> heard_;
};

TEST_F(RevivalPopupsTest, EachPopupReportsItsStartOnce) {
    struct Case {
        LevelType type;
        int stage;
        const char* level;
    };
    // Differs from kLevel on purpose. With type History the report must carry "5-2", built from
    // this value and stage 2; the main-line level would give "12-2".
    GameDataManager::HistoryLevel() = 5;
    for (const Case& c : {Case{LevelType::Normal, 0, "12-0"}, Case{LevelType::History, 2, "5-2"}}) {
        SCOPED_TRACE(c.level);
        // Type and stage are set before the popup opens, because it reads them for the report it
        // sends when it starts.
        GameDataManager::GameType() = c.type;
        GameLevelInfoManager::GameStage() = c.stage;
        // The log keeps the events of the earlier round: the second case starts with one
        // "revival_grid" event and must end with two. Comparing against this count shows that one
        // opening sends one report.
        const std::size_t before = Events("revival_grid").size();
        Open<UIRevival>("UIRevival");
        const auto events = Events("revival_grid");
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back(), (qg::Json{{"level", c.level}, {"type", static_cast<int>(c.type)}}));
        // The popup is closed and given time to go, so the next round opens a new one that has its
        // own start to report.
        GameConst::PopupMgr()->ClosePopup("UIRevival");
        Wait(0.1);
    }
    // Here the whole list of "page_show" events is compared, not just the last. It therefore also
    // shows that the two revival popups opened above sent none.
    Open<UIPassLevel>("UIPassLevel");
    EXPECT_EQ(Events("page_show"), (std::vector<qg::Json>{{{"page_name", "skipInWin"}}}));
}

TEST_F(RevivalPopupsTest, AWatchedAdRevivesOnceAndCloses) {
    UIRevival& popup = Open<UIRevival>("UIRevival");
    // No ads settings in this configuration: the facade answers the request "Failed" at once.
    Press(popup.BtnAd);
    // The request's data outlast its "Failed" answer and can still be read: the bus event on which
    // the reply comes back, the kind of ad, and the reward.
    ASSERT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_REVIVAL_BY_AD);
    EXPECT_EQ(ShowAdManager::Instance().showAdType, static_cast<int>(AdType::Reward));
    // any_cast throws when the reward holds another type than int, so this line checks the type as
    // well as the value 0.
    EXPECT_EQ(std::any_cast<int>(ShowAdManager::Instance().AdReward()), 0);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS), 0);

    // The network answers the same request as watched, through the facade.
    ShowAdManager::Instance().ExpectReply();
    // The request has already had its "Failed" answer, so ExpectReply has to come first for the
    // facade to take a second one. ShowAdSuss(true) then reaches the popup by the normal route,
    // and the record and the event are there as soon as the call returns.
    ShowAdManager::Instance().ShowAdSuss(true);
    EXPECT_EQ(AdCount(kLevel, LevelType::Normal), 1);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS), 1);
    // A late reply while the panel slides out, and another once the popup is gone, change nothing.
    ReplyOnBus("Suss");
    Wait(0.5);
    EXPECT_FALSE(IsOpen("UIRevival"));
    // A revival ends the offer without leading on to the give-up popup, which opens only when the
    // offer is declined.
    EXPECT_FALSE(IsOpen("UIPassLevel"));
    ReplyOnBus("Suss");
    // Three "Suss" replies have been sent by now, one through the facade and two on the bus.
    // Record and event both stay at 1, so a single ad can't revive twice.
    EXPECT_EQ(AdCount(kLevel, LevelType::Normal), 1);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS), 1);
}

TEST_F(RevivalPopupsTest, AFailedAdLeavesTheOfferOpenWithBothButtons) {
    UIRevival& popup = Open<UIRevival>("UIRevival");
    Press(popup.BtnAd);  // answered "Failed" by the facade
    // A second failure, after the one the facade gave at once, so the popup has to cope with
    // repeated "Failed" replies.
    ReplyOnBus("Failed");
    // Together with the half second in Open this makes 3.0 s, past the moment when the decline
    // button starts to take presses.
    Wait(2.5);
    EXPECT_TRUE(IsOpen("UIRevival"));
    // A failed ad makes no record at all, hence -1 and not 0.
    EXPECT_EQ(AdCount(kLevel, LevelType::Normal), -1);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS), 0);
    // The ad can be asked for again, and the offer can still be declined.
    const auto request = ShowAdManager::Instance().RequestNumber();
    // The request number rises by exactly one, which shows two things: the failures did not leave
    // the ad button blocked, and one press makes one request.
    Press(popup.BtnAd);
    EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), request + 1);
    Press(popup.BtnClose);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("UIRevival"));
    EXPECT_TRUE(IsOpen("UIPassLevel"));
}

TEST_F(RevivalPopupsTest, TheDeclineButtonTakesNoPressForItsFirstQuarterAfterTwoSeconds) {
    GameConst::PopupMgr()->ShowPopup("UIRevival");
    UIRevival* popup = Popup<UIRevival>("UIRevival");
    ASSERT_NE(popup, nullptr);
    double elapsed = 0;
    // These are times since the popup was shown, so each step waits only for the difference: 0.5,
    // then 1.5, then 0.2 seconds. At all three points the button is still below full size and
    // refuses the press.
    for (double at : {0.5, 2.0, 2.2}) {
        Wait(at - elapsed);
        elapsed = at;
        SCOPED_TRACE(at);
        EXPECT_FALSE(Click(popup->BtnClose));
        EXPECT_LT(popup->BtnClose->gameObject()->transform()->localScale().x, 1.0f);
    }
    // The last 0.1 s brings the clock to 2.3 s. Full size and the first accepted press belong
    // together: a button that is still growing must not take a press.
    Wait(2.3 - elapsed);
    EXPECT_FLOAT_EQ(popup->BtnClose->gameObject()->transform()->localScale().x, 1.0f);
    Press(popup->BtnClose);
    // Checked without a wait, since the give-up popup is queued during the press itself while the
    // offer is still sliding out.
    EXPECT_TRUE(IsOpen("UIPassLevel"));
}

TEST_F(RevivalPopupsTest, TheGiveUpButtonAppearsAfterTwoSecondsAndIsFullSizeAfterThree) {
    GameConst::PopupMgr()->ShowPopup("UIPassLevel");
    UIPassLevel* popup = Popup<UIPassLevel>("UIPassLevel");
    ASSERT_NE(popup, nullptr);
    GameObject* button = popup->BtnClose->gameObject();
    // The waits add up to 1.95, 2.05, 2.95 and 3.05 s, one point just before and one just after
    // each of the two limits in the test's name. A changed delay or growth time in the popup moves
    // these limits, and the 2.6 s waits of the other tests depend on them too.
    Wait(1.95);
    EXPECT_FALSE(button->activeSelf());
    Wait(0.1);
    EXPECT_TRUE(button->activeSelf());
    // Shortly after it appears the button must still be small. Linear growth over one second would
    // give about 0.05 here, so 0.25 leaves room for the length of a frame.
    EXPECT_LT(button->transform()->localScale().x, 0.25f);
    Wait(0.9);
    EXPECT_LT(button->transform()->localScale().x, 1.0f);
    Wait(0.1);
    EXPECT_FLOAT_EQ(button->transform()->localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(button->transform()->localScale().y, 1.0f);
}

// Runs the give-up once per level type. The four types take their level number from four different
// sources, and the numbers 12, 5, 30 and 40 are all different, so a popup that read the wrong
// source would leave the expected ad record untouched.
TEST_F(RevivalPopupsTest, GivingUpOpensTheResultOfTheLevelType) {
    struct Case {
        LevelType type;
        int level;
        const char* result;
        bool endsMainLine;  // saved stage back to 0
        // Whether giving up removes the level's ad record, so that AdCount returns -1, or leaves
        // it at 1.
        bool forgetsRecord;
    };
    GameDataManager::HistoryLevel() = 5;
    GameDataManager::Links().SelectedExtraLevel.Wire([] { return std::optional<int>(30); });
    GameDataManager::Links().SpecialLevel.Wire([] { return 40; });
    // History shares its result popup with Normal but must not touch the saved stage, which
    // belongs to the main line. Extra and Special leave both the stage and the record as they
    // were.
    const Case cases[] = {
        {LevelType::Normal, kLevel, "NewGameResult", true, true},
        {LevelType::History, 5, "NewGameResult", false, true},
        {LevelType::Extra, 30, "UIExtraLevelResult", false, false},
        {LevelType::Special, 40, "UISpecialLevelResult", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result + std::string(" ") + std::to_string(static_cast<int>(c.type)));
        // Written anew in each round: the Normal row sets the saved stage to 0, and without this
        // line the rows after it would find 0 where they expect an untouched 2.
        qg::SettingsStore::Main().SetInt(GameLevelInfoManager::STAGE_KEY, 2);
        GameDataManager::GameType() = c.type;
        GameRevivalManager::Instance().IncrementAdCount(c.level, c.type);
        GameRevivalManager::Instance().IncrementAdCount(c.level + 1, c.type);  // another level's record stays

        UIPassLevel& popup = Open<UIPassLevel>("UIPassLevel");
        // Open has used 0.5 s, so the press comes at 3.1 s, just after the button has reached full
        // size.
        Wait(2.6);
        Press(popup.BtnClose);
        Wait(0.5);
        EXPECT_FALSE(IsOpen("UIPassLevel"));
        EXPECT_TRUE(IsOpen(c.result));
        EXPECT_EQ(SavedStage(), c.endsMainLine ? 0 : 2);
        // For the Normal row level 12 goes from 1 to -1 while level 13 keeps its 1, so the removal
        // picks out one level and does not empty the list.
        EXPECT_EQ(AdCount(c.level, c.type), c.forgetsRecord ? -1 : 1);
        EXPECT_EQ(AdCount(c.level + 1, c.type), 1);

        GameConst::PopupMgr()->ClosePopup(c.result);
        GameRevivalManager::Instance().levelDataList.clear();
        Wait(0.1);
    }
}

TEST_F(RevivalPopupsTest, OfflineEveryButtonOnlyShowsTheTip) {
    // A record of 1 and a saved stage of 1 serve as markers. They must read the same at the end,
    // which shows that an offline press on the give-up button did not run its ending.
    GameRevivalManager::Instance().IncrementAdCount(kLevel, LevelType::Normal);
    qg::SettingsStore::Main().SetInt(GameLevelInfoManager::STAGE_KEY, 1);
    const auto request = ShowAdManager::Instance().RequestNumber();

    UIRevival& revival = Open<UIRevival>("UIRevival");
    // The offer is now 2.5 s old, so the decline button takes presses. The connection is cut only
    // afterwards, so that the two presses are what meets the offline state.
    Wait(2);
    qg::Reachability::SetOnline(false);
    Press(revival.BtnAd);
    Press(revival.BtnClose);
    Wait(0.5);
    // One event for each of the two presses. The count is never reset, which is why the press on
    // the give-up popup further down expects 3.
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 2);
    EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), request);
    EXPECT_TRUE(IsOpen("UIRevival"));
    EXPECT_FALSE(IsOpen("UIPassLevel"));
    // The offer is still open because both presses were turned away, so it is closed by hand
    // before the second popup is tested alone.
    GameConst::PopupMgr()->ClosePopup("UIRevival");

    qg::Reachability::SetOnline(true);
    UIPassLevel& giveUp = Open<UIPassLevel>("UIPassLevel");
    Wait(2.6);
    qg::Reachability::SetOnline(false);
    Press(giveUp.BtnClose);
    Wait(0.5);
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 3);
    EXPECT_TRUE(IsOpen("UIPassLevel"));
    EXPECT_FALSE(IsOpen("NewGameResult"));
    EXPECT_EQ(AdCount(kLevel, LevelType::Normal), 1);
    EXPECT_EQ(SavedStage(), 1);
}

// ---- A lost level, played on a board ----------------------------------------------------------

// One stage map of twelve tiles: a 3 x 3 layer (mapItem_0 .. mapItem_8) and three more on top.
GameConfig BoardConfig() {
    // Turns a list of places into one layer. Place i becomes the entry "p" + i with the array [x,
    // y, i, 0], so {21, 16} at the head of the upper layer is stored as "p0": [21, 16, 0, 0].
    auto layer = [](const std::vector<std::pair<int, int>>& places) {
        Level_configItem item;
        item.data = qg::Json::object();
        for (std::size_t i = 0; i < places.size(); ++i)
            item.data["p" + std::to_string(i)] = qg::Json::array({places[i].first, places[i].second, static_cast<int>(i), 0});
        return item;
    };
    std::vector<std::pair<int, int>> grid;
    // Rows are the outer loop, so the places run (0,0), (16,0), (32,0), (0,16) and so on to
    // (32,32). The tile numbers used by the board test follow from this order.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) grid.emplace_back(c * 16, r * 16);
    AItem map;
    map.level_config = {layer(grid), layer({{21, 16}, {8, 40}, {24, 40}})};
    map.cards_type = {4};
    GameConfig config;
    // The bar holds seven tiles. The board test builds on this number: its seventh unmatched pick
    // loses the stage.
    config.InitGirdNum = 7;
    config.ToolInitNum = ToolInitNum{2, 2, 2};
    // The three stages share one map, so the test gets the same twelve tiles whichever stage is
    // played.
    config.game_config.basic_level.a0 = {map};
    config.game_config.basic_level.a1 = {map};
    config.game_config.basic_level.a2 = {map};
    config.game_config.auto_level.map = {0, 1, 2};
    return config;
}

// The board part of the in-game page: containers, hearts, tool buttons and the tile template.
qg::Json BoardTemplate() {
    // Anchors at the two corners with zero offsets make a child fill its parent. The tile's
    // background and its mask both use it, so they cover the same area.
    const std::string stretch = R"("rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]})";
    // Builds a quoted list of fifteen face names, the first without a comma in front. The board
    // test gives its tiles the types 1 to 12, which this list covers.
    std::string faces = R"("tile_face_1")";
    for (int k = 2; k <= 15; ++k) faces += R"(, "tile_face_)" + std::to_string(k) + "\"";
    std::string hearts, tools;
    // Each heart ends with a comma because "TxtHeart" follows it in the array. The tools stand
    // alone in theirs, so they put the comma in front of every entry but the first.
    for (int i = 0; i < 3; ++i)
        hearts += R"({"name": "Heart)" + std::to_string(i) + R"(", "children": [{"name": "Img", "active": false}]},)";
    for (const char* tool : {"BtnRemove", "BtnRefresh", "BtnUndo"})
        tools += std::string(tools.empty() ? "" : ",") + R"({"name": ")" + tool +
                 R"(", "rect": {"pos": [480, 0], "size": [80, 80]}, "components": [{"type": "Image"}, {"type": "Button"}],
                 "children": [{"name": "GoNum", "children": [{"name": "TxtNum", "components": [{"type": "Text", "raycastTarget": false}]}]}]})";
    // The component's fields name child objects by path, such as "Tools/BtnRemove". Renaming or
    // moving a child means changing its path here as well. "Item" is inactive because it serves as
    // the pattern for the tiles and is not one of them.
    return qg::Json::parse(R"({"name": "Board", "rect": {"size": [1080, 1920]},
      "components": [{"type": "NewMapView",
        "BtnRemove": "Tools/BtnRemove", "BtnRefresh": "Tools/BtnRefresh", "BtnUndo": "Tools/BtnUndo",
        "TxtHeart": "Top/TxtHeart", "Hearts": ["Top/Heart0", "Top/Heart1", "Top/Heart2"],
        "HeartSlider": "Top/Progress", "PrefabItem": "Item", "PoolTransParent": "Pool",
        "mapParentTrans": "Map", "selectedParentTrans": "Bar", "removeParentTrans": "Holding"}],
      "children": [
        {"name": "Top", "children": [)" + hearts + R"(
          {"name": "TxtHeart", "components": [{"type": "Text", "raycastTarget": false}]},
          {"name": "Progress", "rect": {"size": [600, 20]}, "components": [{"type": "Slider"}]}]},
        {"name": "Map", "rect": {"size": [1000, 1000]}},
        {"name": "Bar", "rect": {"pos": [0, -700], "size": [1000, 160]}},
        {"name": "Holding", "rect": {"pos": [0, -870], "size": [1000, 160]}},
        {"name": "Tools", "children": [)" + tools + R"(]},
        {"name": "Pool"},
        {"name": "Item", "active": false, "rect": {"size": [120, 150]},
         "components": [{"type": "Button"},
           {"type": "MapItem", "Btn": "", "ImgBg": "Bg", "ImgIcon": "Icon", "ImgLoad": "Load", "ImgMask": "Mask",
            "spine": "Spine", "TxtType": "Txt", "specialIcon": "tile_face_101",
            "iconSprites1": [)" + faces + R"(], "bgSprites": ["tile_bg", "tile_bg_coffee"]}],
         "children": [
           {"name": "Bg", )" + stretch + R"(, "components": [{"type": "Image", "sprite": "tile_bg"}]},
           {"name": "Icon", "components": [{"type": "Image", "raycastTarget": false}]},
           {"name": "Load", "active": false, "components": [{"type": "Image", "raycastTarget": false}]},
           {"name": "Txt", "components": [{"type": "Text", "raycastTarget": false}]},
           {"name": "Spine", "active": false,
            "components": [{"type": "SkeletonAnimation", "animations": ["tavo rin"], "duration": 0.2, "raycastTarget": false}]},
           {"name": "Mask", "active": false, )" + stretch + R"(,
            "components": [{"type": "Image", "sprite": "tile_bg_covered"}, {"type": "Button", "interactable": false}]}]}]})");
}

TEST_F(RevivalPopupsTest, ALostBoardIsRevivedByAnAdOnceThenOnlyTheGiveUpIsOffered) {
    GameConst::gameConfig() = std::make_shared<GameConfig>(BoardConfig());
    // A fixed seed gives the same board in each run.
    GameLevelInfoManager::SeedRandom(2024);
    qg::Ref<GameObject> root(qg::Templates::Build(BoardTemplate(), GameLayout::PageLayout().Get()));
    NewMapView* board = root->GetComponent<NewMapView>();
    // One frame lets the board start and create its tiles; the loop below reads them from
    // _mapItemGos.
    host_.loop().RunFrames(1);
    // Twelve kinds on twelve tiles: nothing ever merges.
    for (std::size_t i = 0; i < board->_mapItemGos.size(); ++i) {
        MapItem* view = board->_mapItemGos[i]->GetComponent<MapItem>();
        // The info is copied, changed and handed back through SetItemInfo, so that the view takes
        // up the new type and not just the stored data.
        MapItemInfo info = view->mapItemInfo;
        info.type = static_cast<int>(i) + 1;
        view->SetItemInfo(info);
    }
    board->StartCoroutine(board->CheckItemMaskIsShow());
    Wait(0.8);
    // Picks the tiles mapItem_from up to but not including mapItem_to, so pick(0, 7) takes seven.
    // Tiles are found by name on each turn and empty entries are skipped, because the list changes
    // during play. OnItemClick is called directly, without the event system.
    auto pick = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            for (const auto& tile : board->_mapItemGos)
                if (tile && tile->name() == "mapItem_" + std::to_string(i)) board->OnItemClick(tile.Get());
            Wait(0.3);
        }
    };

    pick(0, 7);  // the seventh tile fills the bar
    ASSERT_TRUE(board->_isStageOver);
    ASSERT_TRUE(IsOpen("UIRevival"));
    UIRevival* revival = Popup<UIRevival>("UIRevival");
    Wait(0.5);
    Press(revival->BtnAd);
    ShowAdManager::Instance().ExpectReply();
    ShowAdManager::Instance().ShowAdSuss(true);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("UIRevival"));
    EXPECT_FALSE(board->_isStageOver);
    // The revival takes three of the seven tiles out of the bar: four stay selected and three lie
    // in the holding area. That leaves room for exactly three more.
    EXPECT_EQ(board->_selectedItems.size(), 4u);
    EXPECT_EQ(board->removeParentTrans->childCount(), 3);
    EXPECT_EQ(AdCount(kLevel, LevelType::Normal), 1);

    // Tiles 7, 8 and 9 bring the bar from four back to seven. The level's ad record now stands at
    // 1, and this second loss leads straight to the give-up popup.
    pick(7, 10);  // full again
    EXPECT_TRUE(board->_isStageOver);
    EXPECT_TRUE(IsOpen("UIPassLevel"));
    EXPECT_FALSE(IsOpen("UIRevival"));

    GameObject::DestroyImmediate(root.Get());
}

} // namespace
