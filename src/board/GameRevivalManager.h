#pragma once
#include "app/LevelType.h"
#include "app/Singleton.h"
#include "board/LevelData.h"
#include "platform/storage/JsonRecord.h"

#include <string_view>
#include <vector>

// The revival records: per level and level type, the ad revivals of the current attempt and
// whether a revival was paid with coins. Kept in the settings store under "LevelDataList" as a
// compact JSON document, loaded at start-up, deleted when a level is restarted or given up.
// Main loop only.
class GameRevivalManager : public Singleton<GameRevivalManager> {
public:
    // The stored document's root.
    struct LevelDataWrapper {
        std::vector<LevelData> dataList;
    };

    static constexpr std::string_view SAVE_KEY = "LevelDataList";

    // The records, in the order they were added; at most one per (level, levelType).
    std::vector<LevelData> levelDataList;

    // Start-up: reads the records from the store.
    void LoadData();
    // An absent, empty or unreadable stored text gives no records (unreadable: with a warning).
    std::vector<LevelData> LoadLevelDataList() const;
    void SaveData();
    // Writes the list under SAVE_KEY and saves the store; a failure is logged.
    void SaveLevelDataList(const std::vector<LevelData>& list);

    // The pair's record; a missing one is made with zero counts and appended, but not saved.
    // The reference stays valid until the list next changes.
    LevelData& GetLevelData(int level, LevelType levelType);
    void AddOrUpdateLevelData(int level, LevelType levelType, int adCount, bool usedCoin);
    void IncrementAdCount(int level, LevelType levelType);
    void UpdateCoinUsage(int level, LevelType levelType, bool usedCoin);
    // Forgets the pair's record; saves only when one was removed.
    void DeleteLevelData(int level, LevelType levelType);

    bool GetFinishRevival(int level, LevelType levelType);
    std::vector<LevelData> GetLevelDataByLevel(int level) const;
    std::vector<LevelData> GetLevelDataByType(LevelType levelType) const;
    std::vector<LevelData> GetAllLevelData() const { return levelDataList; }
    void ClearAllData();

private:
    friend class Singleton<GameRevivalManager>;
    GameRevivalManager() = default;
};
QG_JSON_RECORD(GameRevivalManager::LevelDataWrapper, dataList)
