/*
 * Plays the match-three board on a headless host and checks what it leaves in the scene, the
 * settings store, the heard messages and the analytics. StartBoard builds a board from a small
 * template and runs one frame; the tests then pick tiles, press tools or send the messages of
 * other pages, and let simulated time pass. A picked tile goes from the board list to the slot
 * bar, where three of a kind merge and return to the pool, while a heart flies to the progress
 * display. Many results arrive through tweens and coroutines, so the waits between the steps are
 * part of the tests.
 */
#include "board/NewMapView.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "board/GameToolManager.h"
#include "board/MapItem.h"
#include "board/MapManager.h"
#include "platform/core/Log.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace {

using qg::GameObject;
using qg::SettingsStore;

// The main-line level the tests play, apart from the extra-level test. In the analytics it appears
// with the stage, as "12-01" for stage 0 and "12-11" for stage 1.
constexpr int kLevel = 12;
constexpr double kSlideIn = 0.8;      // 0.1 s wait + 0.65 s move, and a little more
constexpr double kBarSettle = 0.3;    // bar tweens (0.2 s) and the merge test (0.2 s after the tap)
constexpr double kMergeSettle = 1.3;  // merge animation, pop (0.2 s) and heart flight (0.75 s)

// ---- Configuration -----------------------------------------------------------------------------

struct Pos {
    // In eighths of a tile: 8 is one whole column or row, so tiles can lie at fractions of a
    // place. A larger y lies lower on the board.
    int x, y;
};

// A layer whose positions sort in the order given.
Level_configItem Layer(const std::vector<Pos>& positions) {
    Level_configItem layer;
    layer.data = qg::Json::object();
    // The second position (22, 8) becomes "p1": [22, 8, 1, 0]. The third number carries the order,
    // since the keys as text would put "p10" before "p2".
    for (std::size_t i = 0; i < positions.size(); ++i)
        layer.data["p" + std::to_string(i)] = qg::Json::array({positions[i].x, positions[i].y, static_cast<int>(i), 0});
    return layer;
}

// `layers` runs from the bottom up. `coffee` gives the number of coffee tiles for each layer, and
// `stars` lists what the coffee triples pay, first one first.
AItem Map(const std::vector<std::vector<Pos>>& layers, std::vector<int> cards, std::vector<int> coffee = {},
          std::vector<int> stars = {}) {
    AItem map;
    for (const auto& layer : layers) map.level_config.push_back(Layer(layer));
    map.cards_type = std::move(cards);
    map.coffe_times = std::move(coffee);
    map.stars_rewards = std::move(stars);
    return map;
}

// cols x rows positions `step` eighths apart, row by row.
std::vector<Pos> Grid(int cols, int rows, int step) {
    // The position of column c and row r has index r * cols + c, so in a 3 x 3 grid with step 16
    // the tile at (16, 16) is number 4. A step of 16 leaves a whole free place between two tiles.
    std::vector<Pos> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out.push_back({c * step, r * step});
    return out;
}

// Stage 0 (pool a0): a 3 x 3 bottom layer (mapItem_0 .. mapItem_8, mapItem_4 in the middle) and
// a top layer of three: mapItem_9 lies 5 eighths right of mapItem_4 and covers it, mapItem_10
// and mapItem_11 cover nothing. Stages 1 and 2 (pools a1, a2): 15 and 18 tiles in one layer.
// Stage quotas [4, 5, 6].
GameConfig StandardConfig() {
    GameConfig config;
    // The size of the slot bar: a seventh tile that completes no triple loses the stage.
    config.InitGirdNum = 7;
    // Two uses of each tool, so a test can spend one and still see that the next refusal costs
    // nothing.
    config.ToolInitNum = ToolInitNum{2, 2, 2};
    auto& pools = config.game_config.basic_level;
    // 5 eighths of the 117.6 pitch are 73.5, less than twice the cover radius of 57.4, so
    // mapItem_9 covers mapItem_4. It is 11 eighths, or 161.7, from mapItem_5 and leaves that one
    // free.
    pools.a0 = {Map({Grid(3, 3, 16), {{21, 16}, {8, 40}, {24, 40}}}, {4}, {}, {0, 5})};
    pools.a1 = {Map({Grid(5, 3, 16)}, {5})};
    pools.a2 = {Map({Grid(6, 3, 12)}, {6})};
    // One entry per stage, naming the pool its map is drawn from. A quota is the stage's tile
    // count divided by three: 12, 15 and 18 tiles give 4, 5 and 6.
    config.game_config.auto_level.map = {0, 1, 2};
    return config;
}

// Swaps in a whole new config. The board reads it when it draws its maps, so call this before
// StartBoard, or before the message that restarts the round.
void UseConfig(GameConfig config) { GameConst::gameConfig() = std::make_shared<GameConfig>(std::move(config)); }

// ---- The board's template ----------------------------------------------------------------------

std::string Stretch() {
    // Makes a child fill its parent, so a tile's background and mask have the size given to the
    // tile template and take taps over its whole area.
    return R"("rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]})";
}

// The badge text is no raycast target, so a press on the number still reaches the button. The
// names GoNum and TxtNum are the path by which BadgeText and BadgeShown find the badge.
std::string ToolButton(const std::string& name, int y) {
    return R"({"name": ")" + name + R"(", "rect": {"pos": [480, )" + std::to_string(y) + R"(], "size": [80, 80]},
      "components": [{"type": "Image", "sprite": "tool_btn_bg"}, {"type": "Button"}],
      "children": [{"name": "GoNum", "children": [{"name": "TxtNum", "components": [{"type": "Text", "raycastTarget": false}]}]}]})";
}

// The three hearts stand at x = -200, 0 and 200. Their image starts inactive, which means not lit;
// HeartsLit reads that flag.
std::string Heart(int i) {
    return R"({"name": "Heart)" + std::to_string(i) + R"(", "rect": {"pos": [)" + std::to_string(-200 + 200 * i) +
           R"(, 850], "size": [80, 80]},
      "children": [{"name": "Img", "active": false, "components": [{"type": "Image", "sprite": "heart_full", "raycastTarget": false}]}]})";
}

// The in-game page's board: the tile template (a Button and a MapItem; its mask carries a
// Button that is not interactable, so a covered tile swallows taps), hearts, progress bar,
// tool buttons and the containers. Tiles are w x h.
qg::Json BoardTemplate(int w, int h, bool withHeartFlyer) {
    // The first face stands twice in the list, so that index k holds tile_face_k and a tile's kind
    // can be used as the index. The list covers kinds 1 to 15; coffee, kind 101, has its own icon.
    std::string faces = R"("tile_face_1")";
    for (int k = 1; k <= 15; ++k) faces += R"(, "tile_face_)" + std::to_string(k) + "\"";
    // The components name their references by child path, so a renamed node here needs its path
    // changed as well. The tile and the flyer are inactive because they are templates to be
    // copied, not part of the board.
    std::string text = R"({"name": "Board", "rect": {"size": [1080, 1920]},
      "components": [{"type": "NewMapView",
        "BtnRemove": "Tools/BtnRemove", "BtnRefresh": "Tools/BtnRefresh", "BtnUndo": "Tools/BtnUndo",
        "TxtHeart": "Top/TxtHeart", "Hearts": ["Top/Heart0", "Top/Heart1", "Top/Heart2"],
        "HeartSlider": "Top/Progress", "PrefabItem": "Item", "PoolTransParent": "Pool",
        "mapParentTrans": "Map", "selectedParentTrans": "Bar", "HeartFlyPrefab": "HeartFly",
        "HeartFlyParent": "FlyPool", "removeParentTrans": "Holding"}],
      "children": [
        {"name": "Top", "children": [)" + Heart(0) + "," + Heart(1) + "," + Heart(2) + R"(,
          {"name": "TxtHeart", "rect": {"pos": [0, 780]}, "components": [{"type": "Text", "text": "?", "raycastTarget": false}]},
          {"name": "Progress", "rect": {"pos": [0, 720], "size": [600, 20]}, "components": [{"type": "Slider"}]}]},
        {"name": "Map", "rect": {"size": [1000, 1000]}},
        {"name": "Bar", "rect": {"pos": [0, -700], "size": [1000, 160]}},
        {"name": "Holding", "rect": {"pos": [0, -870], "size": [1000, 160]}},
        {"name": "Tools", "children": [)" + ToolButton("BtnRemove", -300) + "," + ToolButton("BtnRefresh", -150) + "," +
                       ToolButton("BtnUndo", 0) + R"(]},
        {"name": "Pool"},
        {"name": "FlyPool"},
        {"name": "HeartFly", "active": false, "rect": {"size": [40, 40]},
         "components": [{"type": "Image", "sprite": "heart_full", "raycastTarget": false}]},
        {"name": "Item", "active": false, "rect": {"size": [)" + std::to_string(w) + ", " + std::to_string(h) + R"(]},
         "components": [{"type": "Button"},
           {"type": "MapItem", "Btn": "", "ImgBg": "Bg", "ImgIcon": "Icon", "ImgLoad": "Load", "ImgMask": "Mask",
            "spine": "Spine", "TxtType": "Txt", "specialIcon": "tile_face_101",
            "iconSprites1": [)" + faces + R"(], "bgSprites": ["tile_bg", "tile_bg_coffee"]}],
         "children": [
           {"name": "Bg", )" + Stretch() + R"(, "components": [{"type": "Image", "sprite": "tile_bg"}]},
           {"name": "Icon", "components": [{"type": "Image", "raycastTarget": false}]},
           {"name": "Load", "active": false, "components": [{"type": "Image", "raycastTarget": false}]},
           {"name": "Txt", "components": [{"type": "Text", "raycastTarget": false}]},
           {"name": "Spine", "active": false,
            "components": [{"type": "SkeletonAnimation", "animations": ["tavo rin"], "duration": 0.2, "raycastTarget": false}]},
           {"name": "Mask", "active": false, )" + Stretch() + R"(,
            "components": [{"type": "Image", "sprite": "tile_bg_covered"}, {"type": "Button", "interactable": false}]}]}]})";
    qg::Json json = qg::Json::parse(text);
    // NewMapView is the root's only component, so index 0 is the one that holds the reference.
    // Without it the board has no flyer to copy.
    if (!withHeartFlyer) json["components"][0].erase("HeartFlyPrefab");
    return json;
}

// ---- Observers ---------------------------------------------------------------------------------

// Every message of the listed ids, in order.
using qgtest::Heard;

// The analytics events of that name sent so far, their properties as JSON.
std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

// The game_level property of those events, in the order sent. An event without one gives "?", so
// it still counts and shows up in the comparison.
std::vector<std::string> GameLevels(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& props : Events(name)) out.push_back(props.value("game_level", std::string("?")));
    return out;
}

// Globals because the link is wired to a plain function. SetUp sets them back for each test.
int gLoverPhotoCalls = 0;
int gLoverPhotoLevel = 0;
// Takes the place of the photo download: it notes the call and finishes without suspending.
qg::Task<void> RecordLoverPhoto(int level) {
    ++gLoverPhotoCalls;
    gLoverPhotoLevel = level;
    co_return;
}

