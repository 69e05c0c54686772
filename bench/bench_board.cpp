// Generating stage boards from the built-in configuration: one stage of a drawn level (layer
// positions read from the map, kinds dealt and shuffled), and the largest basic map alone.
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "board/GameLevelInfoManager.h"
#include "platform/media/Resources.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

bool UseBuiltInConfig() {
    if (!GameConst::gameConfig) {
        GameConst::gameConfig =
            GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
    }
    return GameConst::gameConfig != nullptr;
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
    const auto& pool = GameConst::gameConfig->game_config.basic_level.a2;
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

} // namespace
