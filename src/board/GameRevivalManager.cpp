/*
 * Holds the revival records in one list in memory and mirrors it to the settings store as JSON.
 * LoadData replaces the whole list, so it belongs before the first lookup or update. The updating
 * methods fetch their record through GetLevelData, change it and then write the entire list back.
 */
#include "board/GameRevivalManager.h"

#include "platform/core/Log.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <exception>
#include <string>

using qg::Log;
using qg::SettingsStore;

void GameRevivalManager::LoadData() { levelDataList = LoadLevelDataList(); }

std::vector<LevelData> GameRevivalManager::LoadLevelDataList() const {
    SettingsStore& store = SettingsStore::Main();
    if (!store.HasKey(SAVE_KEY)) return {};
    const std::string text = store.GetString(SAVE_KEY, "");
    if (text.empty()) return {};
    try {
        return qg::ParseJsonOrThrow<LevelDataWrapper>(text).dataList;
    } catch (const std::exception& e) {
        // The caller gets an empty list, while the stored text stays as it is until the next save
        // replaces it.
        Log::Warn(std::string("加载关卡数据时出错: ") + e.what());
        return {};
    }
}

void GameRevivalManager::SaveData() { SaveLevelDataList(levelDataList); }

// Failures end in the log and don't reach the callers, which carry on with the list in memory.
void GameRevivalManager::SaveLevelDataList(const std::vector<LevelData>& list) {
    try {
        SettingsStore& store = SettingsStore::Main();
        store.SetString(SAVE_KEY, qg::WriteJson(LevelDataWrapper{list}));
        if (!store.Save()) Log::Error("保存关卡数据时出错: the settings store could not be written");
    } catch (const std::exception& e) {
        Log::Error(std::string("保存关卡数据时出错: ") + e.what());
    }
}

LevelData& GameRevivalManager::GetLevelData(int level, LevelType levelType) {
    for (LevelData& data : levelDataList)
        if (data.level == level && data.levelType == levelType) return data;
    // Appending can move the vector's storage, so a lookup that misses may invalidate references
    // from earlier calls.
    return levelDataList.emplace_back(level, levelType, 0, false);
}

void GameRevivalManager::AddOrUpdateLevelData(int level, LevelType levelType, int adCount, bool usedCoin) {
    LevelData& data = GetLevelData(level, levelType);
    data.adCount = adCount;
    data.usedCoin = usedCoin;
    SaveData();
}

void GameRevivalManager::IncrementAdCount(int level, LevelType levelType) {
    // A pair without a record starts from 0, so its first ad stores 1.
    GetLevelData(level, levelType).adCount += 1;
    SaveData();
}

void GameRevivalManager::UpdateCoinUsage(int level, LevelType levelType, bool usedCoin) {
    GetLevelData(level, levelType).usedCoin = usedCoin;
    SaveData();
}

void GameRevivalManager::DeleteLevelData(int level, LevelType levelType) {
    const auto removed = std::erase_if(levelDataList, [&](const LevelData& data) {
        return data.level == level && data.levelType == levelType;
    });
    if (removed > 0) SaveData();
}

// Looks at usedCoin alone: a level with adCount 3 and no coin payment gives false. The lookup may
// append a record, hence no const.
bool GameRevivalManager::GetFinishRevival(int level, LevelType levelType) {
    return GetLevelData(level, levelType).usedCoin;
}

std::vector<LevelData> GameRevivalManager::GetLevelDataByLevel(int level) const {
    std::vector<LevelData> result;
    for (const LevelData& data : levelDataList)
        if (data.level == level) result.push_back(data);
    return result;
}

std::vector<LevelData> GameRevivalManager::GetLevelDataByType(LevelType levelType) const {
    std::vector<LevelData> result;
    for (const LevelData& data : levelDataList)
        if (data.levelType == levelType) result.push_back(data);
    return result;
}

void GameRevivalManager::ClearAllData() {
    levelDataList.clear();
    SettingsStore& store = SettingsStore::Main();
    // Removing the key makes the next load return early with no records.
    store.DeleteKey(SAVE_KEY);
    store.Save();
}