// ---- Fixture -----------------------------------------------------------------------------------

class NewMapViewTest : public ::testing::Test {
protected:
    // The component types are registered before a template is built, and the config and the saved
    // level are set before StartBoard, which reads both in the board's first frame.
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        prefabs_ = host_.dataDir() / "prefabs";
        std::filesystem::create_directories(prefabs_);
        // Popups that are nothing but a name: the tests ask the manager whether one is open and
        // play its part themselves by sending its messages.
        for (const char* popup : {"UIRevival", "UIPassLevel", "NewGameResult", "AddTool"})
            std::ofstream(prefabs_ / (std::string(popup) + ".json")) << R"({"name": ")" << popup << R"("})";
        qg::Templates::SetFolder(prefabs_);
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());

        WireBoardLinks();
        gLoverPhotoCalls = 0;
        gLoverPhotoLevel = 0;
        // A fixed seed makes the deal and the shuffles the same on every run.
        GameLevelInfoManager::SeedRandom(2024);
        UseConfig(StandardConfig());
        GameDataManager::Instance().SetGameLevel(kLevel);
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::EVENT_GAME_CHANGE_STAGE, EventName::SHOW_TOAST, EventName::CHECK_PLAYER_NETWORK,
            EventName::EVENT_GAME_ADD_DIAMOND_ANI});
    }
    // The board is destroyed at once, because no further frame will run here. The test may have
    // removed it already, hence the null check.
    void TearDown() override {
        heard_.reset();
        if (GameObject* root = boardRoot_.Get()) GameObject::DestroyImmediate(root);
        qg::Templates::SetFolder({});
    }

    // Builds the board on the page layer and runs its first frame (it starts and builds the
    // saved stage). `kinds`, when given, relabels the board's tiles in build order before the
    // cover test runs.
    NewMapView& StartBoard(int w = 120, int h = 150, bool withHeartFlyer = true, const std::vector<int>& kinds = {}) {
        GameObject* root = qg::Templates::Build(BoardTemplate(w, h, withHeartFlyer), GameLayout::PageLayout().Get());
        boardRoot_.Reset(root);
        board_.Reset(root->GetComponent<NewMapView>());
        // One frame is enough for the board to start and lay its tiles. New kinds go in right
        // after it, before the test picks a tile.
        host_.loop().RunFrames(1);
        if (!kinds.empty()) Relabel(kinds);
        return *board_;
    }
    // Destroy is carried out in the frame that follows. Tests that build one board per case call
    // this so that the next case starts with a fresh one.
    void DestroyBoard() {
        if (GameObject* root = boardRoot_.Get()) GameObject::Destroy(root);
        host_.loop().RunFrames(1);
    }
    // Gives the board's tiles these kinds (build order) and repeats the cover test.
    void Relabel(const std::vector<int>& kinds) {
        // The kinds are matched to the tiles in build order; tiles beyond the end of the list keep
        // the kind they were dealt.
        auto& tiles = board_->_mapItemGos;
        ASSERT_LE(kinds.size(), tiles.size());
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            MapItem* view = View(tiles[i].Get());
            // Works on a copy and hands it back through SetItemInfo, so the tile's look is set
            // along with its record.
            MapItemInfo info = view->mapItemInfo;
            info.type = kinds[i];
            view->SetItemInfo(info);
        }
        board_->StartCoroutine(board_->CheckItemMaskIsShow());
    }

    // Simulated seconds: tweens, timers and coroutines move on without the test sleeping.
    void Wait(double seconds) { host_.loop().Advance(seconds); }
    void Frame() { host_.loop().RunFrames(1); }

    // A null tile gives a null view. Kind and Masked below go on to use the view, so they need a
    // real tile.
    static MapItem* View(const GameObject* tile) { return tile ? tile->GetComponent<MapItem>() : nullptr; }
    static int Kind(const GameObject* tile) { return View(tile)->mapItemInfo.type; }
    static bool Masked(const GameObject* tile) { return View(tile)->ImgMask->activeSelf(); }

    // Searches the tiles still on the board. One that was picked is no longer found, so tests take
    // its pointer before picking it.
    GameObject* Tile(const std::string& name) const {
        for (const auto& t : board_->_mapItemGos)
            if (t && t->name() == name) return t.Get();
        return nullptr;
    }
    std::vector<GameObject*> BoardTiles() const { return Raw(board_->_mapItemGos); }
    std::vector<GameObject*> Bar() const { return Raw(board_->_selectedItems); }
    // Keeps the order and also empty entries, so an index in the result is the index in the
    // board's own list.
    static std::vector<GameObject*> Raw(const std::vector<qg::Ref<GameObject>>& list) {
        std::vector<GameObject*> out;
        for (const auto& t : list) out.push_back(t.Get());
        return out;
    }
    std::vector<int> BarKinds() const {
        std::vector<int> out;
        for (GameObject* t : Bar()) out.push_back(Kind(t));
        return out;
    }
    // Read from the row's children, not from a list of the board: the sibling order is the order
    // of the holding slots.
    std::vector<GameObject*> Holding() const {
        std::vector<GameObject*> out;
        qg::Transform* row = board_->removeParentTrans.Get();
        for (int i = 0; i < row->childCount(); ++i) out.push_back(row->GetChild(i)->gameObject());
        return out;
    }
    std::vector<std::string> ChildNames(qg::Transform* parent) const {
        std::vector<std::string> out;
        for (int i = 0; i < parent->childCount(); ++i) out.push_back(parent->GetChild(i)->gameObject()->name());
        return out;
    }
    // The board tiles grouped by kind, in build order.
    std::map<int, std::vector<GameObject*>> ByKind() const {
        // The map sorts by kind, so begin() is the lowest kind on the board.
        std::map<int, std::vector<GameObject*>> out;
        for (GameObject* t : BoardTiles()) out[Kind(t)].push_back(t);
        return out;
    }
    // Tile objects the board has made (the template not counted).
    int TileObjects() const {
        // Counts inactive objects too, so tiles waiting in the pool are included. The one
        // subtracted is the tile template itself.
        return static_cast<int>(boardRoot_->GetComponentsInChildren<MapItem>(true).size()) - 1;
    }

    // The board's tap handler (the button's click listener), without the hit test.
    void Pick(GameObject* tile) { board_->OnItemClick(tile); }
    // The check ends this helper, not the test: an unknown name is reported and the test goes on
    // without the pick.
    void Pick(const std::string& name) {
        GameObject* tile = Tile(name);
        ASSERT_NE(tile, nullptr) << name;
        Pick(tile);
    }
    // A real tap through the UI's hit test.
    bool Click(GameObject* target, std::string* why = nullptr) { return qg::EventSystem::Current()->Click(target, why); }
    // A press that must be taken; the reason for a refusal goes into the failure message. Use
    // Click where a refusal is the expected answer.
    void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        ASSERT_TRUE(Click(button->gameObject(), &why)) << why;
    }
    // Merges every tile of the current board, triple by triple.
    void ClearBoard() {
        // The groups are collected once, before the first pick. Their pointers stay good, because
        // merged tiles are pooled rather than destroyed. Picks skip the hit test, so covered tiles
        // are taken as well.
        for (auto& [kind, tiles] : ByKind()) {
            ASSERT_EQ(tiles.size() % 3, 0u) << "kind " << kind;
            for (std::size_t i = 0; i < tiles.size(); i += 3) {
                for (std::size_t j = i; j < i + 3; ++j) Pick(tiles[j]);
                // Lets the triple leave the bar before the next one starts, so the bar holds at
                // most three tiles and cannot fill up.
                Wait(kBarSettle);
            }
        }
        // The last merges and heart flights have to land before the hearts and the stage change
        // can be checked.
        Wait(kMergeSettle);
    }

    bool PopupOpen(const char* name) const { return GameConst::PopupMgr()->CheckUIIsOpen(name); }
    std::string HeartText() const { return board_->TxtHeart->text(); }
    // Lit means that the heart's full image is switched on.
    std::vector<bool> HeartsLit() const {
        std::vector<bool> out;
        for (const auto& heart : board_->Hearts) out.push_back(heart->Find("Img")->activeSelf());
        return out;
    }
    static std::string BadgeText(const qg::Ref<qg::Button>& button) {
        return button->gameObject()->Find("GoNum/TxtNum")->GetComponent<qg::Text>()->text();
    }
    static bool BadgeShown(const qg::Ref<qg::Button>& button) { return button->gameObject()->Find("GoNum")->activeSelf(); }
    // Writes the store directly, which the badges do not notice by themselves; send
    // EVENT_GAME_ADD_TOOL_REFRESH afterwards.
    static void SetStock(std::string_view key, int value) { SettingsStore::Main().SetInt(key, value); }

    // Declared first and therefore destroyed last, after the references and the message recorder
    // that depend on it.
    qg::HeadlessHost host_;
    std::filesystem::path prefabs_;
    qg::Ref<GameObject> boardRoot_;
    qg::Ref<NewMapView> board_;
    std::unique_ptr<Heard> heard_;
};

// Twelve tiles of twelve kinds: nothing on the standard first board ever merges.
std::vector<int> Distinct() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

} // namespace

// ---- Board build and layout --------------------------------------------------------------------

