/*
 * Turns the loaded configuration into playable stages and keeps the player's stage and a level
 * table in the settings store. A level's record names a map kind for each stage; GetLevelMaps
 * draws one random map per kind and caches the result. InitMap builds tile layers from those maps
 * and GetGameStageHeartTimes derives the merge quotas from them, so boards and quotas agree as
 * long as the cache entry stays. Clearing the entry between the two would draw other maps. Map and
 * level pointers share ownership of the configuration they point into.
 */
#include "board/GameLevelInfoManager.h"

#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_set>

using qg::Json;
using qg::SettingsStore;

namespace {


// The configuration reads an absent "auto_level" as a record of empty values.
bool IsEmptyRecord(const Auto_level& level) {
    return level.map.empty() && level.coins_rewards.empty() && level.piggy.empty() && level.download_ads == 0 &&
           level.download_coins == 0;
}

// A JSON number holding an int, or nothing (texts, fractions, values out of range).
std::optional<int> ReadInt(const Json& value) {
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(v);
    }
    // A whole number written as 3.0 is read as 3, while 3.5 gives nothing. The range is tested
    // before the cast because converting a double beyond int's range is undefined.
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return static_cast<int>(v);
    }
    return std::nullopt;
}

// An ordering key of a position; a missing or non-numeric one counts 0.
double ReadSortKey(const Json& array, std::size_t index) {
    if (index >= array.size()) return 0;
    const Json& value = array[index];
    return value.is_number() ? value.get<double>() : 0;
}

// One usable entry of a layer: x and y come from its elements 0 and 1, the two sort keys from
// elements 2 and 3.
struct LayerPosition {
    double sortA;
    double sortB;
    int x;
    int y;
};

// Joins the coordinates with an underscore, signs included: 3 and -2 give "3_-2".
std::string IconName(int x, int y) {
    std::string name = std::to_string(x);
    name += '_';
    name += std::to_string(y);
    return name;
}

// The index is appended to the prefix as it stands; no placeholder in the prefix is filled in.
std::string Level2NoKey(std::string_view prefix, std::size_t i) {
    std::string key(prefix);
    key += std::to_string(i);
    return key;
}

} // namespace

std::mt19937_64& GameLevelInfoManager::GlobalRandom() {
    // Seeded once, on the first call, and then shared, so each draw advances the sequence for the
    // next one.
    static std::mt19937_64 random{std::random_device{}()};
    return random;
}

// Map draws after this call repeat for an equal seed. Maps already in _levelMapCache stay as they
// were drawn.
void GameLevelInfoManager::SeedRandom(std::uint64_t seed) { GlobalRandom().seed(seed); }

// ---- Level records and character tags -----------------------------------------------------------

GameLevelInfoManager::LevelConfigPtr GameLevelInfoManager::GetLevelConfig(int level) const {
    const auto& config = GameConst::gameConfig();
    if (!config) {
        ToolUtil::LogWarning("game_config is null.");
        return nullptr;
    }
    const Game_config& game = config->game_config;
    // Levels count from 1 and anything lower reads the first record. With 20 manual levels, level
    // 20 reads index 19 and level 21 falls through to auto_level.
    const std::size_t index = static_cast<std::size_t>(std::max(level, 1) - 1);
    if (game.manul_level.size() > index) {
        // Shares the configuration object (and keeps the configuration alive while held).
        return LevelConfigPtr(config, &game.manul_level[index]);
    }
    if (IsEmptyRecord(game.auto_level)) {
        ToolUtil::LogWarning("auto_level is null.");
        return nullptr;
    }
    // The automatic record is copied into the manual type so that callers handle one type. Each
    // call makes a new object.
    auto record = std::make_shared<Manul_levelItem>();
    record->map = game.auto_level.map;
    record->coins_rewards = game.auto_level.coins_rewards;
    record->download_ads = game.auto_level.download_ads;
    record->download_coins = game.auto_level.download_coins;
    record->piggy = game.auto_level.piggy;
    return record;
}

std::string GameLevelInfoManager::GetCharacterTag(int level) const {
    const auto& config = GameConst::gameConfig();
    if (!config || config->content_config.character.empty()) return {};
    const auto& characters = config->content_config.character;
    // The list repeats once the levels outrun it: with 5 characters, level 6 gives index 5 % 5 =
    // 0, the first one again.
    const std::size_t index = static_cast<std::size_t>(std::max(level, 1) - 1) % characters.size();
    return characters[index].rl;
}

// ---- Per-stage and per-layer lists ----------------------------------------------------------------

