// Generating stage boards from the built-in configuration: one stage of a drawn level (layer
// positions read from the map, kinds dealt and shuffled), and the largest basic map alone.
// Then the board itself on the headless engine, with the "GamePage" template: building a stage
// of 150 tiles (a map made here; the built-in ones have at most 129) from a warm tile pool, and
// whole frames (update, routines, tweens, drawing) while a triple merges on a full board.
#include "ads/BIManager.h"
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/SoundManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItem.h"
#include "board/NewMapView.h"
#include "platform/core/Log.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"

#include "BenchLogCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

bool UseBuiltInConfig() {
    if (!GameConst::gameConfig()) {
        GameConst::gameConfig() =
            GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
    }
    return GameConst::gameConfig() != nullptr;
}

void BM_InitMapOneStage(benchmark::State& state) {
    if (!UseBuiltInConfig()) {
        state.SkipWithError("built-in configuration not read");
        return;
    }
    GameLevelInfoManager::SeedRandom(7);
    auto& manager = GameLevelInfoManager::Instance();
    for (int level = 1; level <= 40; ++level) manager.InitLevelInfo(level);
    int tiles = 0;
    int i = 0;
    for (auto _ : state) {
        const int level = 1 + i % 40;
        const int stage = (i / 40) % 3;
        auto layers = manager.InitMap(level, stage);
        for (const auto& layer : layers) tiles += static_cast<int>(layer.icons.size());
        benchmark::DoNotOptimize(layers);
        ++i;
    }
    state.counters["tiles_per_stage"] = state.iterations() ? static_cast<double>(tiles) / state.iterations() : 0;
}
BENCHMARK(BM_InitMapOneStage)->Unit(benchmark::kMicrosecond);

void BM_CreateMapLayersLargestMap(benchmark::State& state) {
    if (!UseBuiltInConfig()) {
        state.SkipWithError("built-in configuration not read");
        return;
    }
    const auto& pool = GameConst::gameConfig()->game_config.basic_level.a2;
    const AItem* largest = nullptr;
    int most = -1;
    for (const auto& map : pool) {
        const int count = GameLevelInfoManager::GetMapIconCount(&map);
        if (count > most) {
            most = count;
            largest = &map;
        }
    }
    if (!largest) {
        state.SkipWithError("no map in pool a2");
        return;
    }
    for (auto _ : state) {
        auto layers = GameLevelInfoManager::CreateMapLayers(largest);
        benchmark::DoNotOptimize(layers);
    }
    state.counters["tiles"] = most;
}
BENCHMARK(BM_CreateMapLayersLargestMap)->Unit(benchmark::kMicrosecond);

// ---- The board on the headless engine ----------------------------------------------------------

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Of a sorted, non-empty list.
double Percentile99(const std::vector<double>& sorted) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