TEST_F(NewMapViewTest, LayoutCentresTheBoardAndScalesItToItsContainer) {
    // x from 8 to 36 and y from 0 to 16: 4.5 columns and 3 rows; the top layer repeats the
    // bottom layer's places (another tile each, covering the one below).
    GameConfig config = StandardConfig();
    // Columns are (36 - 8) / 8 + 1 = 4.5 and rows 16 / 8 + 1 = 3. The smallest x is not 0, which
    // shows that the layout starts from the leftmost tile.
    const std::vector<Pos> places{{8, 0}, {22, 8}, {36, 16}};
    config.game_config.basic_level.a0 = {Map({places, places}, {1})};
    UseConfig(std::move(config));
    NewMapView& board = StartBoard(120, 150);

    EXPECT_EQ(board.GetMapItemSize(), (qg::Vec2{120, 150}));
    // A quarter of width plus height, times 0.85: 270 / 4 * 0.85 = 57.375.
    EXPECT_FLOAT_EQ(board._itemRadius, 270.0f / 4 * 0.85f);
    const auto grid = board.GetMapGridSize();
    EXPECT_EQ(grid.minX, 8);
    EXPECT_FLOAT_EQ(grid.columns, 4.5f);
    EXPECT_EQ(grid.rows, 3);
    // 120 - 4 and 150 - 20 are below the least pitch.
    const qg::Vec2 pitch = board.GetMapItemSpacing(117.6f, 143.2f, 120, 150);
    EXPECT_FLOAT_EQ(pitch.x, 117.6f);
    EXPECT_FLOAT_EQ(pitch.y, 143.2f);

    // W = 529.2, H = 429.6: x = 117.6 (x - 8) / 8 - 264.6 + 58.8, y = 143.2 (24 - y) / 8 - 214.8 - 71.6.
    struct Expected {
        const char* name;
        int layer, index;
        float x, y;
    };
    // For mapItem_1 at (22, 8): x = 117.6 * 14 / 8 - 205.8 = 0 and y = 143.2 * 16 / 8 - 286.4 = 0,
    // the centre of the board. Layers count from 1, while the index runs on from the bottom layer
    // into the top one.
    const Expected expected[] = {{"mapItem_0", 1, 0, -205.8f, 143.2f}, {"mapItem_1", 1, 1, 0, 0},
                                 {"mapItem_2", 1, 2, 205.8f, -143.2f}, {"mapItem_3", 2, 3, -205.8f, 143.2f},
                                 {"mapItem_4", 2, 4, 0, 0},            {"mapItem_5", 2, 5, 205.8f, -143.2f}};
    ASSERT_EQ(board._mapItemGos.size(), 6u);
    // Children are drawn in this order, so a higher layer has to come after the one it covers.
    EXPECT_EQ(ChildNames(board.mapParentTrans.Get()),
              (std::vector<std::string>{"mapItem_0", "mapItem_1", "mapItem_2", "mapItem_3", "mapItem_4", "mapItem_5"}));
    for (std::size_t i = 0; i < 6; ++i) {
        const Expected& e = expected[i];
        GameObject* tile = board._mapItemGos[i].Get();
        SCOPED_TRACE(e.name);
        EXPECT_EQ(tile->name(), e.name);
        EXPECT_TRUE(tile->activeSelf());
        EXPECT_EQ(tile->transform()->parent(), board.mapParentTrans.Get());
        const qg::Vec3 p = tile->transform()->localPosition();
        EXPECT_NEAR(p.x, e.x, 1e-3);
        EXPECT_NEAR(p.y, e.y, 1e-3);
        EXPECT_FLOAT_EQ(p.z, static_cast<float>(e.layer));
        const MapItemInfo& info = View(tile)->mapItemInfo;
        EXPECT_EQ(info.layer, e.layer);
        EXPECT_EQ(info.index, e.index);
        // The record keeps the tile's place on the board; the cover test and undo work from it,
        // not from where the tile happens to be.
        EXPECT_NEAR(info.posX, e.x, 1e-3);
        EXPECT_NEAR(info.posY, e.y, 1e-3);
        EXPECT_EQ(info.type, 1);
        EXPECT_TRUE(info.isShow);
    }

    // The container waits far above, at scale 1 (the board is smaller than its 1000 x 1000 rect),
    // then slides in to -30.
    qg::Transform* container = board.mapParentTrans.Get();
    EXPECT_FLOAT_EQ(container->localPosition().y, 2000);
    EXPECT_FLOAT_EQ(container->localScale().x, 1);
    Frame();
    // After one frame the cover test has run: the bottom layer is covered, the top is not, and
    // the records still say isShow.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Masked(board._mapItemGos[i].Get()), i < 3) << i;
        EXPECT_TRUE(View(board._mapItemGos[i].Get())->mapItemInfo.isShow);
    }
    Wait(kSlideIn);
    EXPECT_NEAR(container->localPosition().y, -30, 1e-3);
    EXPECT_FALSE(board._isStageOver);
    EXPECT_EQ(GameLevels("game_start"), (std::vector<std::string>{"12-01"}));
    EXPECT_EQ(Events("game_start").at(0).value("game_type", -1), 0);

    // Fit scale: min(RW / (W + w), RH / (H + h)), clamped to [0.65, 1]; an empty rect gives 1.
    struct Fit {
        float rw, rh, scale;
    };
    auto* rect = dynamic_cast<qg::RectTransform*>(container);
    ASSERT_NE(rect, nullptr);
    // W + w = 649.2 and H + h = 579.6. At 500 x 500 the width decides (0.770 against 0.863), at
    // 600 x 400 the height (0.690 against 0.924), and 300 / 649.2 = 0.46 is raised to 0.65.
    for (const Fit& f : {Fit{1000, 1000, 1}, Fit{500, 500, 500 / 649.2f}, Fit{600, 400, 400 / 579.6f},
                         Fit{300, 300, 0.65f}, Fit{0, 500, 1}, Fit{500, 0, 1}}) {
        rect->SetSizeDelta({f.rw, f.rh});
        EXPECT_NEAR(board.GetMapFitScale(529.2f, 429.6f, 120, 150), f.scale, 1e-4) << f.rw << " x " << f.rh;
    }
    // With divisors of 1 both quotients are 500, and the clamp brings that down to 1.
    rect->SetSizeDelta({500, 500});
    EXPECT_FLOAT_EQ(board.GetMapFitScale(0, 0, 0, 0), 1);  // divisors of 0 count as 1
}

// Positions come from the configuration as any int. Those beyond MaxPositionValue are left out
// with a warning (the rest still deals in triples); spans between far-apart ints are measured
// without overflow.
TEST_F(NewMapViewTest, FarOutPositionsAreLeftOutAndExtremeSpansDoNotOverflow) {
    constexpr int kMax = GameLevelInfoManager::MaxPositionValue;
    constexpr int kIntMax = std::numeric_limits<int>::max(), kIntMin = std::numeric_limits<int>::min();
    // Collected as text so that different positions can be told apart: the same one may be
    // reported several times.
    std::vector<std::string> warnings;
    qg::Log::SetStderr(false);
    // The sink holds a reference to `warnings`, so it has to be taken off before that vector goes
    // away. Other log lines pass through it unnoticed.
    qg::Log::SetSink([&](qg::Log::Level level, std::string_view line) {
        if (level == qg::Log::Level::Warn && line.find("too far out") != std::string_view::npos)
            warnings.emplace_back(line);
    });
    // Puts the logging back however the test ends, including the early return of a failed ASSERT.
    // Being declared after `warnings`, it is destroyed first.
    struct SinkReset {
        ~SinkReset() {
            qg::Log::SetSink({});
            qg::Log::SetStderr(true);
        }
    } sinkReset;

    GameConfig config = StandardConfig();
    // Five of the eleven lie outside the limit: those with an int extreme, the one at kMax + 1 and
    // the one at -kMax - 1. Positions exactly at the limit stay. The six left make two triples,
    // which fits the two kinds of the map.
    const std::vector<Pos> places{{kIntMax, 0}, {0, 0},       {kIntMin, 8},          {8, 0},      {0, kIntMax},
                                  {16, 0},      {kMax + 1, 0}, {-kMax, kMax},        {0, -kMax - 1}, {kMax, 0},
                                  {0, -kMax}};
    config.game_config.basic_level.a0 = {Map({places}, {2})};
    UseConfig(std::move(config));
    NewMapView& board = StartBoard(120, 150);
    // Each far position is named (the quotas and the build both read the layer).
    EXPECT_EQ(std::set<std::string>(warnings.begin(), warnings.end()).size(), 5u);
    // Kept: (0, 0), (8, 0), (16, 0), (-kMax, kMax), (kMax, 0), (0, -kMax).
    ASSERT_EQ(board._mapItemGos.size(), 6u);
    const auto grid = board.GetMapGridSize();
    EXPECT_EQ(grid.minX, -kMax);
    EXPECT_FLOAT_EQ(grid.columns, 2.0f * kMax / 8 + 1);
    // Columns are measured from the leftmost tile, but rows count from y = 0 down to the largest
    // y. The tile at -kMax therefore adds no row and lands above the board's top edge.
    EXPECT_EQ(grid.rows, kMax / 8 + 1);
    const float W = 117.6f * grid.columns;
    const float H = 143.2f * static_cast<float>(grid.rows);
    float left = 0, right = 0, top = 0, bottom = 0;
    for (const auto& tile : board._mapItemGos) {
        const qg::Vec3 p = tile->transform()->localPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << tile->name();
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
    }
    // The outermost tile centre lies half a pitch inside the edge. The tolerance grows with the
    // board, because a float keeps a fixed number of digits, not of decimals.
    EXPECT_NEAR(left, -(W - 117.6f) / 2, W * 1e-6);
    EXPECT_NEAR(right, (W - 117.6f) / 2, W * 1e-6);
    EXPECT_NEAR(bottom, -(H - 143.2f) / 2, H * 1e-6);  // y = kMax: the lowest row
    EXPECT_GT(top, 0);                                  // y = -kMax: above the rows from 0

    // Any two ints, even the farthest apart, measure exactly.
    MapLayerData layer;
    layer.layerId = 1;
    // A place is written as "x_y". The layer goes straight into the board's data here, past the
    // limit that would have dropped such positions.
    layer.icons = {std::to_string(kIntMax) + "_" + std::to_string(kIntMax), std::to_string(kIntMin) + "_0"};
    layer.itemTypes = {1, 1};
    board._mapData = {layer};
    const auto extreme = board.GetMapGridSize();
    EXPECT_EQ(extreme.minX, kIntMin);
    // Widened to double before subtracting: the distance between the two ends of int does not fit
    // into an int.
    EXPECT_FLOAT_EQ(extreme.columns, static_cast<float>((static_cast<double>(kIntMax) - kIntMin) / 8 + 1));
    EXPECT_EQ(extreme.rows, kIntMax / 8 + 1);
}

TEST_F(NewMapViewTest, CoverRadiusFollowsTheTileSizeAndOnlyHigherLayersCover) {
    GameConfig config = StandardConfig();
    // Two rows of three, the upper layer lying one full row lower. The case table below replaces
    // these places, so the deal just provides tiles on two layers.
    config.game_config.basic_level.a0 = {Map({{{0, 0}, {8, 0}, {16, 0}}, {{0, 8}, {8, 8}, {16, 8}}}, {1})};
    UseConfig(std::move(config));
    NewMapView& board = StartBoard(160, 200);
    Frame();

    // For a large tile the pitch follows the tile: 160 - 4 = 156 and 200 - 20 = 180, both above
    // the least pitch of 117.6 and 143.2.
    const qg::Vec2 pitch = board.GetMapItemSpacing(117.6f, 143.2f, 160, 200);
    EXPECT_FLOAT_EQ(pitch.x, 156);
    EXPECT_FLOAT_EQ(pitch.y, 180);
    EXPECT_FLOAT_EQ(board._itemRadius, 76.5f);
    EXPECT_FLOAT_EQ(board.GetItemMaskRadius(160, 200), 76.5f);
    // A tile without width has no radius and so covers nothing.
    EXPECT_FLOAT_EQ(board.GetItemMaskRadius(0, 200), 0);

    // Tile a at the origin; b is placed `distance` to its right on layer `layer`; the others far away.
    ASSERT_EQ(board._mapItemGos.size(), 6u);
    MapItem& a = *View(board._mapItemGos[0].Get());
    MapItem& b = *View(board._mapItemGos[3].Get());
    // Moves every record far out and 1000 apart, so that the answers below depend on a and b
    // alone. The cover test reads the records, so the objects need not move.
    for (std::size_t i = 0; i < 6; ++i) {
        MapItemInfo& info = View(board._mapItemGos[i].Get())->mapItemInfo;
        info.posX = 5000.0f + 1000.0f * static_cast<float>(i);
        info.posY = 0;
    }
    a.mapItemInfo.posX = 0;
    a.mapItemInfo.layer = 1;
    struct Case {
        int layer;
        float distance;
        bool aCovered, bCovered;
    };
    // Two tiles touch below twice the radius, 2 * 76.5 = 153: at 152 the lower one is covered, at
    // exactly 153 it is free. Two layers up still covers, the same layer does not, and on layer 0
    // b itself is the covered one.
    for (const Case& c : {Case{2, 152, true, false}, Case{2, 153, false, false}, Case{3, 0, true, false},
                          Case{1, 1, false, false}, Case{0, 10, false, true}}) {
        b.mapItemInfo.layer = c.layer;
        b.mapItemInfo.posX = c.distance;
        EXPECT_EQ(board.CheckItemBeMask(a), c.aCovered) << "layer " << c.layer << " at " << c.distance;
        EXPECT_EQ(board.CheckItemBeMask(b), c.bCovered) << "layer " << c.layer << " at " << c.distance;
    }
    // A tile tapped into the slot bar stops covering at once.
    b.mapItemInfo.layer = 2;
    b.mapItemInfo.posX = 100;
    EXPECT_TRUE(board.CheckItemBeMask(a));
    Pick(b.gameObject());
    EXPECT_FALSE(board.CheckItemBeMask(a));
}

