#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "platform/storage/OrderedMap.h"

#include <optional>
#include <string_view>
#include <vector>

// The characters mode's records: for every level with a character in the configuration's
// LoverInfo, the character photo ids the player holds (in the order they came), and a list of
// ids unlocked outright. Both are kept as text in the settings store and rewritten whole at
// every saving change. A scene-component singleton made on first use; main loop only.
class UnlockCharacterManager : public SingletonMono<UnlockCharacterManager> {
public:
    static constexpr std::string_view CLEAR_UNLOCK_KEY = "ClearUnlockCharacters";
    static constexpr std::string_view LEVEL_EXTRA_UNLOCK_KEY = "LevelExtraUnlock";
    static constexpr char SEPARATOR = ',';
    static constexpr char LEVEL_SEPARATOR = '|';
    static constexpr char DICT_SEPARATOR = ';';

    const char* TypeName() const override { return "UnlockCharacterManager"; }
    // Adopts itself as the instance when none is set, then loads the records.
    void Awake() override;

    // The first LoverInfo entry of the configuration in force whose LevelId is level.
    std::optional<LoverInfoItem> GetLoverItemByLevel(int level) const;

    bool IsInClearUnlock(int characterId) const;
    // The level has a list (possibly empty).
    bool IsInLevelExtraUnlock(int level) const;
    bool IsInAnyLevelExtraUnlock(int characterId) const;
    bool IsInAnyExtraUnlock(int characterId) const;
    bool IsUnlocked(int characterId) const;
    std::vector<int> GetClearUnlockCharacters() const;
    int GetClearUnlockCount() const;
    std::vector<int> GetLevelExtraUnlockCharacters(int level) const;
    int GetLevelExtraUnlockCount(int level) const;
    std::vector<int> GetAllLevelsWithExtraUnlock() const;
    // Distinct ids of the outright list, then of every level's list, each at its first place.
    std::vector<int> GetAllUnlockedCharacters() const;
    std::vector<int> GetAllLevelExtraUnlockCharacters() const;
    int GetAllLevelExtraUnlockTotalCount() const;

    // Creates the level's list when missing and appends the id unless the list holds it;
    // true when appended. Saves only when appended and autoSave is set.
    bool AddToLevelExtraUnlock(int level, int characterId, bool autoSave);
    bool AddToClearUnlock(int characterId, bool autoSave);
    // Append the ids not held yet, in order; save when autoSave is set, appended or not.
    void AddRangeToLevelExtraUnlock(int level, const std::vector<int>& characterIds, bool autoSave);
    void AddRangeToClearUnlock(const std::vector<int>& characterIds, bool autoSave);
    bool RemoveFromClearUnlock(int characterId, bool autoSave);
    // Drops the level when its list becomes empty.
    bool RemoveFromLevelExtraUnlock(int level, int characterId, bool autoSave);
    void ClearLevelExtraUnlock(int level, bool autoSave);
    void ClearClearUnlockList(bool autoSave);
    void ClearAllLevelExtraUnlock(bool autoSave);
    void ClearAll(bool autoSave);
    // Deletes both keys, saves, and empties both collections.
    void ResetAllData();

    // Writes both keys and saves the settings store.
    void SaveData();
    // Reads both keys.
    void LoadData();

private:
    std::vector<int> _clearUnlockCharacterIds;
    qg::OrderedMap<int, std::vector<int>> _levelExtraUnlockDict;
};
