// Generating stage boards from the built-in configuration: one stage of a drawn level (layer
// positions read from the map, kinds dealt and shuffled), and the largest basic map alone.
// Then the board itself on the headless engine, with the "GamePage" template: building a stage
// of 150 tiles (a map made here; the built-in ones have at most 129) from a warm tile pool, and
// whole frames (update, routines, tweens, drawing) while a triple merges on a full board.
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/NewMapView.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"

#include "BenchBoardScene.h"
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

using benchsupport::BoardScene;
using benchsupport::FindTriple;
using benchsupport::LogCounter;
using benchsupport::UseBuiltInConfig;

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
