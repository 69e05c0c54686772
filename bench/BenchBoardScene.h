#pragma once
// The board of the benchmarks on the headless engine: a stage of 150 tiles (a map made here; the
// built-in ones have at most 129) in the "GamePage" template, with the links wired as the game
// wires them.
#include "ads/BIManager.h"
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/SoundManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItem.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"

#include "../tests/support/Links.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace benchsupport {

// The built-in configuration, read once per game context.
inline bool UseBuiltInConfig() {
    if (!GameConst::gameConfig()) {
        GameConst::gameConfig() =
            GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
    }
    return GameConst::gameConfig() != nullptr;
}

// One basic map of 150 positions over 4 layers (42 + 36 + 42 + 30; positions in eighths of a
// tile step, odd layers on the whole grid, even ones between), with kinds and coffee tiles like
// the built-in large maps. The built-in maps stop at 129 tiles.
inline AItem LargeMap() {
    struct Layer {
        int x0, columns, y0, rows;
    };
    const Layer layers[] = {{0, 7, 0, 6}, {4, 6, 4, 6}, {0, 7, 8, 6}, {4, 6, 4, 5}};
    AItem map;
    for (const Layer& layer : layers) {
        Level_configItem item;
        item.data = qg::Json::object();
        int n = 0;
        for (int row = 0; row < layer.rows; ++row) {
            for (int column = 0; column < layer.columns; ++column) {
                const int x = layer.x0 + 8 * column;
                const int y = layer.y0 + 8 * row;
                item.data[std::to_string(n++)] = qg::Json::array({x, y, y, x});
            }
        }
        map.level_config.push_back(std::move(item));
    }
    map.cards_type = {12, 10, 9, 6};
    map.coffe_times = {0, 3, 0, 0};
    map.stars_rewards = {0, 3, 0, 0};
    return map;
}

// The built-in configuration with every map pool holding only LargeMap: every stage of every
// level plays it. The configuration in force before comes back afterwards.
class LargeBoardConfig {
public:
    LargeBoardConfig() : previous_(GameConst::gameConfig()) {
        UseBuiltInConfig();
        if (!GameConst::gameConfig()) return;
        auto config = std::make_shared<GameConfig>(*GameConst::gameConfig());
        const AItem map = LargeMap();
        config->game_config.basic_level.a0 = {map};
        config->game_config.basic_level.a1 = {map};
        config->game_config.basic_level.a2 = {map};
        GameConst::gameConfig() = std::move(config);
        ClearDrawnMaps();
        ok_ = true;
    }
    ~LargeBoardConfig() {
        GameConst::gameConfig() = previous_;
        ClearDrawnMaps();
    }
    LargeBoardConfig(const LargeBoardConfig&) = delete;
    LargeBoardConfig& operator=(const LargeBoardConfig&) = delete;
    bool ok() const { return ok_; }

private:
    static void ClearDrawnMaps() {
        for (int level = 0; level <= 100; ++level) GameLevelInfoManager::Instance().ClearLevelMapCache(level);
    }
    std::shared_ptr<GameConfig> previous_;
    bool ok_ = false;
};

// The engine booted headless, "GamePage" under a canvas, its board started on level 1, stage 0
// (LargeMap) and slid in (the board takes taps again). `error` says what went wrong, if anything.
struct BoardScene {
    // The host first: a new host starts with its own game context, configuration included.
    qg::HeadlessHost host;
    LargeBoardConfig config;
    qg::Ref<NewMapView> board;
    std::string error;

    explicit BoardScene(int width = 540, int height = 960) : host(width, height) {
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        GameDataManager::GameType() = LevelType::Normal;
        if (!config.ok()) {
            error = "built-in configuration not read";
            return;
        }
        // The host starts with no links: the level info manager's, the sounds and the analytics,
        // as the game wires them; side modes, photos and the attribution events idle.
        auto& links = GameDataManager::Links();
        links.GetCharacterTag.Wire([](int level) { return GameLevelInfoManager::Instance().GetCharacterTag(level); });
        links.SaveStage.Wire([](int stage) { GameLevelInfoManager::Instance().SaveStage(stage); });
        GameConst::Links().PlaySound.Wire([](const std::string& name) {
            if (SoundManager* sound = SoundManager::GetInstance()) sound->PlaySound(name);
        });
        GameConst::Links().SendBI.Wire([](const std::string& eventName, const qg::Json& properties) {
            BIManager::Instance().SendBI(eventName, BIManager::PropertiesFromJson(properties));
        });
        qgtest::WireIdle(links.GetPhotosIdByCharacterTag, links.AddStoryIds, links.SpecialLevel,
                         links.SelectedExtraLevel, GameConst::Links().ReportAfEvent, NewMapView::Links().LoadLoverPhoto,
                         NewGameResult::Links().AddDownloadTimes);
        GameDataManager::Instance().SetGameLevel(1);
        GameLevelInfoManager::Instance().SaveStage(0);
        if (!qg::Templates::Exists("GamePage")) {
            error = "template GamePage not found";
            return;
        }
        qg::GameObject* canvas = host.engine().CreateCanvasRoot("Canvas", 0);
        qg::GameObject* page = qg::Templates::Instantiate("GamePage", canvas->transform());
        if (!page) {
            error = "GamePage not instantiated";
            return;
        }
        board = page->GetComponentInChildren<NewMapView>(true);
        if (!board) {
            error = "no NewMapView in GamePage";
            return;
        }
        host.loop().RunFrames(1);  // Start: the first board
        host.loop().Advance(1.0);  // slide-in over
        host.engine().DrawNow();   // sprites and texts into their caches
        if (!board || board->_mapItemGos.empty()) error = "the board built no tiles";
    }

    // Tiles the board owns: on the board, in the slot bar, merging, or pooled.
    std::size_t TileObjects() const {
        return board->_mapItemGos.size() + board->_selectedItems.size() + board->_eliminatingItems.size() +
               board->itemPool.size();
    }
};

// Three board tiles of one kind, first ones in build order; empty when no kind has three left.
inline std::vector<qg::GameObject*> FindTriple(NewMapView& board) {
    std::map<int, std::vector<qg::GameObject*>> byKind;
    for (const auto& ref : board._mapItemGos) {
        qg::GameObject* tile = ref.Get();
        const MapItem* view = tile ? tile->GetComponent<MapItem>() : nullptr;
        if (!view) continue;
        auto& group = byKind[view->mapItemInfo.type];
        group.push_back(tile);
        if (group.size() == 3) return group;
    }
    return {};
}

} // namespace benchsupport
