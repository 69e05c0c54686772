/*
 * Checks how a level becomes a playable board: maps are drawn for its stages from the configured
 * pools, layers are cut to whole triples, and item kinds are dealt onto the tiles. The fixture
 * puts back the built-in configuration before each test, because some tests swap it for a small
 * one or drop it. Drawn maps stay cached by level in the singleton manager, so a test that needs a
 * new draw clears them, and reseeds when the result must repeat. The later tests cover level
 * records, the saved stage with its photo, and a table kept in the settings store.
 */
#include "board/GameLevelInfoManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Task.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/SettingsStore.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using qg::SettingsStore;
using Manager = GameLevelInfoManager;

// Parsed once and then shared by the tests, so none may change the object it returns; a test that
// needs other values installs its own configuration. A missing resource is parsed as empty text,
// and SetUp stops the test if no configuration comes back.
std::shared_ptr<GameConfig> BuiltInConfig() {
    static const std::shared_ptr<GameConfig> config =
        GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
    return config;
}

// Bad JSON is recorded as a failure that shows the text, and the caller goes on with an empty map.
// ASSERT_TRUE can't be used here, since it returns without a value.
AItem MapFromJson(const std::string& text) {
    auto map = qg::ParseJson<AItem>(text);
    EXPECT_TRUE(map.has_value()) << text;
    return map.value_or(AItem{});
}

// A map of one layer with `count` distinct positions in sort order.
AItem LayerMap(int count, const std::string& extraMembers) {
    std::string data;
    for (int i = 0; i < count; ++i) {
        // Each entry is x, y, sortA, sortB, with x spaced by 8: i = 2 gives "p2":[16,0,2,0].
        data += (i ? "," : "") + ("\"p" + std::to_string(i) + "\":[" + std::to_string(8 * i) + ",0," +
                                  std::to_string(i) + ",0]");
    }
    // extraMembers is pasted in right after the level_config array, so it must be empty or begin
    // with its own comma.
    return MapFromJson(R"({"level_config":[{"data":{)" + data + "}}]" + extraMembers + "}");
}

// Returns a plain map by value, so a caller may index it with a kind that was not dealt and read
// 0.
std::map<int, int> KindCounts(const MapLayerData& layer) {
    std::map<int, int> counts;
    for (int kind : layer.itemTypes) ++counts[kind];
    return counts;
}

class GameLevelInfoManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameConst::gameConfig() = BuiltInConfig();
        ASSERT_NE(GameConst::gameConfig(), nullptr);
    }
    static void ClearCache() {
        // The range covers the levels whose maps these tests draw, including those at 0 and below;
        // a test that uses a level outside it has to widen it.
        for (int level = -5; level <= 100; ++level) Manager::Instance().ClearLevelMapCache(level);
    }
    // Installs a configuration built in code (pools may be empty, which Parse would refuse).
    static void UseConfig(GameConfig config) { GameConst::gameConfig() = std::make_shared<GameConfig>(std::move(config)); }

    // A fresh host is built for each test, before SetUp runs, because googletest constructs a new
    // fixture object every time. Tests reach its data directory and its event loop through this
    // member.
    qg::HeadlessHost host;
};