// One basic map of 150 positions over 4 layers (42 + 36 + 42 + 30; positions in eighths of a
// tile step, odd layers on the whole grid, even ones between), with kinds and coffee tiles like
// the built-in large maps. The built-in maps stop at 129 tiles.
AItem LargeMap() {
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

using benchsupport::LogCounter;

// The engine booted headless, "GamePage" under a canvas, its board started on level 1, stage 0
// (LargeMap) and slid in (the board takes taps again).
struct BoardScene {
    // The host first: a new host starts with its own game context, configuration included.
    qg::HeadlessHost host;
    LargeBoardConfig config;
    qg::Ref<NewMapView> board;
    std::string error;

    BoardScene() {
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        GameDataManager::GameType() = LevelType::Normal;
        if (!config.ok()) {
            error = "built-in configuration not read";
            return;
        }
        // The host starts with no links: the level info manager's, the sounds and the analytics,
        // as the game wires them.
        auto& links = GameDataManager::Links();
        links.GetCharacterTag.Wire([](int level) { return GameLevelInfoManager::Instance().GetCharacterTag(level); });
        links.SaveStage.Wire([](int stage) { GameLevelInfoManager::Instance().SaveStage(stage); });
        GameConst::Links().PlaySound.Wire([](const std::string& name) {
            if (SoundManager* sound = SoundManager::GetInstance()) sound->PlaySound(name);
        });
        GameConst::Links().SendBI.Wire([](const std::string& eventName, const qg::Json& properties) {
            BIManager::Instance().SendBI(eventName, BIManager::PropertiesFromJson(properties));
        });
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

// One GenerateMapItem of the 150-tile stage with a warm pool: the stage event, the layers drawn
// from the map, the previous board's tiles back to the pool, 150 tiles taken, placed, bound and
// wired. The cover test it starts runs in the next frame, reported apart as next_frame_us.
void BM_BoardBuild150Tiles(benchmark::State& state) {
    LogCounter log;
    BoardScene scene;
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    NewMapView& board = *scene.board;
    // Two builds of this stage fill the pool; later builds make no tile.
    for (int i = 0; i < 2; ++i) {
        board.GenerateMapItem();
        scene.host.loop().Advance(0.8);
    }
    const std::size_t objectsBefore = scene.TileObjects();
    const int linesBefore = log.Count();
    std::vector<double> coverFrames;
    for (auto _ : state) {
        const auto start = Clock::now();
        board.GenerateMapItem();
        state.SetIterationTime(MicrosSince(start) / 1e6);
        // Outside the timing: the next frame runs the cover test the build started, then the
        // slide-in ends, so no routine or tween of this build outlives the iteration.
        const auto frame = Clock::now();
        scene.host.loop().RunFrames(1);
        coverFrames.push_back(MicrosSince(frame));
        scene.host.loop().Advance(0.8);
    }
    std::sort(coverFrames.begin(), coverFrames.end());
    state.counters["tiles"] = static_cast<double>(board._mapItemGos.size());
    state.counters["layers"] = static_cast<double>(board._mapData.size());
    state.counters["tiles_made"] = static_cast<double>(scene.TileObjects()) - static_cast<double>(objectsBefore);
    if (!coverFrames.empty()) state.counters["next_frame_us"] = coverFrames[coverFrames.size() / 2];
    state.counters["log_lines_per_build"] =
        state.iterations() ? static_cast<double>(log.Count() - linesBefore) / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_BoardBuild150Tiles)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Three board tiles of one kind, first ones in build order; empty when no kind has three left.
std::vector<qg::GameObject*> FindTriple(NewMapView& board) {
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

// Frames timed per merge: the taps, the jump to the slot bar (0.2 s), the merge (0.1 s), the
// heart flight (0.75 s) and pop (0.5 s) side by side, the bar's reorder and the heart's pulse.
constexpr int kFramesPerMerge = 80;
// Merges played on one board before it is built again (it keeps 141 or more of its 150 tiles).
constexpr int kMergesPerBoard = 4;

// Whole frames on a full board while a triple merges: three taps (in the first frame), then
// per frame the loop's update, routines, tweens and destruction plus a draw of the UI through
// the off-screen renderer. The headless engine skips drawing in its frame; DrawNow is what the
// windowed frame does whenever the scene changed, as it does in every frame of a merge.
// One iteration is the kFramesPerMerge frames of one merge; the counters are per frame.
void BM_FrameDuringMerge(benchmark::State& state) {
    LogCounter log;
    BoardScene scene;
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    NewMapView& board = *scene.board;
    qg::Loop& loop = scene.host.loop();
    qg::Engine& engine = scene.host.engine();
    std::vector<double> frames;  // whole frames
    std::vector<double> draws;   // their drawing part
    std::vector<double> steps;   // the rest: taps, update, routines, tweens, destruction
    frames.reserve(1 << 16);
    draws.reserve(1 << 16);
    steps.reserve(1 << 16);
    int mergesOnBoard = 0;
    double tilesSum = 0;
    const int linesBefore = log.Count();
    for (auto _ : state) {
        if (mergesOnBoard == kMergesPerBoard) {
            // Outside the timing: a fresh board of the same stage, slid in. The stage's quota
            // (50 merges) is never met by the merges timed here.
            board.GenerateMapItem();
            loop.Advance(1.0);
            mergesOnBoard = 0;
        }
        if (board._isStageOver) {
            state.SkipWithError("the board refuses taps (stage over)");
            break;
        }
        const std::vector<qg::GameObject*> triple = FindTriple(board);
        if (triple.size() != 3) {
            state.SkipWithError("no triple left on the board");
            break;
        }
        tilesSum += static_cast<double>(board._mapItemGos.size());
        double total = 0;
        for (int f = 0; f < kFramesPerMerge; ++f) {
            const auto start = Clock::now();
            if (f == 0)
                for (qg::GameObject* tile : triple) board.OnItemClick(tile);
            loop.RunFrames(1);
            const auto drawStart = Clock::now();
            engine.DrawNow();  // the headless engine draws only when asked
            const double micros = MicrosSince(start);
            const double drawMicros = MicrosSince(drawStart);
            frames.push_back(micros);
            draws.push_back(drawMicros);
            steps.push_back(micros - drawMicros);
            total += micros;
        }
        state.SetIterationTime(total / 1e6);
        ++mergesOnBoard;
        if (!board._selectedItems.empty() || !board._eliminatingItems.empty() ||
            static_cast<int>(board._heartFlyPool.size()) < board._heartFlyPoolSize) {
            state.SkipWithError("the merge did not finish within the timed frames");
            break;
        }
    }
    std::sort(frames.begin(), frames.end());
    std::sort(draws.begin(), draws.end());
    std::sort(steps.begin(), steps.end());
    if (!frames.empty()) {
        state.counters["median_us"] = frames[frames.size() / 2];
        state.counters["p99_us"] = Percentile99(frames);
        state.counters["max_us"] = frames.back();
        state.counters["draw_median_us"] = draws[draws.size() / 2];
        state.counters["draw_p99_us"] = Percentile99(draws);
        state.counters["step_median_us"] = steps[steps.size() / 2];
        state.counters["step_p99_us"] = Percentile99(steps);
        state.counters["step_max_us"] = steps.back();
        state.counters["frames"] = static_cast<double>(frames.size());
    }
    if (state.iterations()) {
        state.counters["tiles"] = tilesSum / static_cast<double>(state.iterations());
        state.counters["log_lines_per_merge"] =
            static_cast<double>(log.Count() - linesBefore) / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_FrameDuringMerge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(16);

} // namespace