TEST_F(NewMapViewTest, RunningIndexCountsAcrossLayersAndCoveredTilesSwallowTaps) {
    NewMapView& board = StartBoard();
    ASSERT_EQ(board._mapItemGos.size(), 12u);
    GameObject* top = Tile("mapItem_9");
    GameObject* middle = Tile("mapItem_4");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(View(top)->mapItemInfo.layer, 2);
    EXPECT_EQ(View(top)->mapItemInfo.index, 9);
    EXPECT_EQ(View(Tile("mapItem_8"))->mapItemInfo.layer, 1);
    Wait(kSlideIn);

    // One tile is covered at the start: the middle one, by mapItem_9.
    for (GameObject* tile : BoardTiles()) EXPECT_EQ(Masked(tile), tile == middle) << tile->name();
    std::string why;
    // The tap lands on the mask's button, which is not interactable. It is swallowed there and
    // does not reach the tile's own button.
    EXPECT_FALSE(Click(middle, &why));
    EXPECT_NE(why.find("not interactable"), std::string::npos) << why;
    EXPECT_EQ(board._mapItemGos.size(), 12u);
    EXPECT_TRUE(Bar().empty());

    // The tile over it goes to the slot bar through a real tap; one frame later the one below is
    // uncovered and takes taps.
    ASSERT_TRUE(Click(top, &why)) << why;
    EXPECT_EQ(Bar(), (std::vector<GameObject*>{top}));
    // The running index from the tile's record, which undo uses later to find the tile again; it
    // is not a place in the list.
    EXPECT_EQ(board._lastClickItemIndex, 9);
    EXPECT_EQ(top->transform()->parent(), board.selectedParentTrans.Get());
    EXPECT_FALSE(View(top)->Btn->interactable());
    // Still masked in the same frame. The cover test runs as a coroutine after the tap, so the
    // mask goes in the next frame.
    EXPECT_TRUE(Masked(middle));
    Frame();
    EXPECT_FALSE(Masked(middle));
    EXPECT_TRUE(Click(middle, &why)) << why;
    EXPECT_EQ(Bar().size(), 2u);
    // A tile in the slot bar takes no taps.
    EXPECT_FALSE(Click(top, &why));
}

TEST_F(NewMapViewTest, SavedStageThreeOrMoreBuildsTheLastStage) {
    // The stages are 0 to 2, so a stored 3 is taken back to the last one instead of reading past
    // the maps.
    SettingsStore::Main().SetInt("CurrentStage", 3);
    NewMapView& board = StartBoard();
    EXPECT_EQ(board._curStage, 2);
    EXPECT_EQ(board._mapItemGos.size(), 18u);  // the stage-2 map
    EXPECT_EQ(GameLevels("game_start"), (std::vector<std::string>{"12-21"}));
}

TEST_F(NewMapViewTest, ReturnItemToPoolKeepsOneEntryPerTile) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    GameObject* tile = Tile("mapItem_0");
    board.ClearMapParentItems();
    // The call above pools the tile objects; the list is emptied by hand here, as this test uses
    // that step on its own.
    board._mapItemGos.clear();
    EXPECT_EQ(board.itemPool.size(), 12u);
    EXPECT_FALSE(tile->activeSelf());
    EXPECT_EQ(tile->transform()->parent(), board.PoolTransParent.Get());
    board.ReturnItemToPool(tile);
    // Returned twice more although it is already pooled. A second entry would let the pool give
    // the same object to two places on the board.
    board.ReturnItemToPool(tile);
    EXPECT_EQ(board.itemPool.size(), 12u);
    std::set<GameObject*> handedOut;
    // Twelve requests give twelve different objects and leave the pool empty, and the count below
    // shows that no new tile was made for them.
    for (int i = 0; i < 12; ++i) handedOut.insert(board.GetItemPool());
    EXPECT_EQ(handedOut.size(), 12u);
    EXPECT_TRUE(board.itemPool.empty());
    EXPECT_EQ(TileObjects(), 12);
}

// ---- Slot bar and merging ----------------------------------------------------------------------

TEST_F(NewMapViewTest, NewTileGoesAfterItsKindOrByItsPosition) {
    // Bar [A, B, C] at x -470, -340, -210; the fourth tile is of kind B, or a new kind D taken
    // from a given x (in the bar's coordinates).
    struct Case {
        int kind;
        float x;
        std::vector<int> bar;
    };
    // Slot k is at -470 + 130k. Kind 2 joins its fellow even from x = 500. A new kind goes before
    // the first tile to its right: -400 lies between A and B, -600 before A. At exactly -340 it
    // goes after B, so the comparison is strict.
    const std::vector<Case> cases{{2, 500, {1, 2, 2, 3}},   {4, -400, {1, 4, 2, 3}}, {4, -600, {4, 1, 2, 3}},
                                  {4, -340, {1, 2, 4, 3}},  {4, 0, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " at " + std::to_string(c.x));
        StartBoard(120, 150, true, {1, 2, 3, c.kind, 5, 6, 7, 8, 9, 10, 11, 12});
        Pick("mapItem_0");
        Pick("mapItem_1");
        Pick("mapItem_2");
        // The three tiles have to reach their slots first, because the fourth is compared with
        // where they are now.
        Wait(kBarSettle);
        GameObject* fourth = Tile("mapItem_3");
        const qg::Vec3 p = fourth->transform()->position();
        const qg::Vec3 bar = board_->selectedParentTrans->position();
        // Shifts the tile in world space so that, seen from the bar, it comes from c.x. The height
        // stays as it was.
        fourth->transform()->SetPosition({bar.x + c.x, p.y, p.z});
        Pick(fourth);
        EXPECT_EQ(BarKinds(), c.bar);
        // Drawing order follows the slots.
        std::vector<std::string> names;
        for (GameObject* t : Bar()) names.push_back(t->name());
        // The children must follow the bar's list, so a tile pushed in at the middle also needs
        // its sibling index set.
        EXPECT_EQ(ChildNames(board_->selectedParentTrans.Get()), names);
        Wait(kBarSettle);
        for (std::size_t k = 0; k < Bar().size(); ++k) {
            const qg::Vec3 slot = Bar()[k]->transform()->localPosition();
            EXPECT_NEAR(slot.x, -470.0f + 130.0f * static_cast<float>(k), 1e-3);
            EXPECT_NEAR(slot.y, 12, 1e-3);
        }
        DestroyBoard();
    }
}

TEST_F(NewMapViewTest, ThreeOfAKindMergeAndTheRestSlideLeft) {
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 2, 3, 1, 6, 7, 8, 9, 10, 11, 12});
    // The bar goes 1, then 1 2, then 1 2 3; the second tile of kind 1 is then put beside the
    // first, not at the end.
    for (const char* name : {"mapItem_0", "mapItem_2", "mapItem_3", "mapItem_1"}) {
        Pick(name);
        Wait(kBarSettle);
    }
    EXPECT_EQ(BarKinds(), (std::vector<int>{1, 1, 2, 3}));
    GameObject* third = Tile("mapItem_4");
    Pick(third);
    EXPECT_EQ(BarKinds(), (std::vector<int>{1, 1, 1, 2, 3}));  // never [A, A, B, C, A]
    // The triple is together, but nothing is counted until the tile's scale tween ends and the
    // merge test runs.
    EXPECT_EQ(board._accConTimes, 0);
    Wait(0.21);  // the tile's scale tween ends: the merge test passes
    EXPECT_EQ(BarKinds(), (std::vector<int>{2, 3}));
    EXPECT_EQ(board._eliminatingItems.size(), 3u);
    EXPECT_EQ(board._curStageConTimes, 1);
    EXPECT_EQ(board._accConTimes, 1);
    Wait(0.35);
    // The two tiles left over slide into slots 0 and 1, the places the triple gave up.
    EXPECT_NEAR(Bar()[0]->transform()->localPosition().x, -470, 1e-3);
    EXPECT_NEAR(Bar()[1]->transform()->localPosition().x, -340, 1e-3);
    Wait(kMergeSettle);
    // The triple went back to the pool, interactable again; the heart flight landed.
    EXPECT_TRUE(board._eliminatingItems.empty());
    EXPECT_FALSE(third->activeSelf());
    EXPECT_EQ(third->transform()->parent(), board.PoolTransParent.Get());
    EXPECT_TRUE(View(third)->Btn->interactable());
    EXPECT_EQ(board.itemPool.size(), 3u);
    EXPECT_EQ(HeartText(), "1");
    // The bar gives each stage a third: one merge of four in stage 0 is (1 / 4) / 3 = 0.083.
    EXPECT_NEAR(board.HeartSlider->value(), (1.0f / 4) / 3, 1e-4);
    EXPECT_EQ(MapManager::Instance().GetCombineCount(kLevel), 1);
    EXPECT_FALSE(board._isStageOver);
}

TEST_F(NewMapViewTest, FourOrSixOfAKindInTheBarAtOnce) {
    struct Case {
        int same, merges, left;
    };
    // Four of a kind give one merge and leave one tile; six give two merges. Both stay below the
    // seven that would fill the bar.
    for (const Case& c : {Case{4, 1, 1}, Case{6, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.same) + " of a kind");
        std::vector<int> kinds = Distinct();
        // Kind 20 does not occur in Distinct(), so the remaining tiles cannot add to the count.
        for (int i = 0; i < c.same; ++i) kinds[static_cast<std::size_t>(i)] = 20;
        NewMapView& board = StartBoard(120, 150, true, kinds);
        // Picked without a wait in between, so several merge tests are pending at the same time
        // and must not count one triple twice.
        for (int i = 0; i < c.same; ++i) Pick("mapItem_" + std::to_string(i));
        Wait(kBarSettle);
        EXPECT_EQ(board._accConTimes, c.merges);
        EXPECT_EQ(Bar().size(), static_cast<std::size_t>(c.left));
        EXPECT_FALSE(board._isStageOver);
        Wait(kMergeSettle);
        EXPECT_EQ(HeartText(), std::to_string(c.merges));
        DestroyBoard();
    }
}