// Over many seeded draws of the built-in configuration: every board layer is playable.
TEST_F(GameLevelInfoManagerTest, GeneratedLayersAreDealtInTriples) {
    Manager& manager = Manager::Instance();
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        Manager::SeedRandom(seed);
        // Without this, levels drawn under the previous seed would be served again and the new
        // seed would only change the dealing of kinds.
        ClearCache();
        for (int level = 1; level <= 35; ++level) {
            const auto& maps = manager.GetLevelMaps(level);
            ASSERT_EQ(maps.size(), 3u);
            for (const auto& map : maps) {
                const auto layers = Manager::CreateMapLayers(map.get());
                ASSERT_EQ(layers.size(), map->level_config.size());
                int kindCount = 1;
                if (!map->cards_type.empty()) {
                    // The largest cards_type entry sets how many kinds the whole map has, with a
                    // ceiling of 15. A list of [3, 20] therefore gives 15, and a map without the
                    // list keeps the single kind set above.
                    kindCount = std::min(*std::max_element(map->cards_type.begin(), map->cards_type.end()), 15);
                }
                int tiles = 0;
                for (std::size_t i = 0; i < layers.size(); ++i) {
                    const MapLayerData& layer = layers[i];
                    const int n = static_cast<int>(layer.icons.size());
                    tiles += n;
                    EXPECT_EQ(layer.layerId, static_cast<int>(i) + 1);
                    ASSERT_EQ(layer.itemTypes.size(), layer.icons.size());
                    EXPECT_EQ(n % 3, 0);
                    // A set drops repeats, so equal sizes prove that no two tiles of a layer share
                    // a position.
                    EXPECT_EQ(std::set<std::string>(layer.icons.begin(), layer.icons.end()).size(), layer.icons.size());

                    const int wanted = Manager::GetConfigValue(map->coffe_times, static_cast<int>(i), 0);
                    // The wish is first limited to the tiles present and then rounded down to a
                    // triple: 5 wanted on 6 tiles gives 5 / 3 * 3 = 3. The rest of the layer is
                    // then still a multiple of three.
                    const int coffee = std::clamp(wanted, 0, n) / 3 * 3;
                    EXPECT_EQ(layer.coffeeCount, coffee);
                    // A layer may narrow the map's kinds but not exceed them. With 15 kinds in the
                    // map, an entry of 3 stays 3, 20 becomes 15 and 0 becomes 1.
                    const int layerKinds =
                        std::clamp(Manager::GetConfigValue(map->cards_type, static_cast<int>(i), kindCount), 1, kindCount);
                    int ordinaryKinds = 0;
                    for (const auto& [kind, count] : KindCounts(layer)) {
                        if (kind == Manager::CoffeeItemType) {
                            EXPECT_EQ(count, coffee);
                            continue;
                        }
                        ++ordinaryKinds;
                        EXPECT_GE(kind, 1);
                        EXPECT_LE(kind, kindCount);
                        EXPECT_EQ(count % 3, 0) << "kind " << kind;
                    }
                    // This is an upper bound and not an equality, because a small layer can have
                    // fewer triples than kinds: 6 ordinary tiles hold at most two kinds, whatever
                    // the list asks for.
                    EXPECT_LE(ordinaryKinds, layerKinds);
                    EXPECT_EQ(layer.starsReward, Manager::GetConfigValue(map->stars_rewards, static_cast<int>(i), 0));
                    EXPECT_EQ(layer.starsRewards, map->stars_rewards);
                }
                // The icon count must follow the same cutting rule as the built layers, or quotas
                // derived from it would not match the tiles on the board.
                EXPECT_EQ(tiles, Manager::GetMapIconCount(map.get()));
            }
        }
    }
}

TEST_F(GameLevelInfoManagerTest, SameSeedGivesSameBoardAndRebuildDealsAgain) {
    Manager& manager = Manager::Instance();
    Manager::SeedRandom(42);
    const auto first = manager.InitMap(12, 2);
    // Both steps are needed for a repeat: clearing forces the map to be drawn again, and reseeding
    // makes that draw and the dealing follow the same random sequence.
    ClearCache();
    Manager::SeedRandom(42);
    const auto again = manager.InitMap(12, 2);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].icons, again[i].icons);
        EXPECT_EQ(first[i].itemTypes, again[i].itemTypes);
    }
    // The cached map is reused: same positions, kinds dealt anew (same multiset per layer).
    bool anyDifferent = false;
    // One shuffle may happen to reproduce the first order, so five rounds are run and a single
    // difference in any of them is enough.
    for (int round = 0; round < 5; ++round) {
        const auto rebuilt = manager.InitMap(12, 2);
        ASSERT_EQ(rebuilt.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(rebuilt[i].icons, first[i].icons);
            anyDifferent = anyDifferent || rebuilt[i].itemTypes != first[i].itemTypes;
        }
    }
    EXPECT_TRUE(anyDifferent);
}

