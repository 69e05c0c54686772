#pragma once
#include "app/Singleton.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/OrderedMap.h"

#include <filesystem>
#include <string_view>
#include <vector>

// One entry's drawn board levels in "IdListData.json".
struct IdListPair {
    int id = 0;
    std::vector<int> list;
};
QG_JSON_RECORD(IdListPair, id, list)

// The root of "IdListData.json": one pair per entry, in the order the entries were first drawn.
struct SerializableData {
    std::vector<IdListPair> dataList;
};
QG_JSON_RECORD(SerializableData, dataList)

// The board levels of the extra-level cards: for each configuration entry of ExtraLevel, the
// levels drawn for its cards so far. A draw picks, uniformly, one of the entry's `levels` not
// drawn yet; once all were drawn the entry's list is reset and a new cycle starts over all of
// them. An entry without levels, or an id that no entry has, plays level 1 and records nothing.
//
// The lists are kept in "IdListData.json" under the data folder, rewritten whole (atomically) at
// every change; a file that cannot be read or parsed gives no lists and is moved aside to
// "IdListData.json.corrupt" so that the next save does not destroy it. Made at the first draw
// of a run, when it reads the file. Main loop only.
class ExtraLevelUnlockIdsManager : public Singleton<ExtraLevelUnlockIdsManager> {
public:
    static constexpr std::string_view SAVE_FILE_NAME = "IdListData.json";
    static std::filesystem::path SaveFilePath();

    // Draws, records and returns the board level for a new card of the entry.
    int GetNewLevel(int id);

    // The entry's configured levels; none when the entry has none, {1} when no entry has the id.
    std::vector<int> GetConfigLevels(int id) const;
    // A copy of the levels drawn for the entry; empty when none were.
    std::vector<int> GetList(int id) const;
    // The entry's list becomes a copy of `list`; saved.
    void AddOrUpdateList(int id, const std::vector<int>& list);
    // Appends the level unless the entry's list holds it already; saved when appended.
    void AddItemToList(int id, int level);
    bool HasList(int id) const;
    std::vector<int> GetAllIds() const;
    // Forgets every list and deletes the file.
    void ResetAllData();
    void LoadData();
    void SaveData();

private:
    friend class Singleton<ExtraLevelUnlockIdsManager>;
    ExtraLevelUnlockIdsManager();

    qg::OrderedMap<int, std::vector<int>> idToListMap;
};