TEST_F(NewMapViewTest, AFullBarLosesAtOnceAndOpensTheRevivalPopupLater) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    Wait(kSlideIn);
    for (int i = 0; i < 6; ++i) {
        Pick("mapItem_" + std::to_string(i));
        Wait(kBarSettle);
    }
    EXPECT_FALSE(board._isStageOver);
    // Set to true on purpose, so that the check below shows the loss clearing it.
    GameLevelInfoManager::IsGameWin() = true;
    // The seventh different kind fills the bar. The stage ends within the pick, and the popup
    // follows later.
    Pick("mapItem_6");
    EXPECT_TRUE(board._isStageOver);
    EXPECT_FALSE(GameLevelInfoManager::IsGameWin());
    EXPECT_EQ(GameLevelInfoManager::GameStage(), 0);
    // Input stops at once: taps and tools are refused.
    Pick("mapItem_7");
    EXPECT_EQ(Bar().size(), 7u);
    // The button takes the press but the board refuses it: no use is spent and no toast appears.
    Press(board.BtnUndo);
    EXPECT_EQ(GameToolManager::GetGameUndo(), 2);
    EXPECT_TRUE(heard_->Texts(EventName::SHOW_TOAST).empty());

    // The popup is still closed after 0.1 s and open after 0.25 s, so its delay has to lie between
    // the two.
    Wait(0.1);
    EXPECT_FALSE(PopupOpen("UIRevival"));
    Wait(0.15);
    EXPECT_TRUE(PopupOpen("UIRevival"));
    // No ad revival has been counted for this level yet, so the loss offers the revival and not
    // the give-up popup.
    EXPECT_FALSE(PopupOpen("UIPassLevel"));
}

TEST_F(NewMapViewTest, ASeventhTileThatCompletesATripleDoesNotLose) {
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 2, 3, 4, 5, 1, 8, 9, 10, 11, 12});
    for (int i = 0; i < 6; ++i) {
        Pick("mapItem_" + std::to_string(i));
        Wait(kBarSettle);
    }
    // This is the seventh tile, but it completes the triple of kind 1. The loss test must see that
    // a merge is coming and not go by the number of tiles alone.
    Pick("mapItem_6");
    EXPECT_FALSE(board._isStageOver);
    Wait(kBarSettle);
    std::vector<int> left = BarKinds();
    // Sorted because this test is about which tiles are left, not about their slots.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(board._accConTimes, 1);
    Wait(kMergeSettle);
    EXPECT_FALSE(board._isStageOver);
    EXPECT_FALSE(PopupOpen("UIRevival"));
    EXPECT_FALSE(PopupOpen("UIPassLevel"));
}

TEST_F(NewMapViewTest, CoffeeTriplesPayTheMapRewardsInTurn) {
    // The bottom layer is all coffee; the map's rewards are [0, 5].
    GameConfig config = StandardConfig();
    // All nine tiles of the bottom layer and none of the top one, which makes three coffee
    // triples.
    config.game_config.basic_level.a0[0].coffe_times = {9, 0};
    UseConfig(std::move(config));
    NewMapView& board = StartBoard();
    EXPECT_EQ(board._coffeeMergeRewards, (std::vector<int>{0, 5}));
    const int before = GameDataManager::Instance().GetDiamonds();
    // The third triple comes after the two listed rewards and pays nothing.
    const int paid[] = {0, 5, 0};
    int total = 0;
    for (int triple = 0; triple < 3; ++triple) {
        for (int i = 0; i < 3; ++i) {
            GameObject* tile = Tile("mapItem_" + std::to_string(3 * triple + i));
            ASSERT_EQ(Kind(tile), NewMapView::CoffeeItemType);
            Pick(tile);
        }
        Wait(kBarSettle);  // paid when the merge test passes
        total += paid[triple];
        EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), before + total) << "triple " << triple;
        EXPECT_EQ(board._coffeeMergeRewardIndex, triple + 1);
        Wait(kMergeSettle);
    }
    // The payments of 0 send no animation, so one message for the 5 is left.
    EXPECT_EQ(heard_->Ints(EventName::EVENT_GAME_ADD_DIAMOND_ANI), (std::vector<int>{5}));
}

// ---- Tools -------------------------------------------------------------------------------------

TEST_F(NewMapViewTest, UndoPutsTheLastTileBackUnderTheTilesThatCoverIt) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    Wait(kSlideIn);
    EXPECT_TRUE(BadgeShown(board.BtnUndo));
    EXPECT_EQ(BadgeText(board.BtnUndo), "2");
    GameObject* top = Tile("mapItem_9");
    GameObject* middle = Tile("mapItem_4");
    // These two stay in the bar, which shows that undo takes the last tapped tile and leaves the
    // others.
    Pick("mapItem_0");
    Pick("mapItem_1");
    std::string why;
    ASSERT_TRUE(Click(top, &why)) << why;
    Wait(kBarSettle);
    EXPECT_FALSE(Masked(middle));

    Press(board.BtnUndo);
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
    EXPECT_EQ(BadgeText(board.BtnUndo), "1");
    const auto uses = Events("tool_use");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].value("tool_name", ""), "undo");
    EXPECT_EQ(uses[0].value("level", 0), kLevel);
    // Back on the board, before the first remaining tile with a higher running index, in the
    // list and in the drawing order.
    EXPECT_EQ(top->transform()->parent(), board.mapParentTrans.Get());
    EXPECT_EQ(Bar().size(), 2u);
    std::vector<std::string> boardNames;
    for (GameObject* t : BoardTiles()) boardNames.push_back(t->name());
    // mapItem_9 goes back in front of mapItem_10, not to the end. The drawing order depends on it:
    // appended last, the tile would lie over later ones.
    const std::vector<std::string> order{"mapItem_2", "mapItem_3", "mapItem_4",  "mapItem_5", "mapItem_6",
                                         "mapItem_7", "mapItem_8", "mapItem_9", "mapItem_10", "mapItem_11"};
    EXPECT_EQ(boardNames, order);
    EXPECT_EQ(ChildNames(board.mapParentTrans.Get()), order);
    EXPECT_TRUE(View(top)->Btn->interactable());
    // The way back takes a moment; after it the tile stands at the place kept in its record.
    Wait(0.15);
    const MapItemInfo& info = View(top)->mapItemInfo;
    EXPECT_NEAR(top->transform()->localPosition().x, info.posX, 1e-3);
    EXPECT_NEAR(top->transform()->localPosition().y, info.posY, 1e-3);
    EXPECT_NEAR(top->transform()->localScale().x, 1, 1e-4);
    EXPECT_TRUE(Masked(middle));  // covered again
    EXPECT_NEAR(Bar()[1]->transform()->localPosition().x, -340, 1e-3);

    // One tap only: a second undo finds nothing and spends nothing.
    Press(board.BtnUndo);
    // The last tap is forgotten once it has been undone, although two tiles are still in the bar.
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_undo_item_tips"}));
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
    EXPECT_EQ(Events("tool_use").size(), 1u);
    // It is tappable again.
    ASSERT_TRUE(Click(top, &why)) << why;
    EXPECT_EQ(Bar().back(), top);
}

TEST_F(NewMapViewTest, UndoDuringAMergeIsSpentAndNothingMoves) {
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Wait(kSlideIn);
    Pick("mapItem_0");
    Pick("mapItem_1");
    Wait(kBarSettle);
    GameObject* third = Tile("mapItem_2");
    Pick(third);
    Wait(0.25);  // merging: out of the bar
    // A merging triple belongs to neither the bar nor the board, so undo has no tile it could
    // move.
    ASSERT_TRUE(Bar().empty());
    Press(board.BtnUndo);
    // The press still costs a use and is reported, since a last tap was on record when it came.
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
    EXPECT_EQ(Events("tool_use").size(), 1u);
    EXPECT_EQ(board._lastClickItemIndex, -1);
    // 12 tiles less the 3 that are merging: undo has put none of them back.
    EXPECT_EQ(board._mapItemGos.size(), 9u);
    EXPECT_NE(third->transform()->parent(), board.mapParentTrans.Get());
    Wait(kMergeSettle);
    EXPECT_FALSE(third->activeSelf());
    EXPECT_EQ(third->transform()->parent(), board.PoolTransParent.Get());
    EXPECT_EQ(board._accConTimes, 1);
}

TEST_F(NewMapViewTest, RemoveTakesUpToThreeSlotBarTilesIntoTheHoldingRow) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    Wait(kSlideIn);
    // An empty bar: nothing happens, nothing is spent.
    Press(board.BtnRemove);
    EXPECT_EQ(GameToolManager::GetGameRemove(), 2);
    EXPECT_TRUE(heard_->Texts(EventName::SHOW_TOAST).empty());
    EXPECT_FALSE(PopupOpen("AddTool"));

    struct Case {
        int bar, moved;
    };
    int holding = 0;
    int tapped = 0;
    int remaining = 2;
    // A bar of two gives up both tiles. The bar is then empty, so the five that follow are a bar
    // of five, of which three move and two stay.
    for (const Case& c : {Case{2, 2}, Case{5, 3}}) {
        SCOPED_TRACE("bar of " + std::to_string(c.bar));
        for (int i = 0; i < c.bar; ++i) Pick("mapItem_" + std::to_string(tapped++));
        Wait(kBarSettle);
        const std::vector<GameObject*> before = Bar();
        Press(board.BtnRemove);
        // The count goes down inside the check. That works because the macro evaluates its
        // arguments once.
        EXPECT_EQ(GameToolManager::GetGameRemove(), --remaining);
        EXPECT_EQ(board._lastClickItemIndex, -1);
        holding += c.moved;
        const std::vector<GameObject*> row = Holding();
        ASSERT_EQ(static_cast<int>(row.size()), holding);
        EXPECT_EQ(static_cast<int>(Bar().size()), c.bar - c.moved);
        // The moved tiles come from the bar, once each.
        std::set<GameObject*> moved(row.end() - c.moved, row.end());
        EXPECT_EQ(static_cast<int>(moved.size()), c.moved);
        for (GameObject* t : moved) EXPECT_NE(std::find(before.begin(), before.end(), t), before.end());
        Wait(kBarSettle);
        for (int j = 0; j < holding; ++j) {
            // Holding slot j is at 130j - 500. The second remove goes on after the two tiles
            // already there, at -240, -110 and 20.
            EXPECT_NEAR(row[static_cast<std::size_t>(j)]->transform()->localPosition().x, 130.0f * static_cast<float>(j) - 500, 1e-3);
            EXPECT_NEAR(row[static_cast<std::size_t>(j)]->transform()->localPosition().y, 0, 1e-3);
            // Tiles in the holding row can be tapped again, unlike those in the slot bar.
            EXPECT_TRUE(View(row[static_cast<std::size_t>(j)])->Btn->interactable());
        }
        for (std::size_t k = 0; k < Bar().size(); ++k)
            EXPECT_NEAR(Bar()[k]->transform()->localPosition().x, -470.0f + 130.0f * static_cast<float>(k), 1e-3);
    }
    const auto uses = Events("tool_use");
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[1].value("tool_name", ""), "remove");
    // Both uses are gone: the text says 0 and the badge itself is hidden.
    EXPECT_EQ(BadgeText(board.BtnRemove), "0");
    EXPECT_FALSE(BadgeShown(board.BtnRemove));
}

