/*
 * Draws board levels for extra-level cards so that an entry's levels do not repeat until they are
 * used up, and remembers the draws in a JSON file. GetNewLevel drives it: it takes the configured
 * levels, leaves out those that idToListMap holds for the entry, picks one at random and records
 * it through AddItemToList, which saves. The map is the working copy: the constructor fills it
 * from the file, queries about drawn levels read it alone, and a change goes into the map first
 * and then to disk through SaveData.
 */
#include "progression/ExtraLevelUnlockIdsManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/storage/Files.h"
#include "progression/ExtraLevelManager.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

using qg::Files;
using qg::Log;

namespace {

bool Holds(const std::vector<int>& list, int level) { return std::find(list.begin(), list.end(), level) != list.end(); }

} // namespace

ExtraLevelUnlockIdsManager::ExtraLevelUnlockIdsManager() { LoadData(); }

std::filesystem::path ExtraLevelUnlockIdsManager::SaveFilePath() { return Files::DataPath(std::string(SAVE_FILE_NAME)); }

void ExtraLevelUnlockIdsManager::LoadData() {
    // Emptied before the file is looked for, so a reload with no file on disk also forgets the
    // lists held in memory.
    idToListMap.clear();
    const std::filesystem::path path = SaveFilePath();
    if (!Files::Exists(path)) return;  // nothing drawn yet
    std::string why = "it cannot be read";
    if (const std::optional<std::string> text = Files::TryReadAllText(path)) {
        try {
            const SerializableData data = qg::ParseJsonOrThrow<SerializableData>(*text);
            // A later pair of the same id replaces an earlier one.
            for (const IdListPair& pair : data.dataList) idToListMap[pair.id] = pair.list;
            return;
        } catch (const std::exception& e) {
            // An exception in the copy loop could leave the map half filled; a file that fails
            // counts as having no lists, not some of them.
            idToListMap.clear();
            why = e.what();
        }
    }
    std::string error;
    const bool moved = Files::MoveAside(path, &error) && error.empty();
    const std::string name = path.filename().string();
    Log::Error("ExtraLevelUnlockIdsManager: " + name + " is not usable (" + why + "); starting without drawn levels, " +
               (moved ? "the file is kept as " + name + ".corrupt" : "and it could not be moved aside: " + error));
}

void ExtraLevelUnlockIdsManager::SaveData() {
    SerializableData data;
    for (const auto& [id, list] : idToListMap) data.dataList.push_back(IdListPair{id, list});
    // The map is written whole and stays unchanged on failure, so the next save that succeeds also
    // carries the lists this one could not write.
    if (!Files::WriteAllText(SaveFilePath(), qg::WriteJson(data, true)))
        Log::Error("ExtraLevelUnlockIdsManager: the drawn extra levels could not be written; the next draw tries again");
}

std::vector<int> ExtraLevelUnlockIdsManager::GetConfigLevels(int id) const {
    const ExtraLevelItem* entry = ExtraLevelManager::FindConfigEntry(id);
    return entry ? entry->levels : std::vector<int>{1};
}

std::vector<int> ExtraLevelUnlockIdsManager::GetList(int id) const {
    auto it = idToListMap.find(id);
    return it != idToListMap.end() ? it->second : std::vector<int>{};
}

void ExtraLevelUnlockIdsManager::AddOrUpdateList(int id, const std::vector<int>& list) {
    idToListMap[id] = list;
    SaveData();
}

void ExtraLevelUnlockIdsManager::AddItemToList(int id, int level) {
    std::vector<int>& list = idToListMap[id];
    if (Holds(list, level)) return;
    list.push_back(level);
    SaveData();
}

// Also true for an entry whose stored list is empty, a case that GetList alone cannot tell from an
// entry without a list.
bool ExtraLevelUnlockIdsManager::HasList(int id) const { return idToListMap.contains(id); }

std::vector<int> ExtraLevelUnlockIdsManager::GetAllIds() const {
    std::vector<int> ids;
    for (const auto& [id, list] : idToListMap) ids.push_back(id);
    return ids;
}

void ExtraLevelUnlockIdsManager::ResetAllData() {
    idToListMap.clear();
    if (Files::Exists(SaveFilePath())) Files::DeleteFile(SaveFilePath());
}

int ExtraLevelUnlockIdsManager::GetNewLevel(int id) {
    const std::vector<int> levels = GetConfigLevels(id);
    if (levels.empty()) {
        // Nothing to draw from: played like a card of an unknown entry.
        Log::Warn("ExtraLevelUnlockIdsManager: extra-level entry " + std::to_string(id) +
                  " has no board levels; level 1 is played and nothing is recorded");
        return 1;
    }
    // Comes after the empty check because front() needs an element; for an unknown id
    // GetConfigLevels gave {1}.
    if (!ExtraLevelManager::FindConfigEntry(id)) return levels.front();  // an unknown entry: level 1, nothing recorded

    // A level configured twice takes one place here: levels {3, 5, 5, 8} with 3 drawn give the
    // candidates {5, 8}.
    const std::vector<int> used = GetList(id);
    std::vector<int> candidates;
    for (int level : levels)
        if (!Holds(used, level) && !Holds(candidates, level)) candidates.push_back(level);
    // With levels {3, 5, 5, 8} and 3, 5 and 8 drawn, the pick is made over all four places, two of
    // them 5. The recorded list has to be emptied as well: otherwise AddItemToList would find the
    // pick already there and add nothing, and later draws would keep ending up in this branch.
    if (candidates.empty()) {
        // Every level was drawn: a new cycle over all of them (repeats weigh more in its first draw).
        AddOrUpdateList(id, {});
        candidates = levels;
    }
    const int pick = candidates[static_cast<std::size_t>(qg::Random::Range(0, static_cast<int>(candidates.size())))];
    AddItemToList(id, pick);
    return pick;
}