std::vector<int> GameLevelInfoManager::NormalizeStageList(const std::vector<int>& values, int defaultValue) {
    // The result has StageCount entries whatever comes in: the last value is repeated for missing
    // stages and surplus values are dropped. {4, 7} becomes 4, 7, 7 and so on.
    std::vector<int> result(StageCount, defaultValue);
    if (values.empty()) return result;
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = values[std::min(i, values.size() - 1)];
    }
    return result;
}

int GameLevelInfoManager::GetConfigValue(const std::vector<int>& values, int index, int defaultValue) {
    // An index outside the list reads its nearest end: for {2, 5}, index -1 gives 2 and index 9
    // gives 5.
    if (values.empty()) return defaultValue;
    const std::size_t at = static_cast<std::size_t>(std::max(index, 0));
    return values[std::min(at, values.size() - 1)];
}

// ---- Stage maps -----------------------------------------------------------------------------------

GameLevelInfoManager::MapPtr GameLevelInfoManager::GetRandomBasicMap(int mapType) {
    const auto& config = GameConst::gameConfig();
    // Any kind other than 1 or 2 draws from pool a0.
    const int kind = mapType == 2 ? 2 : mapType == 1 ? 1 : 0;
    if (!config) {
        ToolUtil::LogWarning("basic_level.a{0} has no maps.", kind);
        return nullptr;
    }
    const Basic_level& pools = config->game_config.basic_level;
    const std::vector<AItem>& pool = kind == 2 ? pools.a2 : kind == 1 ? pools.a1 : pools.a0;
    if (pool.empty()) {
        ToolUtil::LogWarning("basic_level.a{0} has no maps.", kind);
        return nullptr;
    }
    // Both bounds are inclusive, hence size - 1. An empty pool has to be gone by now, since the
    // subtraction would wrap around.
    std::uniform_int_distribution<std::size_t> draw(0, pool.size() - 1);
    // The pointer shares ownership of the whole configuration, so a cached map stays valid even if
    // another configuration is loaded later.
    return MapPtr(config, &pool[draw(GlobalRandom())]);
}

// Called for its effect on the cache: the maps are drawn now unless the level already has some.
void GameLevelInfoManager::InitLevelInfo(int level) { GetLevelMaps(level); }

const std::vector<GameLevelInfoManager::MapPtr>& GameLevelInfoManager::GetLevelMaps(int level) {
    // Cached maps are returned unchanged, which keeps a level's random choice stable across calls.
    // The reference points into the cache and must not be used after ClearLevelMapCache for that
    // level.
    if (auto it = _levelMapCache.find(level); it != _levelMapCache.end()) return it->second;

    const LevelConfigPtr record = GetLevelConfig(level);
    const std::vector<int> kinds = NormalizeStageList(record ? record->map : std::vector<int>{}, 0);
    std::vector<MapPtr> maps;
    maps.reserve(kinds.size());
    for (int kind : kinds) {
        // A kind without a map adds no entry, so the list can be shorter than StageCount or empty.
        // Readers have to clamp their index or test for empty, as InitMap does.
        if (MapPtr map = GetRandomBasicMap(kind)) maps.push_back(std::move(map));
    }
    return _levelMapCache.insert_or_assign(level, std::move(maps)).first->second;
}

// The next GetLevelMaps for this level draws its maps anew.
void GameLevelInfoManager::ClearLevelMapCache(int level) { _levelMapCache.erase(level); }

std::vector<MapLayerData> GameLevelInfoManager::InitMap(int level, int stage) {
    const std::vector<MapPtr>& maps = GetLevelMaps(level);
    if (maps.empty()) {
        ToolUtil::LogWarning("Level {0} has no available map config.", level);
        return {};
    }
    const int last = static_cast<int>(maps.size()) - 1;
    // Stages count from 0 here, and one past the end plays the last map. The map is fixed by the
    // cache, but CreateMapLayers deals the tiles anew on every call.
    const int index = std::clamp(stage, 0, last);
    std::vector<MapLayerData> layers = CreateMapLayers(maps[static_cast<std::size_t>(index)].get());
    std::size_t items = 0;
    for (const auto& layer : layers) items += layer.icons.size();
    ToolUtil::Log("Level {0}, stage {1} map init success. Layers: {2}, items: {3}", level, index + 1, layers.size(),
                  items);
    return layers;
}

// ---- Layers ---------------------------------------------------------------------------------------

