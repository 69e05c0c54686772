// Reading a configuration-sized document: the JSON parse alone, and parse plus binding to
// records, so the cost of the binding shows on its own.
#include "platform/storage/JsonRecord.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct LevelReward {
    int coins = 0;
    bool doubled = false;
};
QG_JSON_RECORD(LevelReward, coins, doubled)

struct LevelItem {
    int id = 0;
    int moves = 0;
    int stars = 0;
    std::string name;
    std::vector<int> tiles;
    LevelReward reward;
};
QG_JSON_RECORD(LevelItem, id, moves, stars, name, tiles, reward)

struct TextRow {
    std::string key;
    std::string en;
    std::string fr;
    std::string de;
    std::string es;
};
QG_JSON_RECORD(TextRow, key, en, fr, de, es)

struct Config {
    int version = 0;
    std::string build;
    std::vector<LevelItem> levels;
    std::vector<TextRow> texts;
    qg::OrderedMap<std::string, std::string> settings;
};
QG_JSON_RECORD(Config, version, build, levels, texts, settings)

std::string Words(std::mt19937& rng, int count) {
    static const char* const words[] = {"tile", "match", "glint", "star", "coin", "bonus", "level", "play",
                                        "gift", "wheel", "daily", "album", "photo", "shine", "reward"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out += ' ';
        }
        // The remainder keeps the index inside the 15 words: a draw of 31 picks index 1, "match".
        out += words[rng() % std::size(words)];
    }
    return out;
}

// Builds the same document on every call, because the seed is fixed and the draws happen in a
// fixed order. Adding, removing or moving a draw changes every random value after it, and with
// them the document's size, so results would no longer compare with earlier runs.
Config MakeConfig() {
    std::mt19937 rng(12345);
    Config config;
    config.version = 42;
    config.build = "2026.12.27-rc1";
    for (int i = 0; i < 2000; ++i) {
        LevelItem item;
        item.id = 1000 + i;
        // Gives 20 to 49 moves: a draw of 65 leaves 5, so 25.
        item.moves = 20 + static_cast<int>(rng() % 30);
        item.stars = static_cast<int>(rng() % 4);
        item.name = "Level " + std::to_string(i + 1);
        for (int t = 0; t < 3; ++t) {
            item.tiles.push_back(static_cast<int>(rng() % 24));
        }
        // Braces evaluate left to right, so the coins (50 to 249) take the first draw and the
        // one-in-four doubling takes the second.
        item.reward = {50 + static_cast<int>(rng() % 200), rng() % 4 == 0};
        config.levels.push_back(std::move(item));
    }
    for (int i = 0; i < 1500; ++i) {
        TextRow row;
        row.key = "text_" + std::to_string(i);
        row.en = Words(rng, 1);
        row.fr = Words(rng, 1);
        row.de = Words(rng, 1);
        row.es = Words(rng, 2);
        config.texts.push_back(std::move(row));
    }
    for (int i = 0; i < 200; ++i) {
        config.settings["setting_" + std::to_string(i)] = Words(rng, 1);
    }
    return config;
}

// The text is generated on the first call and shared afterwards. The reading benchmarks call this
// before their loops, which keeps the generation out of their timing.
const std::string& ConfigText() {
    static const std::string text = qg::WriteJson(MakeConfig());
    return text;
}

// Call it after the timed loop, when the iteration count is final. The rate is always relative to
// the JSON text's size, and a kB here is 1000 bytes.
void Report(benchmark::State& state) {
    const auto size = static_cast<std::int64_t>(ConfigText().size());
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["doc_kB"] = static_cast<double>(size) / 1000.0;
}

void BM_ParseJsonConfig(benchmark::State& state) {
    const std::string& text = ConfigText();
    for (auto _ : state) {
        auto config = qg::ParseJson<Config>(text);
        // The 2000 must match the level count in MakeConfig. After SkipWithError the loop has to
        // be left explicitly, hence the break.
        if (!config || config->levels.size() != 2000) {
            state.SkipWithError("config not read");
            break;
        }
        benchmark::DoNotOptimize(config);
    }
    Report(state);
}
BENCHMARK(BM_ParseJsonConfig)->Unit(benchmark::kMicrosecond);

// The tree is local to the loop body, so its destruction is timed along with the parse.
void BM_ParseTreeOnly(benchmark::State& state) {
    const std::string& text = ConfigText();
    for (auto _ : state) {
        auto tree = qg::Json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    Report(state);
}
BENCHMARK(BM_ParseTreeOnly)->Unit(benchmark::kMicrosecond);

// The same parse into the library's unordered tree, for comparison.
void BM_ParseSortedTreeOnly(benchmark::State& state) {
    const std::string& text = ConfigText();
    for (auto _ : state) {
        auto tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    Report(state);
}
BENCHMARK(BM_ParseSortedTreeOnly)->Unit(benchmark::kMicrosecond);

// Binding alone from a tree that is kept (every text copied, none moved).
void BM_BindFromTree(benchmark::State& state) {
    // Parsed once, outside the timing; being const, the tree stays intact for every iteration.
    const qg::Json tree = qg::Json::parse(ConfigText());
    for (auto _ : state) {
        auto config = qg::FromJson<Config>(tree);
        benchmark::DoNotOptimize(config);
    }
    Report(state);
}
BENCHMARK(BM_BindFromTree)->Unit(benchmark::kMicrosecond);

// Serialises an equal Config to the one behind ConfigText, so the size Report uses also fits the
// text written here.
void BM_WriteJsonConfig(benchmark::State& state) {
    const Config config = MakeConfig();
    for (auto _ : state) {
        auto text = qg::WriteJson(config);
        benchmark::DoNotOptimize(text);
    }
    Report(state);
}
BENCHMARK(BM_WriteJsonConfig)->Unit(benchmark::kMicrosecond);

} // namespace
