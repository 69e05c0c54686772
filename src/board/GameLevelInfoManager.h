#pragma once
#include "platform/core/GameContext.h"
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "board/MapLayerData.h"
#include "platform/storage/OrderedMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Turns the level configuration into the boards of a level's three stages and keeps the stage
// reached in the current main-line level.
//
// A stage is played on one basic map drawn from pool a0, a1 or a2 (the level record's map kind
// for that stage). A map's layers list their positions in raw JSON; a board layer plays a
// multiple of 3 of them, with the ordinary kinds dealt in triples and the coffee tiles (kind
// 101) in triples too, so every tile can be merged away.
//
// Missing configuration never raises: no configuration means no level records and no maps; an
// empty pool skips its stage; short per-layer lists repeat their last entry. Main loop only.
class GameLevelInfoManager : public Singleton<GameLevelInfoManager> {
public:
    using MapPtr = std::shared_ptr<const AItem>;
    using LevelConfigPtr = std::shared_ptr<const Manul_levelItem>;

    static constexpr std::string_view STAGE_KEY = "CurrentStage";
    static constexpr int StageCount = 3;
    static constexpr int CoffeeItemType = 101;
    // Ordinary kinds a map may use at most.
    static constexpr int MaxItemTypeCount = 15;

    static constexpr std::string_view Level2NoCountKey = "Level2No_Count";
    static constexpr std::string_view Level2NoKeyFormat = "Level2No_Key_";
    static constexpr std::string_view Level2NoValueFormat = "Level2No_Value_";

    // Shared by the board, the popups and the loading pages; never saved.
    // The last board ended in a win.
    static bool& IsGameWin() {
        struct Slot {
            bool value = false;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // The stage (0..2) at which the last board was lost.
    static int& GameStage() {
        struct Slot {
            int value = 0;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    // Where the in-game loading page leads: true to the board, false to the lobby.
    static bool& IsInGame() {
        struct Slot {
            bool value = false;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // The one generator behind every random choice of the level generation. Seeded from the
    // platform at first use; tests reseed it to repeat a draw.
    static std::mt19937_64& GlobalRandom();
    static void SeedRandom(std::uint64_t seed);

    // Level L's record: entry L - 1 of manul_level (L = max(level, 1)), otherwise a copy of
    // auto_level; null without a configuration, or beyond manul_level when auto_level is empty.
    LevelConfigPtr GetLevelConfig(int level) const;
    // The character tag of the level: the characters in list order, repeating; "" without any.
    std::string GetCharacterTag(int level) const;

    // Draws and caches the level's stage maps.
    void InitLevelInfo(int level);
    // The level's stage maps (at most 3; fewer when a pool is empty), drawn on first use and
    // reused until ClearLevelMapCache.
    const std::vector<MapPtr>& GetLevelMaps(int level);
    void ClearLevelMapCache(int level);
    // The layers of one stage (clamped to the maps there are), with freshly dealt kinds;
    // empty when the level has no maps.
    std::vector<MapLayerData> InitMap(int level, int stage);
    // The layers of one basic map, with freshly dealt kinds; empty for a map without layers.
    static std::vector<MapLayerData> CreateMapLayers(const AItem* map);

    // The merge quota (triples on the board) of each stage of the level being played.
    std::vector<int> GetGameStageHeartTimes();
    // Playable positions of a basic map (0 for none).
    static int GetMapIconCount(const AItem* map);
    // (triples of the stages before the saved one, triples of all three stages).
    std::pair<int, int> GetAccConTimes();
    // The level's coin reward entry for max(0, stage - 1); 0 without a record.
    int GetStageCoinReward(int level, int stage) const;
    static int GetNewLevelStageCount() { return StageCount; }
    // The default tile box (width, height), in tile steps.
    static std::pair<float, float> GetItemWAndH() { return {14.7f, 17.9f}; }

    // The current stage's photo id of a level: entry LoadStage of the level's photo list for
    // its character tag, as V4PhotoManager::GetPhotoId reads it (0 for none).
    int GetCurPhotoId(int level) const;

    // Saved stage. SaveStage stores only while a Normal level is played; LoadStage reads it for a
    // Normal level (0 otherwise); LoadSaveStage reads it whatever the level type.
    void SaveStage(int stage);
    int LoadStage() const;
    int LoadSaveStage() const;

    // The level-to-map table, kept in the settings store.
    void LoadLevel2NoFromPrefs();
    void SaveLevel2NoToPrefs() const;
    void AddOrUpdateLevel2No(int key, int value);
    int GetLevel2No(int key, int defaultValue) const;
    const qg::OrderedMap<int, int>& Level2No() const { return level2No; }

    // ---- Helpers without instance state ----
    // Exactly 3 entries: defaultValue for an empty list, else entry min(i, count - 1).
    static std::vector<int> NormalizeStageList(const std::vector<int>& values, int defaultValue);
    // defaultValue for an empty list, else entry min(index, count - 1) (index below 0 reads 0).
    static int GetConfigValue(const std::vector<int>& values, int index, int defaultValue);
    // A uniformly drawn map of pool a2 (kind 2), a1 (kind 1) or a0 (anything else); null when
    // the pool is empty or there is no configuration.
    static MapPtr GetRandomBasicMap(int mapType);
    // A layer's positions "x_y" ordered by (sortA, sortB), the first of equal x and y kept.
    // A position whose x or y is not an integer, or lies beyond MaxPositionValue either way, is
    // a configuration error: it is left out (with a warning for the far ones).
    static std::vector<std::string> GetLayerIcons(const Level_configItem* layerConfig, int layerIndex);
    // The farthest a position may lie from 0 on either axis, in eighths of a tile step: far
    // beyond any board a screen can show, and small enough that the board's layout arithmetic
    // on such values cannot overflow.
    static constexpr int MaxPositionValue = 1 << 20;
    // GetLayerIcons cut down to a multiple of 3 (the last positions dropped).
    static std::vector<std::string> GetPlayableLayerIcons(const Level_configItem* layerConfig, int layerIndex);
    // normalCount kinds in triples, taking the first layerTypeCount kinds of typePool in turn.
    static std::vector<int> GenerateLayerItemTypes(int normalCount, int layerTypeCount, const std::vector<int>& typePool);
    // The coffee tiles a layer gets: clamped to [0, count], cut to a multiple of 3.
    static int GetAdjustedCoffeeCount(int configuredCoffeeCount, int layerIconCount);

    // Fisher-Yates from the end on the shared generator.
    template <class T>
    static void ShuffleList(std::vector<T>& list) {
        auto& random = GlobalRandom();
        for (std::size_t m = list.size(); m >= 2; --m) {
            std::uniform_int_distribution<std::size_t> draw(0, m - 1);
            const std::size_t j = draw(random);
            if (j != m - 1) {
                using std::swap;
                swap(list[j], list[m - 1]);
            }
        }
    }

private:
    friend class Singleton<GameLevelInfoManager>;
    GameLevelInfoManager() = default;

    qg::OrderedMap<int, int> level2No;
    std::map<int, std::vector<MapPtr>> _levelMapCache;
};