TEST_F(NewMapViewTest, TwoRemovesFillSixHoldingSlotsAndTheRowHasNoLimit) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    for (int i = 0; i < 6; ++i) Pick("mapItem_" + std::to_string(i));
    Wait(kBarSettle);
    Press(board.BtnRemove);
    // Pressed again without a wait, so the second remove starts while the first three tiles are
    // still moving and must count them as placed.
    Press(board.BtnRemove);
    EXPECT_TRUE(Bar().empty());
    Wait(kBarSettle);
    std::vector<GameObject*> row = Holding();
    ASSERT_EQ(row.size(), 6u);
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_NEAR(row[j]->transform()->localPosition().x, -500.0f + 130.0f * static_cast<float>(j), 1e-3) << j;
    // Slot 5 is at -500 + 5 * 130 = 150.
    EXPECT_NEAR(row.back()->transform()->localPosition().x, 150, 1e-3);

    // A revival puts three more there.
    for (int i = 6; i < 9; ++i) Pick("mapItem_" + std::to_string(i));
    // The revival uses the same row after the tools have put six tiles there. The ninth lands at
    // -500 + 8 * 130 = 540, beyond the row's own 1000 units of width, which end at 500.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS);
    Wait(kBarSettle);
    row = Holding();
    ASSERT_EQ(row.size(), 9u);
    EXPECT_NEAR(row.back()->transform()->localPosition().x, 540, 1e-3);
}

TEST_F(NewMapViewTest, AHoldingRowTileGoesBackToTheSlotBar) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    for (int i = 0; i < 3; ++i) Pick("mapItem_" + std::to_string(i));
    Wait(kBarSettle);
    Press(board.BtnRemove);
    Wait(kBarSettle);
    const std::vector<GameObject*> row = Holding();
    ASSERT_EQ(row.size(), 3u);

    // Refused while the stage is over.
    board._isStageOver = true;
    std::string why;
    // The click succeeds because the tile's button is active; it is the board that does nothing
    // with it.
    ASSERT_TRUE(Click(row[1], &why)) << why;
    EXPECT_EQ(Holding().size(), 3u);
    board._isStageOver = false;

    ASSERT_TRUE(Click(row[1], &why)) << why;
    EXPECT_EQ(Bar(), (std::vector<GameObject*>{row[1]}));
    EXPECT_EQ(row[1]->transform()->parent(), board.selectedParentTrans.Get());
    EXPECT_FALSE(View(row[1])->Btn->interactable());
    EXPECT_EQ(Holding(), (std::vector<GameObject*>{row[0], row[2]}));
    Wait(0.09);
    // The third tile still stands at its old place, -500 + 2 * 130 = -240. The row closes the gap
    // a little later, which brings it to slot 1 at -370.
    EXPECT_NEAR(row[2]->transform()->localPosition().x, -240, 1e-3);  // not yet
    Wait(0.3);
    EXPECT_NEAR(row[0]->transform()->localPosition().x, -500, 1e-3);
    EXPECT_NEAR(row[2]->transform()->localPosition().x, -370, 1e-3);
    // Such a tile cannot be taken back by undo.
    Press(board.BtnUndo);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_undo_item_tips"}));
    EXPECT_EQ(GameToolManager::GetGameUndo(), 2);
}

TEST_F(NewMapViewTest, ShuffleKeepsTheKindsAndTheBackgrounds) {
    // Six tiles of kind 1, three of kind 2 and three coffee tiles, so the deal has two different
    // backgrounds.
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 1, 1, 1, 1, 2, 2, 2, 101, 101, 101});
    std::map<GameObject*, std::string> backgrounds;
    std::map<GameObject*, qg::Vec3> places;
    for (GameObject* t : BoardTiles()) {
        // Remembered per object, because the shuffle changes a tile's kind but not the object or
        // its place.
        backgrounds[t] = View(t)->ImgBg->sprite();
        places[t] = t->transform()->localPosition();
    }
    EXPECT_EQ(backgrounds[Tile("mapItem_9")], "tile_bg_coffee");
    Pick("mapItem_0");  // leaves 11 on the board: 1 x 5, 2 x 3, 101 x 3
    Wait(kBarSettle);
    Press(board.BtnRefresh);
    EXPECT_EQ(GameToolManager::GetGameRefresh(), 1);
    EXPECT_EQ(board._lastClickItemIndex, -1);
    ASSERT_EQ(Events("tool_use").size(), 1u);
    EXPECT_EQ(Events("tool_use")[0].value("tool_name", ""), "refresh");
    std::map<int, int> counts;
    for (GameObject* t : BoardTiles()) ++counts[Kind(t)];
    // The kinds are passed around among the 11 tiles left, so the counts must stay the same; a
    // changed count could leave a triple that cannot be completed.
    EXPECT_EQ(counts, (std::map<int, int>{{1, 5}, {2, 3}, {101, 3}}));
    Wait(0.4);  // the flip
    for (GameObject* t : BoardTiles()) {
        SCOPED_TRACE(t->name());
        // The background belongs to the tile and not to the kind: a coffee tile that becomes kind
        // 1 keeps its coffee background, while its icon follows the new kind.
        EXPECT_EQ(View(t)->ImgBg->sprite(), backgrounds[t]);
        EXPECT_EQ(View(t)->ImgIcon->sprite(), "tile_face_" + std::to_string(Kind(t)));
        EXPECT_FLOAT_EQ(t->transform()->localPosition().x, places[t].x);
        EXPECT_NEAR(t->transform()->localScale().x, 1, 1e-4);
    }
    // The shuffle has cleared the last tap, so mapItem_0 stays in the bar and undo answers with
    // the toast.
    Press(board.BtnUndo);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_undo_item_tips"}));
}

TEST_F(NewMapViewTest, AnEmptyStockOffersTheAddToolPopupAndSpendsNothing) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    Pick("mapItem_0");
    Wait(kBarSettle);
    struct Case {
        std::string_view key;
        const char* word;
        qg::Ref<qg::Button> button;
    };
    for (const Case& c : {Case{GameToolManager::GameUndoNumKey, "undo", board.BtnUndo},
                          Case{GameToolManager::GameRemoveNumKey, "remove", board.BtnRemove},
                          Case{GameToolManager::GameRefreshNumKey, "refresh", board.BtnRefresh}}) {
        SCOPED_TRACE(c.word);
        heard_->messages.clear();
        // A word that is no tool's name, so the value checked below must have been written by this
        // press.
        GameToolManager::addToolType() = "none";
        SetStock(c.key, 0);
        // The stock was changed behind the board's back; this message makes it read the counts
        // again and hide the badge.
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_REFRESH);
        EXPECT_FALSE(BadgeShown(c.button));
        EXPECT_EQ(BadgeText(c.button), "0");
        Press(c.button);
        EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"quantity_enough_tips"}));
        EXPECT_EQ(GameToolManager::addToolType(), c.word);
        EXPECT_TRUE(PopupOpen("AddTool"));
        // The default of -1 would show if the key had been removed. The stock must stay at a
        // stored 0 and not go below it.
        EXPECT_EQ(SettingsStore::Main().GetInt(c.key, -1), 0);
        EXPECT_EQ(Bar().size(), 1u);
        EXPECT_EQ(Holding().size(), 0u);
        // Closed again so that the next tool has to open the popup itself.
        GameConst::PopupMgr()->ClosePopup("AddTool");
        Frame();
    }
    EXPECT_TRUE(Events("tool_use").empty());
    EXPECT_EQ(board._mapItemGos.size(), 11u);
}

TEST_F(NewMapViewTest, ToolsAndTapsOfflineSpendNothing) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    Pick("mapItem_0");
    Wait(kBarSettle);
    qg::Reachability::SetOnline(false);
    Press(board.BtnUndo);
    Press(board.BtnRefresh);
    Press(board.BtnRemove);
    Pick("mapItem_1");
    // Four attempts, three tools and one pick, each answered with a network message of value 0.
    EXPECT_EQ(heard_->Ints(EventName::CHECK_PLAYER_NETWORK), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(GameToolManager::GetGameUndo(), 2);
    EXPECT_EQ(GameToolManager::GetGameRefresh(), 2);
    EXPECT_EQ(GameToolManager::GetGameRemove(), 2);
    EXPECT_TRUE(Events("tool_use").empty());
    EXPECT_EQ(Bar().size(), 1u);
    EXPECT_EQ(board._mapItemGos.size(), 11u);
    // Still the tap from before the connection was lost. A refused pick must not replace it, or
    // undo would look for the wrong tile.
    EXPECT_EQ(board._lastClickItemIndex, 0);
    // Put back here, because TearDown does not do it.
    qg::Reachability::SetOnline(true);
}

// ---- Stages, hearts and level end --------------------------------------------------------------