std::vector<std::string> GameLevelInfoManager::GetLayerIcons(const Level_configItem* layerConfig, int layerIndex) {
    // Collects the valid positions, sorts them and drops repeats. A layer without a data object
    // gives an empty list.
    std::vector<std::string> icons;
    if (!layerConfig || !layerConfig->data.is_object()) return icons;

    std::vector<LayerPosition> positions;
    positions.reserve(layerConfig->data.size());
    for (const auto& [name, value] : layerConfig->data.items()) {
        if (!value.is_array() || value.size() < 2) continue;
        const auto x = ReadInt(value[0]);
        const auto y = ReadInt(value[1]);
        if (!x || !y) {
            // A configuration error: the position is left out.
            ToolUtil::LogWarning("Layer {0} position {1} has no integer x and y.", layerIndex + 1, name);
            continue;
        }
        // Widened before taking the absolute value, because the lowest int has no positive
        // counterpart in int.
        if (std::abs(static_cast<long long>(*x)) > MaxPositionValue ||
            std::abs(static_cast<long long>(*y)) > MaxPositionValue) {
            qg::Log::Warn("GameLevelInfoManager: layer " + std::to_string(layerIndex + 1) + " position " +
                          std::to_string(*x) + "_" + std::to_string(*y) + " lies too far out; left out");
            continue;
        }
        positions.push_back({ReadSortKey(value, 2), ReadSortKey(value, 3), *x, *y});
    }
    // Orders by sortA, then sortB. The sort is stable, so positions with equal keys keep the order
    // they have in the data.
    std::stable_sort(positions.begin(), positions.end(), [](const LayerPosition& a, const LayerPosition& b) {
        return a.sortA != b.sortA ? a.sortA < b.sortA : a.sortB < b.sortB;
    });

    std::unordered_set<std::uint64_t> seen;
    seen.reserve(positions.size());
    icons.reserve(positions.size());
    for (const auto& position : positions) {
        // Packs x into the upper and y into the lower 32 bits. The cast to 32 bits first keeps a
        // negative y from spilling its sign into x's half: 1 and -1 give 0x00000001FFFFFFFF.
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(position.x)) << 32) |
                                  static_cast<std::uint32_t>(position.y);
        // Of several entries at one position, the first in sort order stays.
        if (!seen.insert(key).second) continue;
        icons.push_back(IconName(position.x, position.y));
    }
    return icons;
}

std::vector<std::string> GameLevelInfoManager::GetPlayableLayerIcons(const Level_configItem* layerConfig,
                                                                     int layerIndex) {
    std::vector<std::string> icons = GetLayerIcons(layerConfig, layerIndex);
    const std::size_t n = icons.size();
    // Tiles leave in threes, so a remainder could never be merged. Of 11 icons 9 remain; the last
    // two in sort order are cut.
    if (n % 3 != 0) {
        ToolUtil::LogWarning("Layer {0} icon count {1} is not divisible by 3. Use {2} icons.", layerIndex + 1, n,
                             n - n % 3);
        icons.resize(n - n % 3);
    }
    return icons;
}

int GameLevelInfoManager::GetMapIconCount(const AItem* map) {
    if (!map) return 0;
    int count = 0;
    for (std::size_t i = 0; i < map->level_config.size(); ++i) {
        // Counts after the same trimming that CreateMapLayers applies, so the total equals the
        // tiles placed, coffee included.
        count += static_cast<int>(GetPlayableLayerIcons(&map->level_config[i], static_cast<int>(i)).size());
    }
    return count;
}

std::vector<int> GameLevelInfoManager::GenerateLayerItemTypes(int normalCount, int layerTypeCount,
                                                              const std::vector<int>& typePool) {
    std::vector<int> types;
    if (normalCount <= 0) return types;
    if (typePool.empty()) {
        ToolUtil::LogWarning("No tile kinds to deal {0} items from.", normalCount);
        return types;
    }
    // At least one kind, at most the whole pool.
    const std::size_t usedCount =
        std::min(static_cast<std::size_t>(std::max(layerTypeCount, 1)), typePool.size());
    types.reserve(static_cast<std::size_t>(normalCount));
    // Kinds are dealt in whole triples, in rotation over the first usedCount entries of the pool.
    // For 12 items, 3 kinds and the pool {4, 1, 3, 2}, the triples are 4, 1, 3, 4. They come out
    // grouped, and CreateMapLayers shuffles them afterwards.
    const int triples = normalCount / 3;
    for (int t = 0; t < triples; ++t) {
        const int kind = typePool[static_cast<std::size_t>(t) % usedCount];
        types.insert(types.end(), 3, kind);
    }
    // CreateMapLayers passes multiples of three, so this branch serves other callers. The fillers
    // share the pool's first kind.
    if (const int rest = normalCount % 3; rest != 0) {
        ToolUtil::LogWarning("Normal item count {0} is not divisible by 3. Filling {1} fallback items.", normalCount,
                             rest);
        types.insert(types.end(), static_cast<std::size_t>(rest), typePool.front());
    }
    return types;
}