TEST_F(GameLevelInfoManagerTest, LayerPositionsAreSortedCutAndDeduplicated) {
    // Seven positions out of order, plus values that are no position; the last in (sortA, sortB)
    // order is the one dropped. "d" repeats the x and y of "c" and loses (it sorts later).
    const AItem map = MapFromJson(R"({"level_config":[{"data":{
        "g":[48,0,3,1], "a":[0,0,0,0], "short":[5], "text":"x", "obj":{"x":1},
        "c":[16,0,1,0], "d":[16,0,1,5], "b":[8,0,0,1], "e":[24,0,2], "f":[40,0,3,0], "h":[56,8,4,0],
        "frac":[1.5,0,0,0]
      }}, {"data":{"z":[16,0]}}]})");
    // Names are "x_y" in sort order: a, b, c, e, f, g, h. Entries of two or three numbers still
    // count as positions, as "e" and "z" show, while a single number, text, an object and a
    // fractional x are passed over.
    EXPECT_EQ(Manager::GetLayerIcons(&map.level_config[0], 0),
              (std::vector<std::string>{"0_0", "8_0", "16_0", "24_0", "40_0", "48_0", "56_8"}));
    // Seven positions hold two whole triples, so the seventh, "56_8", is left out.
    EXPECT_EQ(Manager::GetPlayableLayerIcons(&map.level_config[0], 0),
              (std::vector<std::string>{"0_0", "8_0", "16_0", "24_0", "40_0", "48_0"}));
    // The same x and y on another layer is another tile; a layer of one position plays none.
    EXPECT_EQ(Manager::GetLayerIcons(&map.level_config[1], 1), (std::vector<std::string>{"16_0"}));
    EXPECT_TRUE(Manager::GetPlayableLayerIcons(&map.level_config[1], 1).empty());
    // The first layer gives 6 and the second gives 0, since the total counts playable tiles and
    // not positions.
    EXPECT_EQ(Manager::GetMapIconCount(&map), 6);
    EXPECT_TRUE(Manager::GetLayerIcons(nullptr, 0).empty());
    EXPECT_TRUE(Manager::CreateMapLayers(nullptr).empty());
    const AItem noLayers;
    EXPECT_TRUE(Manager::CreateMapLayers(&noLayers).empty());
}

TEST_F(GameLevelInfoManagerTest, CoffeeTilesFollowTheLayerSize) {
    struct Case {
        int positions;
        std::string coffee;
        int expectedCoffee;
    };
    // The cases cover rounding down (5 to 3), a wish above the layer (99 to 6), a negative one, a
    // missing entry and one below a triple (2 of 9 gives 0). With 7 positions the layer is cut to
    // 6 first, so a wish of 6 fills it.
    for (const Case& c : {Case{6, "[5]", 3}, Case{6, "[99]", 6}, Case{6, "[3]", 3}, Case{6, "[-4]", 0},
                          Case{6, "[]", 0}, Case{9, "[2]", 0}, Case{7, "[6]", 6}}) {
        const AItem map = LayerMap(c.positions, R"(,"cards_type":[2],"coffe_times":)" + c.coffee);
        const auto layers = Manager::CreateMapLayers(&map);
        ASSERT_EQ(layers.size(), 1u);
        const MapLayerData& layer = layers[0];
        const int n = c.positions / 3 * 3;
        EXPECT_EQ(static_cast<int>(layer.itemTypes.size()), n) << c.coffee;
        EXPECT_EQ(layer.coffeeCount, c.expectedCoffee) << c.coffee;
        EXPECT_EQ(KindCounts(layer)[Manager::CoffeeItemType], c.expectedCoffee) << c.coffee;
    }
    struct Adjusted {
        int configured, icons, expected;
    };
    // Called directly, the function can get an icon count that is no multiple of three. For 4 of 7
    // it gives 0, although rounding 4 alone would give 3. CreateMapLayers cuts the layer
    // beforehand, so its counts are whole triples.
    for (const Adjusted& c : {Adjusted{5, 6, 3}, Adjusted{99, 6, 6}, Adjusted{-1, 6, 0}, Adjusted{4, 7, 0},
                              Adjusted{3, 0, 0}}) {
        EXPECT_EQ(Manager::GetAdjustedCoffeeCount(c.configured, c.icons), c.expected)
            << c.configured << " of " << c.icons;
    }
}