TEST_F(NewMapViewTest, ALevelIsPlayedThroughItsThreeStages) {
    NewMapView::Links().LoadLoverPhoto.Wire(RecordLoverPhoto);
    // An ad revival was taken in this attempt; another level type's record of the same number
    // is not this level's.
    GameRevivalManager::Instance().IncrementAdCount(kLevel, LevelType::Normal);
    GameRevivalManager::Instance().IncrementAdCount(kLevel, LevelType::Extra);
    NewMapView& board = StartBoard();
    EXPECT_EQ(board._heartStageTimes, (std::vector<int>{4, 5, 6}));
    Wait(kSlideIn);
    struct Stage {
        std::size_t tiles;
        std::vector<bool> lit;
        const char* heartText;
    };
    // The heart text counts on over the stages, 4, then 4 + 5 = 9, then 9 + 6 = 15, and the stage
    // just cleared lights one more heart.
    const Stage stages[] = {{12, {true, false, false}, "4"}, {15, {true, true, false}, "9"}, {18, {true, true, true}, "15"}};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE("stage " + std::to_string(s));
        ASSERT_EQ(board._mapItemGos.size(), stages[s].tiles);
        ClearBoard();
        EXPECT_EQ(HeartsLit(), stages[s].lit);
        EXPECT_EQ(HeartText(), stages[s].heartText);
        EXPECT_TRUE(board._isStageOver);
        // One game_end for each stage, and one more, "12-31", for the level as a whole after the
        // last stage.
        EXPECT_EQ(GameLevels("game_end").size(), static_cast<std::size_t>(s + 1 + (s == 2 ? 1 : 0)));
        if (s == 2) break;
        EXPECT_EQ(SettingsStore::Main().GetInt("CurrentStage", -1), s + 1);
        EXPECT_NEAR(board.HeartSlider->value(), static_cast<float>(s + 1) / 3, 1e-4);
        // The page is told once, and answers when its transition is done.
        std::vector<int> changes;
        for (int k = 1; k <= s + 1; ++k) changes.push_back(k);
        EXPECT_EQ(heard_->Ints(EventName::EVENT_GAME_CHANGE_STAGE), changes);
        EXPECT_TRUE(board._mapItemGos.empty());
        // The test answers for the page here. The board waits for this message and does not build
        // the next stage by itself.
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE_FINISH);
        Wait(0.1);
        ASSERT_EQ(board._mapItemGos.size(), stages[s + 1].tiles);
        // No taps while the next board slides in.
        Pick(board._mapItemGos[0].Get());
        // The stage counts as over until the new board has slid in, so the early pick leaves the
        // bar empty.
        EXPECT_TRUE(Bar().empty());
        Wait(kSlideIn);
        EXPECT_FALSE(board._isStageOver);
        if (s == 0) {
            // The last tap of the old board cannot be undone on the new one.
            Press(board.BtnUndo);
            EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_undo_item_tips"}));
            EXPECT_EQ(GameToolManager::GetGameUndo(), 2);
        }
    }
    // Won: the main line moves on, the saved stage returns to 0, the result popup opens and the
    // character photo is fetched.
    EXPECT_EQ(GameLevels("game_start"), (std::vector<std::string>{"12-01", "12-11", "12-21"}));
    EXPECT_EQ(GameLevels("game_end"), (std::vector<std::string>{"12-01", "12-11", "12-21", "12-31"}));
    for (const auto& props : Events("game_end")) EXPECT_EQ(props.value("game_type", -1), 0);
    EXPECT_EQ(GameDataManager::Instance().GetSaveGameLevel(), kLevel + 1);
    EXPECT_EQ(SettingsStore::Main().GetInt("CurrentStage", -1), 0);
    EXPECT_TRUE(GameLevelInfoManager::IsGameWin());
    EXPECT_TRUE(PopupOpen("NewGameResult"));
    EXPECT_EQ(gLoverPhotoCalls, 1);
    EXPECT_EQ(gLoverPhotoLevel, kLevel);
    // The won level's revival record is gone, in memory and in the store, so a later attempt
    // of it is offered the ad revival again; the other record stays as it was stored.
    EXPECT_EQ(GameRevivalManager::Instance().GetLevelDataByLevel(kLevel).size(), 1u);
    EXPECT_EQ(GameRevivalManager::Instance().GetLevelDataByLevel(kLevel)[0].levelType, LevelType::Extra);
    const std::vector<LevelData> stored = GameRevivalManager::Instance().LoadLevelDataList();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].levelType, LevelType::Extra);
    EXPECT_EQ(stored[0].adCount, 1);
    EXPECT_EQ(heard_->Ints(EventName::EVENT_GAME_CHANGE_STAGE), (std::vector<int>{1, 2}));
    // The largest stage has 18 tiles, and the stages of 12 and 15 were served by the same objects.
    // A higher number would mean that merged tiles did not come back to the pool.
    EXPECT_EQ(TileObjects(), 18);  // pooled across the stages
    // Time for a late animation or timer to report the end a second time. The two counts below
    // must not have grown.
    Wait(2);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_CHANGE_STAGE), 2);
    EXPECT_EQ(GameLevels("game_end").size(), 4u);
}

TEST_F(NewMapViewTest, ABoardOpenedAtSavedStageTwoShowsTheEarlierHearts) {
    SettingsStore::Main().SetInt("CurrentStage", 2);
    NewMapView& board = StartBoard();
    Wait(kSlideIn);
    EXPECT_EQ(HeartsLit(), (std::vector<bool>{true, true, false}));
    // The quotas of the stages already played count as filled: 4 + 5 = 9, and the bar starts at
    // two thirds.
    EXPECT_EQ(HeartText(), "9");
    EXPECT_NEAR(board.HeartSlider->value(), 2.0f / 3, 1e-4);
    EXPECT_EQ(GameLevels("game_start"), (std::vector<std::string>{"12-21"}));
    const auto groups = ByKind();
    ASSERT_FALSE(groups.empty());
    // One triple of the lowest kind on the board. The picks skip the hit test, so it does not
    // matter whether the tiles are covered.
    for (int i = 0; i < 3; ++i) Pick(groups.begin()->second[static_cast<std::size_t>(i)]);
    Wait(kBarSettle + kMergeSettle);
    EXPECT_EQ(HeartText(), "10");
    // One merge of six in the last third: 2 / 3 + (1 / 6) / 3 = 0.722.
    EXPECT_NEAR(board.HeartSlider->value(), 2.0f / 3 + (1.0f / 6) / 3, 1e-4);
}

TEST_F(NewMapViewTest, OverlappingFlightsEndTheStageOnce) {
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    EXPECT_EQ(board._heartFlyPool.size(), 15u);
    Wait(kSlideIn);
    for (int i = 0; i < 6; ++i) {
        Pick("mapItem_" + std::to_string(i));
        // The first two triples are finished completely, hearts included, so the text stands at 2
        // when the overlapping pair starts.
        if (i % 3 == 2) Wait(kBarSettle + kMergeSettle);
    }
    for (int i = 6; i < 9; ++i) Pick("mapItem_" + std::to_string(i));
    Wait(0.1);
    for (int i = 9; i < 12; ++i) Pick("mapItem_" + std::to_string(i));
    Wait(0.25);  // both triples merging, neither flight landed
    // The stage moves on as soon as the merge tests have emptied the board, while two hearts are
    // still to come. Both flights land in a stage that is already over, and the change must be
    // announced once.
    EXPECT_EQ(board._curStage, 1);
    EXPECT_TRUE(board._isStageOver);
    EXPECT_EQ(HeartText(), "2");
    Wait(kMergeSettle + 1);
    EXPECT_EQ(heard_->Ints(EventName::EVENT_GAME_CHANGE_STAGE), (std::vector<int>{1}));
    EXPECT_EQ(GameLevels("game_end"), (std::vector<std::string>{"12-01"}));
    EXPECT_EQ(HeartsLit(), (std::vector<bool>{true, false, false}));
    // The late hearts still count for the stage they were won in, while the count of the new stage
    // stays at 0.
    EXPECT_EQ(HeartText(), "4");
    EXPECT_EQ(board._curStageConTimes, 0);
    // Every flyer is back in its pool, hidden, at scale 1 and full alpha.
    EXPECT_GE(board._heartFlyPool.size(), 15u);
    for (const auto& flyer : board._heartFlyPool) {
        ASSERT_TRUE(flyer);
        EXPECT_FALSE(flyer->activeSelf());
        EXPECT_EQ(flyer->transform()->parent(), board.HeartFlyParent.Get());
        // A flyer is shrunk and faded on its way, so it has to be reset before it is used again.
        EXPECT_FLOAT_EQ(flyer->transform()->localScale().x, 1);
        EXPECT_FLOAT_EQ(flyer->GetComponent<qg::Image>()->color().a, 1);
    }
}

TEST_F(NewMapViewTest, WithoutAHeartFlyerTheHeartsRefreshAtOnce) {
    NewMapView& board = StartBoard(120, 150, false, {1, 1, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_TRUE(board._heartFlyPool.empty());
    // The merge must not depend on a flyer: the heart is counted and the tiles return to the pool
    // without one.
    for (int i = 0; i < 3; ++i) Pick("mapItem_" + std::to_string(i));
    Wait(0.4);  // merge test at 0.2 s, flight started (and over) 0.1 s later
    EXPECT_EQ(HeartText(), "1");
    Wait(kMergeSettle);
    EXPECT_TRUE(board._eliminatingItems.empty());
}

TEST_F(NewMapViewTest, QuotasOfZeroAndShortListsAreGuarded) {
    // A map with no playable position (2 positions); one map kind for all three stages.
    GameConfig config = StandardConfig();
    // Two positions do not make a triple, so the quota is 0 and no tile is laid. The single entry
    // in the list below is used for all three stages.
    config.game_config.basic_level.a0 = {Map({{{0, 0}, {8, 0}}}, {1})};
    config.game_config.auto_level.map = {0};
    UseConfig(std::move(config));
    NewMapView& board = StartBoard();
    EXPECT_EQ(board._heartStageTimes, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(board._mapItemGos.empty());
    EXPECT_EQ(board._coffeeMergeRewards, (std::vector<int>{0}));  // the layer's own value
    Wait(kSlideIn);
    // An empty board does not count as a cleared one, so the stage stays open.
    EXPECT_FALSE(board._isStageOver);
    // A quota of 0 must not be divided by: each stage simply starts at its third, 0, 1/3 and 2/3.
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(board.CalculateProgressValue(s), static_cast<float>(s) / 3, 1e-6) << s;
    // Coffee triples beyond the reward list pay nothing.
    const int diamonds = GameDataManager::Instance().GetDiamonds();
    board.HandleCoffeeMergeReward(NewMapView::CoffeeItemType);
    board.HandleCoffeeMergeReward(NewMapView::CoffeeItemType);
    // The index moves on with each coffee triple, also past the end of a list that holds one
    // reward.
    EXPECT_EQ(board._coffeeMergeRewardIndex, 2);
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), diamonds);
    // Without quotas at all the progress is 0.
    board._heartStageTimes.clear();
    EXPECT_EQ(board.CalculateProgressValue(1), 0);
}

TEST_F(NewMapViewTest, RestartDrawsNewMapsAndForgetsTheRevivalRecord) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    for (int i = 0; i < 4; ++i) Pick("mapItem_" + std::to_string(i));
    Wait(kBarSettle);
    // Three of the four picked tiles go to the holding row and one stays in the bar, so the
    // restart has to gather tiles from the board, the bar and the row.
    Press(board.BtnRemove);
    GameRevivalManager::Instance().IncrementAdCount(kLevel, LevelType::Normal);
    GameRevivalManager::Instance().IncrementAdCount(kLevel + 1, LevelType::Normal);
    // Set by hand to the state after a loss with its popup open, which the restart has to clear.
    board._isStageOver = true;
    board._isOpenPop = true;
    SettingsStore::Main().SetInt("CurrentStage", 1);
    const int tileObjects = TileObjects();
    EXPECT_EQ(tileObjects, 12);
    // The restart must draw anew: the first stage's pool now holds a map of 6.
    GameConfig config = StandardConfig();
    // Six positions make a quota of 2, so a restart that kept the maps drawn before would show up
    // in the quotas and in the tile count.
    config.game_config.basic_level.a0 = {Map({Grid(3, 2, 16)}, {2})};
    UseConfig(std::move(config));

    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND);
    EXPECT_FALSE(board._isStageOver);
    EXPECT_FALSE(board._isOpenPop);
    EXPECT_EQ(board._lastClickItemIndex, -1);
    EXPECT_TRUE(Bar().empty());
    EXPECT_TRUE(Holding().empty());
    // The old tiles go at once, but the new board is laid about 0.1 s later, so for a moment the
    // list is empty.
    EXPECT_TRUE(board._mapItemGos.empty());
    EXPECT_TRUE(GameRevivalManager::Instance().GetLevelDataByLevel(kLevel).empty());
    // The record of the neighbouring level is none of this restart's business and stays.
    EXPECT_EQ(GameRevivalManager::Instance().GetLevelDataByLevel(kLevel + 1).size(), 1u);
    EXPECT_EQ(SettingsStore::Main().GetInt("CurrentStage", -1), 0);
    EXPECT_EQ(board._heartStageTimes, (std::vector<int>{2, 5, 6}));
    EXPECT_EQ(HeartsLit(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(HeartText(), "0");

    Wait(0.12);
    EXPECT_EQ(board._mapItemGos.size(), 6u);
    EXPECT_EQ(GameLevels("game_start"), (std::vector<std::string>{"12-01", "12-01"}));
    // Six tiles are on the board now, yet the count stays at 12: the others wait in the pool and
    // none was made anew.
    EXPECT_EQ(TileObjects(), tileObjects);  // the pool is reused
    EXPECT_EQ(board.HeartSlider->value(), 0);
}

// A restart while a triple is still merging: the merge was made and is counted once in the
// bookkeeping, but its animation ends there. It sends no hearts and plays no sound into the new
// round, and does not take tiles of the new board back to the pool.
TEST_F(NewMapViewTest, ARestartDuringAMergeEndsItsAnimationAndLeavesTheNewRoundAlone) {
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Wait(kSlideIn);
    Pick("mapItem_0");
    Pick("mapItem_1");
    Wait(kBarSettle);
    Pick("mapItem_2");
    Wait(0.21);  // the merge test has passed: the triple is merging
    ASSERT_EQ(board._eliminatingItems.size(), 3u);
    // The merge has been counted in the old round. The restart must set this count back without
    // counting the triple again when its animation is cut short.
    ASSERT_EQ(board._accConTimes, 1);
    Wait(0.01);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND);

    // The new round's board goes up 0.1 s later; the old merge would have moved on at 0.3 s.
    int flyersSeen = 0;
    // Looks after every single frame, since a flyer that starts and lands between two checks would
    // be missed. The flyer template is a child of the board too, but it is inactive and so not
    // counted.
    for (int frame = 0; frame < 90; ++frame) {
        Frame();
        for (int i = 0; i < board.transform()->childCount(); ++i)
            if (GameObject* child = board.transform()->GetChild(i)->gameObject();
                child->activeSelf() && child->name().starts_with("HeartFly"))
                ++flyersSeen;
    }
    Wait(kMergeSettle);
    EXPECT_EQ(flyersSeen, 0);
    // The level's merge count keeps the one triple, while the hearts and the counters of the new
    // round start at 0.
    EXPECT_EQ(MapManager::Instance().GetCombineCount(kLevel), 1);
    EXPECT_EQ(HeartText(), "0");
    EXPECT_EQ(board._accConTimes, 0);
    EXPECT_TRUE(board._eliminatingItems.empty());
    // Every tile of the new board is on it and shown, and none of them waits in the pool.
    ASSERT_EQ(board._mapItemGos.size(), 12u);
    // The new board reuses tiles of the old one. If the old merge ran on, it would put three of
    // them into the pool while they are lying on the board.
    std::set<const GameObject*> pooled;
    for (const auto& tile : board.itemPool) pooled.insert(tile.Get());
    for (const auto& tile : board._mapItemGos) {
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->activeSelf()) << tile->name();
        EXPECT_EQ(tile->transform()->parent(), board.mapParentTrans.Get()) << tile->name();
        EXPECT_FALSE(pooled.contains(tile.Get())) << tile->name();
        // A tile taken over from the merging triple has to show its icon at full alpha again.
        EXPECT_FLOAT_EQ(View(tile.Get())->ImgIcon->alpha(), 1.0f) << tile->name();
    }
}