int GameLevelInfoManager::GetAdjustedCoffeeCount(int configuredCoffeeCount, int layerIconCount) {
    const int count = std::max(layerIconCount, 0);
    int coffee = std::clamp(configuredCoffeeCount, 0, count);
    // Rounds down to whole triples: 7 configured for 12 icons gives 6. With 13 icons the remaining
    // 7 would not divide by three, and the result is 0.
    coffee -= coffee % 3;
    return (count - coffee) % 3 == 0 ? coffee : 0;
}

std::vector<MapLayerData> GameLevelInfoManager::CreateMapLayers(const AItem* map) {
    std::vector<MapLayerData> layers;
    if (!map || map->level_config.empty()) {
        ToolUtil::LogWarning("level_config is empty.");
        return layers;
    }

    // The highest kind count of any layer, capped at MaxItemTypeCount, sets the size of the pool;
    // an empty list or values below 2 give a single kind.
    int typeCount = 1;
    if (!map->cards_type.empty()) {
        typeCount = std::min(*std::max_element(map->cards_type.begin(), map->cards_type.end()), MaxItemTypeCount);
        if (typeCount < 2) typeCount = 1;
    }
    std::vector<int> typePool(static_cast<std::size_t>(typeCount));
    for (int kind = 1; kind <= typeCount; ++kind) typePool[static_cast<std::size_t>(kind - 1)] = kind;
    // One shuffle serves the whole map. Layers take their kinds from the front of the same pool,
    // so with {3, 1, 2} a layer of two kinds uses 3 and 1, and a layer of three contains both.
    ShuffleList(typePool);

    layers.reserve(map->level_config.size());
    for (std::size_t i = 0; i < map->level_config.size(); ++i) {
        const int layerIndex = static_cast<int>(i);
        std::vector<std::string> icons = GetPlayableLayerIcons(&map->level_config[i], layerIndex);
        const int n = static_cast<int>(icons.size());

        // Coffee also comes in whole triples and takes its places from the layer's own count: 7
        // configured in a layer of 9 gives 6 and leaves 3 normal tiles.
        int coffee = std::clamp(GetConfigValue(map->coffe_times, layerIndex, 0), 0, n);
        coffee -= coffee % 3;
        // The lower bound keeps at least one kind in use, the upper one keeps the layer within the
        // pool.
        const int kinds = std::clamp(GetConfigValue(map->cards_type, layerIndex, typeCount), 1, typeCount);

        std::vector<int> itemTypes = GenerateLayerItemTypes(n - coffee, kinds, typePool);
        itemTypes.insert(itemTypes.end(), static_cast<std::size_t>(coffee), CoffeeItemType);
        if (static_cast<int>(itemTypes.size()) != n) {
            ToolUtil::LogWarning("Layer {0} item type count {1} does not match icon count {2}.", layerIndex + 1,
                                 itemTypes.size(), n);
        }
        // The kinds alone are shuffled; the icons keep their sorted order.
        ShuffleList(itemTypes);

        MapLayerData layer;
        layer.layerId = layerIndex + 1;
        layer.itemTypes = std::move(itemTypes);
        layer.icons = std::move(icons);
        layer.coffeeCount = coffee;
        layer.starsReward = GetConfigValue(map->stars_rewards, layerIndex, 0);
        layer.starsRewards = map->stars_rewards;
        layers.push_back(std::move(layer));
    }
    return layers;
}

// ---- Quotas, rewards, photos ----------------------------------------------------------------------

std::vector<int> GameLevelInfoManager::GetGameStageHeartTimes() {
    const std::vector<MapPtr>& maps = GetLevelMaps(GameDataManager::Instance().GetGameLevel());
    std::vector<int> quotas;
    quotas.reserve(maps.size());
    // A quota is the number of triples on the stage's map: 45 tiles need 15 merges to clear.
    for (const auto& map : maps) quotas.push_back(std::max(0, GetMapIconCount(map.get()) / 3));
    // With fewer maps than stages the last quota repeats, just as InitMap repeats the last map.
    // Without maps all quotas are 0.
    return NormalizeStageList(quotas, 0);
}