TEST_F(GameLevelInfoManagerTest, KindCountsOfAMap) {
    // [3, 20]: the map has 15 kinds; layer 0 deals from 3 of them, layer 1 from all.
    std::string data0, data1;
    for (int i = 0; i < 45; ++i) {
        const std::string pos = "\"" + std::to_string(i) + "\":[" + std::to_string(i) + ",0," + std::to_string(i) + "]";
        data0 += (i ? "," : "") + pos;
        data1 += (i ? "," : "") + pos;
    }
    const AItem wide = MapFromJson(R"({"level_config":[{"data":{)" + data0 + R"(}},{"data":{)" + data1 +
                                   R"(}}],"cards_type":[3,20]})");
    // Each layer has 45 tiles, or 15 triples. Three kinds get 5 triples each, so 15 tiles, and
    // fifteen kinds get one triple each, so 3 tiles. The dealing is random but these counts are
    // not, so they must hold in every round.
    for (int round = 0; round < 20; ++round) {
        const auto layers = Manager::CreateMapLayers(&wide);
        ASSERT_EQ(layers.size(), 2u);
        const auto kinds0 = KindCounts(layers[0]);
        const auto kinds1 = KindCounts(layers[1]);
        EXPECT_EQ(kinds0.size(), 3u);
        EXPECT_EQ(kinds1.size(), 15u);
        for (const auto& [kind, count] : kinds0) EXPECT_EQ(count, 15) << kind;
        for (const auto& [kind, count] : kinds1) EXPECT_EQ(count, 3) << kind;
    }
    // Empty, all below 2, or a layer entry of 0: a single ordinary kind.
    for (const std::string& cards : {std::string(""), std::string(R"(,"cards_type":[])"),
                                     std::string(R"(,"cards_type":[1,0])"), std::string(R"(,"cards_type":[0,5])")}) {
        // In the [0,5] case the map has five kinds, yet its only layer reads the entry 0, which is
        // raised to one kind.
        const AItem map = LayerMap(12, cards);
        const auto layers = Manager::CreateMapLayers(&map);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(KindCounts(layers[0]).size(), 1u) << cards;
    }
}

TEST_F(GameLevelInfoManagerTest, KindsAreDealtInTurn) {
    // The order matters: kinds are taken from the front of the pool, so asking for three uses 7, 4
    // and 9 and leaves 1 out. The result comes back unshuffled, which lets the tests below compare
    // exact lists.
    const std::vector<int> pool{7, 4, 9, 1};
    auto counts = [](const std::vector<int>& kinds) {
        std::map<int, int> c;
        for (int k : kinds) ++c[k];
        return c;
    };
    // 7 triples of 3 kinds: the first kind three times, the others twice.
    EXPECT_EQ(counts(Manager::GenerateLayerItemTypes(21, 3, pool)), (std::map<int, int>{{7, 9}, {4, 6}, {9, 6}}));
    // Ten kinds are limited to the four in the pool, and two triples reach only the first two of
    // those.
    EXPECT_EQ(Manager::GenerateLayerItemTypes(6, 10, pool), (std::vector<int>{7, 7, 7, 4, 4, 4}));
    EXPECT_EQ(Manager::GenerateLayerItemTypes(6, 0, pool), (std::vector<int>{7, 7, 7, 7, 7, 7}));
    // Five tiles can't be split into triples, so the whole layer gets the first kind instead of a
    // mix.
    EXPECT_EQ(Manager::GenerateLayerItemTypes(5, 2, pool), (std::vector<int>{7, 7, 7, 7, 7}));
    EXPECT_TRUE(Manager::GenerateLayerItemTypes(0, 2, pool).empty());
    EXPECT_TRUE(Manager::GenerateLayerItemTypes(-3, 2, pool).empty());
    EXPECT_TRUE(Manager::GenerateLayerItemTypes(6, 2, {}).empty());

    // A shuffle may give any order, even the original, so only the contents are compared after
    // sorting. The empty and one-element lists are the edges where there is nothing to swap.
    std::vector<int> shuffled{1, 2, 3, 4, 5, 6, 7, 8};
    Manager::ShuffleList(shuffled);
    std::vector<int> sorted = shuffled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<int> none;
    Manager::ShuffleList(none);
    std::vector<int> one{5};
    Manager::ShuffleList(one);
    EXPECT_EQ(one, std::vector<int>{5});
}

