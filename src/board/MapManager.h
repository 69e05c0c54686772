#pragma once
#include "platform/core/GameContext.h"
#include "app/Singleton.h"
#include "platform/storage/OrderedMap.h"

#include <random>
#include <string>
#include <string_view>
#include <utility>

// Merge bookkeeping: counts the player's merges per level (file "levelCombineData.json") and in
// total (settings store), picks the merge sound, and asks the ad service for a forced
// interstitial after every N-th merge of a level (N from the configuration's ads_config.merge).
// Main loop only.
class MapManager : public Singleton<MapManager> {
public:
    // Read by some result popups for their win or loss view. Nothing sets it: the board keeps
    // its own win flag.
    static bool& isGameWin() {
        struct Slot {
            bool value = false;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // Draws the number of the special merge sound.
    std::mt19937 _random;

    static constexpr std::string_view MapItemConflateTimesKey = "MapItemConflateTimesKey";
    static constexpr std::string_view MapItemConflateSpeTimesKey = "MapItemConflateSpeTimesKey";

    // Merges per level number, levels in the order they were first counted.
    qg::OrderedMap<int, int> combineCounts;
    // Full path of "levelCombineData.json" in the data folder.
    std::string savePath;

    // Start-up: sets savePath and loads the file.
    void LevelCombineDataManager();
    // A missing file gives no counts. One that cannot be read or parsed gives no counts too and
    // is moved aside to "levelCombineData.json.corrupt" (over an older one), so that the next
    // save does not destroy it.
    void Load();
    // Rewrites the file whole on the file thread (atomically, in order with other writes); a
    // failed write is logged, the counts in memory stay.
    void Save();

    // Counts one merged triple of the level being played (the kind is not used) and, at every
    // N-th merge of the level, requests the forced interstitial unless an ad countdown is open.
    void AddConflateTimes(int kind);
    // Adds to the count of the level being played and saves the file.
    void AddCombineCount(int increment);
    int GetCombineCount(int level) const;
    // Merges in total, over all levels and runs.
    int GetConflateTimes() const;
    // The merge interval of forced interstitials for a level; 0 (or less) means none.
    int GetMergeAdTimes(int level) const;
    // "cut{n}" at every PlaySpecialS-th merge overall in the GameId 100 variant, else
    // "mergequen". Played before the merge is counted.
    void PlayConflateSounds();

    std::pair<float, float> GetItemWAndH() const { return {15.0f, 15.2f}; }
    int GetConflateSpeTimes() const;
    void SetConflateSpeTimes();
    void ResetConflateTimes();
    void ResetAllData();

private:
    friend class Singleton<MapManager>;
    MapManager() = default;
};