// The next board built while a triple still merges (the page answered early): the old merge's
// animation stops there, and the new board is left as built and takes taps as usual.
TEST_F(NewMapViewTest, ANextBoardBuiltDuringAMergeIsLeftAlone) {
    NewMapView& board = StartBoard(120, 150, true, {1, 1, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Wait(kSlideIn);
    Pick("mapItem_0");
    Pick("mapItem_1");
    Wait(kBarSettle);
    Pick("mapItem_2");
    Wait(0.22);  // merging
    ASSERT_EQ(board._eliminatingItems.size(), 3u);
    // Sent before the stage is finished, so the board builds its current stage again, with 12
    // tiles, while the triple is still in its animation.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE_FINISH);

    int flyersSeen = 0;
    for (int frame = 0; frame < 90; ++frame) {
        Frame();
        for (int i = 0; i < board.transform()->childCount(); ++i)
            if (GameObject* child = board.transform()->GetChild(i)->gameObject();
                child->activeSelf() && child->name().starts_with("HeartFly"))
                ++flyersSeen;
    }
    // The merge that was cut short sends no heart, although the triple itself remains counted
    // below.
    EXPECT_EQ(flyersSeen, 0);
    EXPECT_EQ(MapManager::Instance().GetCombineCount(kLevel), 1);
    EXPECT_TRUE(board._eliminatingItems.empty());
    ASSERT_EQ(board._mapItemGos.size(), 12u);
    std::set<const GameObject*> pooled;
    for (const auto& tile : board.itemPool) pooled.insert(tile.Get());
    for (const auto& tile : board._mapItemGos) {
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->activeSelf()) << tile->name();
        EXPECT_EQ(tile->transform()->parent(), board.mapParentTrans.Get()) << tile->name();
        EXPECT_FALSE(pooled.contains(tile.Get())) << tile->name();
    }
    Wait(kSlideIn);
    GameObject* first = board._mapItemGos.front().Get();
    Pick(first);
    EXPECT_EQ(Bar(), (std::vector<GameObject*>{first}));
    // The board's model has to agree with the scene: one tile in the bar and 12 - 1 = 11 on the
    // board.
    EXPECT_EQ(board.Model().Bar().size(), 1u);
    EXPECT_EQ(board.Model().BoardTiles().size(), 11u);
}

TEST_F(NewMapViewTest, RestartOfAnExtraLevelRebuildsThatLevel) {
    GameDataManager::GameType() = LevelType::Extra;
    // With the Extra type the level number comes from this link, so the saved level 12 is not
    // used. Both have to be set before the board starts.
    GameDataManager::Links().SelectedExtraLevel.Wire([] { return std::optional<int>(30); });
    NewMapView& board = StartBoard();
    EXPECT_EQ(board._gameLevel, 30);
    // The same level number under two types: the restart drops the record of the type being played
    // and leaves the other.
    GameRevivalManager::Instance().IncrementAdCount(30, LevelType::Extra);
    GameRevivalManager::Instance().IncrementAdCount(30, LevelType::Normal);
    SettingsStore::Main().SetInt("CurrentStage", 1);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND);
    Wait(0.12);
    EXPECT_EQ(GameRevivalManager::Instance().GetLevelDataByType(LevelType::Extra).size(), 0u);
    EXPECT_EQ(GameRevivalManager::Instance().GetLevelDataByType(LevelType::Normal).size(), 1u);
    EXPECT_EQ(SettingsStore::Main().GetInt("CurrentStage", -1), 1);  // the main line's stage is kept
    EXPECT_EQ(GameLevels("game_start"), (std::vector<std::string>{"30-01", "30-01"}));
    EXPECT_EQ(Events("game_start").back().value("game_type", -1), static_cast<int>(LevelType::Extra));
    EXPECT_EQ(board._mapItemGos.size(), 12u);
}

TEST_F(NewMapViewTest, AfterACountedAdRevivalTheNextLossOffersOnlyTheGiveUp) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    Wait(kSlideIn);
    // Seven different kinds fill the bar, so the last pick loses the stage.
    for (int i = 0; i < 7; ++i) {
        Pick("mapItem_" + std::to_string(i));
        Wait(kBarSettle);
    }
    ASSERT_TRUE(PopupOpen("UIRevival"));
    // What the revival popup does after the ad: count it, close, announce.
    GameRevivalManager::Instance().IncrementAdCount(kLevel, LevelType::Normal);
    GameConst::PopupMgr()->ClosePopup("UIRevival");
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS);
    EXPECT_FALSE(board._isStageOver);
    // The revival moves three of the seven tiles into the holding row, which leaves room for three
    // more in the bar.
    EXPECT_EQ(Bar().size(), 4u);
    EXPECT_EQ(Holding().size(), 3u);
    EXPECT_EQ(GameLevels("game_revival_ad"), (std::vector<std::string>{"12-01"}));
    EXPECT_EQ(GameToolManager::GetGameRemove(), 2);  // no tool spent
    Press(board.BtnUndo);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_undo_item_tips"}));
    Wait(kBarSettle);

    // 4 + 3 = 7 fills the bar again. Each of these kinds is new to it, so nothing merges on the
    // way.
    for (int i = 7; i < 10; ++i) {
        Pick("mapItem_" + std::to_string(i));
        Wait(kBarSettle);
    }
    EXPECT_TRUE(board._isStageOver);
    // The counted ad revival is used up for this level, so the second loss opens the give-up popup
    // straight away.
    EXPECT_TRUE(PopupOpen("UIPassLevel"));
    EXPECT_FALSE(PopupOpen("UIRevival"));
}

TEST_F(NewMapViewTest, BothRevivalHandlersMoveTheBarIntoTheHoldingRowAndResumePlay) {
    NewMapView& board = StartBoard(120, 150, true, Distinct());
    struct Case {
        std::uint32_t message;
        const char* event;
        // The ad revival count expected after the handler has run.
        int adCount;
    };
    // Runs on across both cases, since the tiles of the first one have already left the board.
    int tapped = 0;
    std::size_t holding = 0;
    // The handler for the ad message leaves the count alone, because the popup counts the ad
    // before it sends the message. The coins handler counts by itself, so the number goes from 0
    // to 1.
    for (const Case& c : {Case{EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS, "game_revival_ad", 0},
                          Case{EventName::EVENT_GAME_REVIVAL_BY_COINS, "game_revival_coins", 1}}) {
        SCOPED_TRACE(c.event);
        Pick("mapItem_" + std::to_string(tapped++));
        Pick("mapItem_" + std::to_string(tapped++));
        Wait(kBarSettle);
        // Sets the state of a lost stage by hand, so two tiles are enough for the test and no full
        // bar is needed.
        board._isStageOver = true;
        board._isOpenPop = true;
        GameConst::Messenger().SendEvent(c.message);
        holding += 2;
        EXPECT_TRUE(Bar().empty());
        EXPECT_EQ(Holding().size(), holding);
        EXPECT_FALSE(board._isStageOver);
        EXPECT_FALSE(board._isOpenPop);
        EXPECT_EQ(board._lastClickItemIndex, -1);
        EXPECT_EQ(GameLevels(c.event), (std::vector<std::string>{"12-01"}));
        EXPECT_EQ(GameRevivalManager::Instance().GetLevelData(kLevel, LevelType::Normal).adCount, c.adCount);
        Wait(kBarSettle);
    }
}