TEST_F(GameLevelInfoManagerTest, ShortListsRepeatTheirLastEntry) {
    using V = std::vector<int>;
    // The result has exactly three entries, one for each stage. The second argument fills in only
    // when the list is empty, so {2} with 0 gives 2, 2, 2; entries past the third are dropped.
    EXPECT_EQ(Manager::NormalizeStageList({}, 4), (V{4, 4, 4}));
    EXPECT_EQ(Manager::NormalizeStageList({2}, 0), (V{2, 2, 2}));
    EXPECT_EQ(Manager::NormalizeStageList({0, 1}, 0), (V{0, 1, 1}));
    EXPECT_EQ(Manager::NormalizeStageList({0, 1, 2, 1}, 0), (V{0, 1, 2}));
    EXPECT_EQ(Manager::GetConfigValue({}, 2, 7), 7);
    EXPECT_EQ(Manager::GetConfigValue({3, 5}, 9, 7), 5);
    // An index below zero reads the first entry, just as one past the end reads the last. The
    // fallback is left for an empty list.
    EXPECT_EQ(Manager::GetConfigValue({3, 5}, -1, 7), 3);
}

// Pools told apart by their size: a0 maps play 3 tiles, a1 maps 6, a2 maps 9.
GameConfig PoolConfig(std::vector<Manul_levelItem> levels, bool emptyA1) {
    GameConfig config;
    config.game_config.basic_level.a0 = {LayerMap(3, "")};
    // Left out, this pool stays empty, and a stage of map kind 1 has nothing to draw from.
    if (!emptyA1) config.game_config.basic_level.a1 = {LayerMap(6, "")};
    config.game_config.basic_level.a2 = {LayerMap(9, "")};
    config.game_config.manul_level = std::move(levels);
    return config;
}

Manul_levelItem Level(std::vector<int> map) {
    Manul_levelItem level;
    level.map = std::move(map);
    return level;
}