std::pair<int, int> GameLevelInfoManager::GetAccConTimes() {
    const std::vector<int> quotas = GetGameStageHeartTimes();
    // The upper bound is StageCount itself, not the last index: a saved stage that high counts
    // every quota as done, and both results are equal.
    const int stage = std::clamp(LoadStage(), 0, StageCount);
    int before = 0;
    int total = 0;
    for (int i = 0; i < StageCount; ++i) {
        if (i < stage) before += quotas[static_cast<std::size_t>(i)];
        total += quotas[static_cast<std::size_t>(i)];
    }
    // First the merges of the stages before the saved one, then those of the whole level. Saved
    // stage 1 with quotas starting 10, 15 gives 10 as the first value.
    return {before, total};
}

int GameLevelInfoManager::GetStageCoinReward(int level, int stage) const {
    const LevelConfigPtr record = GetLevelConfig(level);
    // Stages count from 1 here, unlike in InitMap: stage 1 reads the first reward, and so does 0.
    return record ? GetConfigValue(record->coins_rewards, std::max(0, stage - 1), 0) : 0;
}

int GameLevelInfoManager::GetCurPhotoId(int level) const {
    // Photo N of the tag's list belongs to stage N: the same entry the stage change reveals,
    // so the list is indexed whole (an entry without an id gives 0 here, as it does there).
    const V4PhotoManager* photos = V4PhotoManager::Instance();
    // LoadStage gives 0 outside normal levels, so those ask for the photo of stage 0.
    return photos ? photos->GetPhotoId(level, LoadStage(), GetCharacterTag(level)) : 0;
}

// ---- Saved stage ----------------------------------------------------------------------------------

void GameLevelInfoManager::SaveStage(int stage) {
    // Other level types must not overwrite the progress saved for the normal level.
    if (GameDataManager::GameType() != LevelType::Normal) return;
    auto& store = SettingsStore::Main();
    store.SetInt(STAGE_KEY, stage);
    store.Save();
}

int GameLevelInfoManager::LoadStage() const {
    // Other level types start at the first stage, whatever is saved.
    if (GameDataManager::GameType() != LevelType::Normal) return 0;
    return SettingsStore::Main().GetInt(STAGE_KEY, 0);
}

// Reads the saved stage without regard to the current level type, unlike LoadStage.
int GameLevelInfoManager::LoadSaveStage() const { return SettingsStore::Main().GetInt(STAGE_KEY, 0); }

// ---- Level-to-map table ---------------------------------------------------------------------------

void GameLevelInfoManager::LoadLevel2NoFromPrefs() {
    // Cleared first, so the table afterwards holds what the store has and nothing from before.
    level2No.clear();
    try {
        const auto& store = SettingsStore::Main();
        const int count = store.GetInt(Level2NoCountKey, 0);
        // The lowest int marks an absent key, which lets a pair with a gap in the store be
        // skipped. It therefore cannot serve as a real key.
        constexpr int missingKey = std::numeric_limits<int>::min();
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const int key = store.GetInt(Level2NoKey(Level2NoKeyFormat, at), missingKey);
            const int value = store.GetInt(Level2NoKey(Level2NoValueFormat, at), 0);
            if (key != missingKey) level2No[key] = value;
        }
    } catch (const std::exception& error) {
        ToolUtil::LogError("Level2No load failed: {0}", error.what());
        // A failure halfway leaves an empty table rather than part of one.
        level2No.clear();
    }
}

void GameLevelInfoManager::SaveLevel2NoToPrefs() const {
    try {
        auto& store = SettingsStore::Main();
        // The count decides how many pairs are read back. Pairs stored under higher indices by a
        // larger table are not removed, but loading stops before them.
        store.SetInt(Level2NoCountKey, static_cast<int>(level2No.size()));
        std::size_t i = 0;
        for (const auto& [key, value] : level2No) {
            // Pairs are numbered by their place in this pass, so a key's index may differ from one
            // save to the next.
            store.SetInt(Level2NoKey(Level2NoKeyFormat, i), key);
            store.SetInt(Level2NoKey(Level2NoValueFormat, i), value);
            ++i;
        }
        if (!store.Save()) ToolUtil::LogError("Level2No save failed.");
    } catch (const std::exception& error) {
        ToolUtil::LogError("Level2No save failed: {0}", error.what());
    }
}

void GameLevelInfoManager::AddOrUpdateLevel2No(int key, int value) {
    // Every change rewrites the whole table to the store. If that fails, an error is logged and
    // the new value still holds in memory.
    level2No[key] = value;
    SaveLevel2NoToPrefs();
}

int GameLevelInfoManager::GetLevel2No(int key, int defaultValue) const {
    // Looks in memory alone, so LoadLevel2NoFromPrefs has to run before saved pairs can be found.
    const auto it = level2No.find(key);
    return it != level2No.end() ? it->second : defaultValue;
}
