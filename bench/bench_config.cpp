// Reading the built-in game configuration: the whole GameConfig::Parse (JSON parse, binding to
// the records, completeness check), and the JSON parse alone for comparison.
#include "app/GameConfig.h"
#include "platform/media/Resources.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Loaded on the first call and kept; both benchmarks call it before their loops, so reading the
// file is not timed. A failed load leaves an empty text.
const std::string& BuiltInText() {
    static const std::string text = qg::Resources::LoadText("Config/gameConfig").value_or(std::string());
    return text;
}

// Runs after the timing loop, when the iteration count is final: 10 iterations over 200000 bytes
// report 2000000 bytes processed and a doc_kB of 200.
void Report(benchmark::State& state) {
    const auto size = static_cast<std::int64_t>(BuiltInText().size());
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["doc_kB"] = static_cast<double>(size) / 1000.0;
}

void BM_ParseBuiltInGameConfig(benchmark::State& state) {
    const std::string& text = BuiltInText();
    for (auto _ : state) {
        auto config = GameConfig::Parse(text);
        if (!config) {
            state.SkipWithError("built-in configuration not read");
            break;
        }
        benchmark::DoNotOptimize(config);
    }
    Report(state);
}
BENCHMARK(BM_ParseBuiltInGameConfig)->Unit(benchmark::kMicrosecond);

void BM_ParseBuiltInTreeOnly(benchmark::State& state) {
    const std::string& text = BuiltInText();
    for (auto _ : state) {
        // The tree dies at the end of each iteration, so freeing it is timed too, as with the
        // config above.
        auto tree = qg::Json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    Report(state);
}
BENCHMARK(BM_ParseBuiltInTreeOnly)->Unit(benchmark::kMicrosecond);

} // namespace