TEST_F(GameLevelInfoManagerTest, StageMapsFollowTheLevelsMapKinds) {
    // Expected kinds after filling up to three stages: {2} becomes 2, 2, 2; the fourth entry of
    // {0, 1, 2, 1} is dropped; an empty list becomes 0, 0, 0. The unknown kinds 7 and -1 fall back
    // to a0, giving 3, 3, 6 tiles.
    UseConfig(PoolConfig({Level({2}), Level({0, 1, 2, 1}), Level({}), Level({7, -1, 1})}, false));
    Manager& manager = Manager::Instance();
    auto iconCounts = [&](int level) {
        std::vector<int> counts;
        for (const auto& map : manager.GetLevelMaps(level)) counts.push_back(Manager::GetMapIconCount(map.get()));
        return counts;
    };
    EXPECT_EQ(iconCounts(1), (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(iconCounts(2), (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(iconCounts(3), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(iconCounts(4), (std::vector<int>{3, 3, 6}));
    // Levels 0 and below play level 1's record.
    EXPECT_EQ(iconCounts(0), (std::vector<int>{9, 9, 9}));
    EXPECT_EQ(iconCounts(-3), (std::vector<int>{9, 9, 9}));
    // No auto_level: no record beyond manul_level, so a0 for every stage.
    EXPECT_EQ(manager.GetLevelConfig(5), nullptr);
    EXPECT_EQ(iconCounts(5), (std::vector<int>{3, 3, 3}));
}

TEST_F(GameLevelInfoManagerTest, EmptyPoolSkipsItsStage) {
    UseConfig(PoolConfig({Level({0, 1, 2})}, true));
    Manager& manager = Manager::Instance();
    // The quota calls below take no level argument, so the current level has to be set to the one
    // under test.
    GameDataManager::Instance().SetGameLevel(1);
    ASSERT_EQ(manager.GetLevelMaps(1).size(), 2u);
    // Stage index 2 is clamped to the second map; the quotas repeat the last one.
    EXPECT_EQ(manager.InitMap(1, 2)[0].icons.size(), 9u);
    EXPECT_EQ(manager.InitMap(1, 1)[0].icons.size(), 9u);
    EXPECT_EQ(manager.InitMap(1, -4)[0].icons.size(), 3u);
    // Quotas are tiles divided by three: 3 / 3 = 1 for the first map and 9 / 3 = 3 for the second,
    // which also serves the third stage.
    EXPECT_EQ(manager.GetGameStageHeartTimes(), (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(manager.GetAccConTimes(), (std::pair<int, int>{0, 7}));
    manager.SaveStage(2);
    // The pair holds the triples of the stages before the saved one and the total for the level.
    // At stage 2 that is 1 + 3 = 4 out of 1 + 3 + 3 = 7; at stage 0 nothing comes before, hence
    // the 0 above.
    EXPECT_EQ(manager.GetAccConTimes(), (std::pair<int, int>{4, 7}));

    // No maps at all: empty boards and quotas of 0.
    GameConfig empty;
    empty.game_config.manul_level = {Level({0, 1, 2})};
    UseConfig(std::move(empty));
    // Level 1 already has maps drawn from the previous configuration, so they are dropped to make
    // the empty pools take effect.
    ClearCache();
    EXPECT_TRUE(manager.GetLevelMaps(1).empty());
    EXPECT_TRUE(manager.InitMap(1, 0).empty());
    EXPECT_EQ(manager.GetGameStageHeartTimes(), (std::vector<int>{0, 0, 0}));
    // No configuration at all.
    GameConst::gameConfig().reset();
    ClearCache();
    EXPECT_EQ(manager.GetLevelConfig(1), nullptr);
    EXPECT_EQ(manager.GetCharacterTag(1), "");
    EXPECT_TRUE(manager.InitMap(1, 0).empty());
    EXPECT_EQ(manager.GetStageCoinReward(1, 2), 0);
}

TEST_F(GameLevelInfoManagerTest, RestartDrawsAgainAndReplaysReuseTheMaps) {
    GameConfig config = PoolConfig({Level({0, 0, 0})}, false);
    // Adds maps of 6, 9 and so on up to 24 tiles, giving the pool eight maps to choose from.
    for (int i = 1; i < 8; ++i) config.game_config.basic_level.a0.push_back(LayerMap(3 * (i + 1), ""));
    UseConfig(std::move(config));
    Manager& manager = Manager::Instance();
    const auto first = manager.GetLevelMaps(1);
    // The elements are pointers, so equality here means the very same map objects and not just
    // equal contents.
    EXPECT_EQ(manager.GetLevelMaps(1), first);
    bool redrawn = false;
    // A new draw may pick the same maps by chance, so up to 20 are tried and the loop ends at the
    // first that differs.
    for (int i = 0; i < 20 && !redrawn; ++i) {
        manager.ClearLevelMapCache(1);
        redrawn = manager.GetLevelMaps(1) != first;
    }
    EXPECT_TRUE(redrawn);
}

TEST_F(GameLevelInfoManagerTest, LevelRecordsAndCharacterTags) {
    Manager& manager = Manager::Instance();
    const auto& game = GameConst::gameConfig()->game_config;
    ASSERT_EQ(game.manul_level.size(), 30u);
    // Comparing addresses shows that the manager hands out the configuration's own record and not
    // a copy. Levels count from 1, so level 30 is index 29.
    EXPECT_EQ(manager.GetLevelConfig(1).get(), &game.manul_level[0]);
    EXPECT_EQ(manager.GetLevelConfig(0).get(), &game.manul_level[0]);
    EXPECT_EQ(manager.GetLevelConfig(30).get(), &game.manul_level[29]);
    // Past the last of the 30 records, the values come from auto_level, so fields are compared
    // here and not addresses.
    const auto beyond = manager.GetLevelConfig(31);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->map, game.auto_level.map);
    EXPECT_EQ(beyond->coins_rewards, game.auto_level.coins_rewards);
    EXPECT_EQ(beyond->piggy, game.auto_level.piggy);
    // Stages count from 1 in this call, so stage 3 reads index 2 of the rewards.
    EXPECT_EQ(manager.GetStageCoinReward(31, 3), Manager::GetConfigValue(game.auto_level.coins_rewards, 2, 0));

    const auto& characters = GameConst::gameConfig()->content_config.character;
    ASSERT_EQ(characters.size(), 5u);
    EXPECT_EQ(manager.GetCharacterTag(1), characters[0].rl);
    EXPECT_EQ(manager.GetCharacterTag(-2), characters[0].rl);
    EXPECT_EQ(manager.GetCharacterTag(5), characters[4].rl);
    // Tags repeat in a cycle of five, so level 6 starts again at the first character; levels below
    // 1 use the first as well.
    EXPECT_EQ(manager.GetCharacterTag(6), characters[0].rl);
}

TEST_F(GameLevelInfoManagerTest, SavedStage) {
    Manager& manager = Manager::Instance();
    EXPECT_EQ(manager.LoadStage(), 0);
    manager.SaveStage(2);
    EXPECT_EQ(manager.LoadStage(), 2);

    // During an extra level nothing is saved and the stage reads 0; the main line's stays.
    GameDataManager::GameType() = LevelType::Extra;
    manager.SaveStage(1);
    EXPECT_EQ(manager.LoadStage(), 0);
    // LoadSaveStage reads the stored value whatever the game type, whereas LoadStage gives 0
    // during an extra level.
    EXPECT_EQ(manager.LoadSaveStage(), 2);

    // Saved to the store's file.
    SettingsStore::ResetMainForTests(host.dataDir() / "settings.json");
    // The store was set up anew on its file just before, so this 2 shows that SaveStage had
    // already written it there.
    EXPECT_EQ(manager.LoadSaveStage(), 2);
}

// The current photo is entry "saved stage" of the level's list for its character tag, the list
// taken whole: entries without an id keep their places, so the photo shown when a stage starts
// is the one its stage change revealed.
TEST_F(GameLevelInfoManagerTest, TheCurrentPhotoIsTheSavedStagesEntryOfTheWholeList) {
    Manager& manager = Manager::Instance();
    V4PhotoManager& photos = *V4PhotoManager::Instance();
    WirePhotoLinks();  // the screens' view of the photo lists, as the game sets it up
    const int level = 3;
    const std::string tag = manager.GetCharacterTag(level);
    ASSERT_FALSE(tag.empty());
    // Stores one list for the level under the given tag, in the order of ids; an id of 0 stands
    // for an entry without one.
    auto set = [&](const std::vector<int>& ids, const std::string& forTag) {
        V4PhotoItem item;
        for (int id : ids) item.Items[forTag].push_back(V4PhotoInfo{id, "", "", "", "", ""});
        photos.SavePhotoItem(level, item);
    };
    struct Case {
        std::vector<int> ids;
        bool ownTag;
        int stage;
        int photo;
    };
    const Case cases[] = {
        {{11, 22, 33}, true, 2, 33},
        {{0, 22, 33}, true, 1, 22},  // an entry without an id before the stage does not shift it
        {{11, 0, 33}, true, 1, 0},   // the stage's own entry has none
        {{11, 0, 33}, true, 2, 33},
        {{0, 0, 33}, true, 0, 0},
        {{11}, true, 1, 0},          // shorter than the stage
        {{11, 22, 33}, false, 0, 0}, // no list for the level's tag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids) + " stage " + std::to_string(c.stage));
        set(c.ids, c.ownTag ? tag : tag + "_other");
        manager.SaveStage(c.stage);
        EXPECT_EQ(manager.GetCurPhotoId(level), c.photo);
        // The manager's answer must equal a direct lookup by level, stage and tag, so the two
        // routes can't drift apart.
        EXPECT_EQ(manager.GetCurPhotoId(level), photos.GetPhotoId(level, c.stage, tag));
    }
    photos.ClearData();
    EXPECT_EQ(manager.GetCurPhotoId(level), 0);  // no photo set
    // Only a main-line level has a saved stage: an extra level shows its first photo.
    set({11, 22, 33}, tag);
    manager.SaveStage(2);
    GameDataManager::GameType() = LevelType::Extra;
    // The saved stage 2 would give 33, but the stage reads 0 in an extra level, so the first entry
    // is used.
    EXPECT_EQ(manager.GetCurPhotoId(level), 11);
    photos.ClearData();
    // The sets were written on the file thread: those writes end before the loop goes.
    auto fence = qg::RunOnFileIo([] {});
    EXPECT_TRUE(host.loop().PumpUntil([&] { return fence.IsCompleted(); }, 20));
    host.loop().RunFrames(1);
}

TEST_F(GameLevelInfoManagerTest, LevelToMapTableRoundTripsThroughTheStore) {
    Manager& manager = Manager::Instance();
    // Loading from a store without the table leaves it empty, so the entries added next start from
    // a known state.
    manager.LoadLevel2NoFromPrefs();
    EXPECT_TRUE(manager.Level2No().empty());
    manager.AddOrUpdateLevel2No(9, 90);
    manager.AddOrUpdateLevel2No(-4, 40);
    manager.AddOrUpdateLevel2No(2, 20);
    // Adding a level again replaces its value but keeps its place, so 9 stays first with 91 and
    // the count stays 3.
    manager.AddOrUpdateLevel2No(9, 91);

    // Setting the store up anew on its file shows that each change is written out without a
    // separate save call.
    SettingsStore::ResetMainForTests(host.dataDir() / "settings.json");
    auto& store = SettingsStore::Main();
    EXPECT_EQ(store.GetInt("Level2No_Count"), 3);
    EXPECT_EQ(store.GetInt("Level2No_Key_1"), -4);
    EXPECT_EQ(store.GetInt("Level2No_Value_1"), 40);
    manager.LoadLevel2NoFromPrefs();
    std::vector<std::pair<int, int>> entries(manager.Level2No().begin(), manager.Level2No().end());
    // Entries come back in the order they were first added, with 9 before -4 and 2, and not sorted
    // by level.
    EXPECT_EQ(entries, (std::vector<std::pair<int, int>>{{9, 91}, {-4, 40}, {2, 20}}));
    EXPECT_EQ(manager.GetLevel2No(2, -1), 20);
    EXPECT_EQ(manager.GetLevel2No(3, -1), -1);

    // Count 5 with entry 3's key missing: four entries load (entry 4's value defaults to 0).
    store.SetInt("Level2No_Count", 5);
    store.SetInt("Level2No_Key_4", 7);
    store.DeleteKey("Level2No_Value_4");
    // Gives entry 3 a value but no key, to show that the key decides: the entry is skipped and its
    // 30 is not loaded.
    store.SetInt("Level2No_Value_3", 30);
    manager.LoadLevel2NoFromPrefs();
    entries.assign(manager.Level2No().begin(), manager.Level2No().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, int>>{{9, 91}, {-4, 40}, {2, 20}, {7, 0}}));
    store.DeleteAll();
    // With the stored count gone, loading must also empty the table in memory, or the four old
    // entries would remain.
    manager.LoadLevel2NoFromPrefs();
    EXPECT_TRUE(manager.Level2No().empty());
}

} // namespace
