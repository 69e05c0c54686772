/*
 * Answers every query from two collections in memory, a flat list of ids and an ordered map from
 * level to ids, which LoadData fills from the settings store at Awake. The adding, removing and
 * clearing methods change memory first and then call SaveData, which rewrites both texts, if
 * autoSave is set. After a change made with autoSave off, memory and store differ until some later
 * call saves. ResetAllData works on the store directly and takes no such flag.
 */
#include "progression/UnlockCharacterManager.h"

#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "platform/storage/SettingsStore.h"
#include "progression/IdListText.h"

#include <algorithm>
#include <string>

using qg::SettingsStore;

namespace {

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Each id is checked against the growing output, so repeats within ids are dropped too: {1} with
// {2, 1, 2} becomes {1, 2}.
void AppendDistinct(std::vector<int>& out, const std::vector<int>& ids) {
    for (int id : ids)
        if (!Contains(out, id)) out.push_back(id);
}

} // namespace

void UnlockCharacterManager::Awake() {
    SingletonMono<UnlockCharacterManager>::Awake();
    // This must run before any saving change: SaveData writes both keys from memory, so a change
    // saved earlier would replace the stored records.
    LoadData();
}

std::optional<LoverInfoItem> UnlockCharacterManager::GetLoverItemByLevel(int level) const {
    const auto& config = GameConst::gameConfig();
    if (!config) return std::nullopt;
    for (const LoverInfoItem& item : config->LoverInfo)
        if (item.LevelId == level) return item;
    return std::nullopt;
}

bool UnlockCharacterManager::IsInClearUnlock(int characterId) const {
    return Contains(_clearUnlockCharacterIds, characterId);
}

// An empty list comes from AddRangeToLevelExtraUnlock without ids or from a stored entry with no
// readable id. The answer is then true although GetLevelExtraUnlockCount gives 0.
bool UnlockCharacterManager::IsInLevelExtraUnlock(int level) const { return _levelExtraUnlockDict.contains(level); }

bool UnlockCharacterManager::IsInAnyLevelExtraUnlock(int characterId) const {
    return std::any_of(_levelExtraUnlockDict.begin(), _levelExtraUnlockDict.end(),
                       [&](const auto& entry) { return Contains(entry.second, characterId); });
}

bool UnlockCharacterManager::IsInAnyExtraUnlock(int characterId) const { return IsInAnyLevelExtraUnlock(characterId); }

bool UnlockCharacterManager::IsUnlocked(int characterId) const {
    return IsInClearUnlock(characterId) || IsInAnyLevelExtraUnlock(characterId);
}

std::vector<int> UnlockCharacterManager::GetClearUnlockCharacters() const { return _clearUnlockCharacterIds; }

int UnlockCharacterManager::GetClearUnlockCount() const { return static_cast<int>(_clearUnlockCharacterIds.size()); }

std::vector<int> UnlockCharacterManager::GetLevelExtraUnlockCharacters(int level) const {
    // Looked up with find, because operator[] would create the level and make IsInLevelExtraUnlock
    // true for it.
    auto it = _levelExtraUnlockDict.find(level);
    return it == _levelExtraUnlockDict.end() ? std::vector<int>{} : it->second;
}

int UnlockCharacterManager::GetLevelExtraUnlockCount(int level) const {
    auto it = _levelExtraUnlockDict.find(level);
    return it == _levelExtraUnlockDict.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<int> UnlockCharacterManager::GetAllLevelsWithExtraUnlock() const {
    std::vector<int> levels;
    levels.reserve(_levelExtraUnlockDict.size());
    for (const auto& [level, ids] : _levelExtraUnlockDict) levels.push_back(level);
    return levels;
}

std::vector<int> UnlockCharacterManager::GetAllUnlockedCharacters() const {
    std::vector<int> all;
    AppendDistinct(all, _clearUnlockCharacterIds);
    for (const auto& [level, ids] : _levelExtraUnlockDict) AppendDistinct(all, ids);
    return all;
}

std::vector<int> UnlockCharacterManager::GetAllLevelExtraUnlockCharacters() const {
    std::vector<int> all;
    for (const auto& [level, ids] : _levelExtraUnlockDict) AppendDistinct(all, ids);
    return all;
}

// Counts an id once for each level holding it: with 1:{5, 6} and 2:{5} the total is 3, while
// GetAllLevelExtraUnlockCharacters returns two ids.
int UnlockCharacterManager::GetAllLevelExtraUnlockTotalCount() const {
    std::size_t total = 0;
    for (const auto& [level, ids] : _levelExtraUnlockDict) total += ids.size();
    return static_cast<int>(total);
}

bool UnlockCharacterManager::AddToLevelExtraUnlock(int level, int characterId, bool autoSave) {
    // A list created here never stays empty, since a new list cannot hold the id and the append
    // follows.
    std::vector<int>& ids = _levelExtraUnlockDict[level];
    if (Contains(ids, characterId)) return false;
    ids.push_back(characterId);
    if (autoSave) SaveData();
    return true;
}

bool UnlockCharacterManager::AddToClearUnlock(int characterId, bool autoSave) {
    if (Contains(_clearUnlockCharacterIds, characterId)) return false;
    _clearUnlockCharacterIds.push_back(characterId);
    if (autoSave) SaveData();
    return true;
}

void UnlockCharacterManager::AddRangeToLevelExtraUnlock(int level, const std::vector<int>& characterIds,
                                                        bool autoSave) {
    // The level is created even when characterIds is empty. Such an empty list lives in memory
    // only, as SaveData skips it.
    AppendDistinct(_levelExtraUnlockDict[level], characterIds);
    if (autoSave) SaveData();
}

void UnlockCharacterManager::AddRangeToClearUnlock(const std::vector<int>& characterIds, bool autoSave) {
    AppendDistinct(_clearUnlockCharacterIds, characterIds);
    if (autoSave) SaveData();
}

bool UnlockCharacterManager::RemoveFromClearUnlock(int characterId, bool autoSave) {
    auto it = std::find(_clearUnlockCharacterIds.begin(), _clearUnlockCharacterIds.end(), characterId);
    if (it == _clearUnlockCharacterIds.end()) return false;
    _clearUnlockCharacterIds.erase(it);
    if (autoSave) SaveData();
    return true;
}

bool UnlockCharacterManager::RemoveFromLevelExtraUnlock(int level, int characterId, bool autoSave) {
    auto entry = _levelExtraUnlockDict.find(level);
    if (entry == _levelExtraUnlockDict.end()) return false;
    std::vector<int>& ids = entry->second;
    auto it = std::find(ids.begin(), ids.end(), characterId);
    // Noted before the erase below, which destroys the list that ids and it point into.
    const bool removed = it != ids.end();
    if (removed) ids.erase(it);
    // A list that was empty already is dropped here as well. That needs no save, because empty
    // lists are not written.
    if (ids.empty()) _levelExtraUnlockDict.erase(level);
    if (removed && autoSave) SaveData();
    return removed;
}

void UnlockCharacterManager::ClearLevelExtraUnlock(int level, bool autoSave) {
    // Saves only when the level had a list, whereas the three clears below save on autoSave even
    // if there was nothing to clear.
    const bool held = _levelExtraUnlockDict.erase(level) > 0;
    if (held && autoSave) SaveData();
}

void UnlockCharacterManager::ClearClearUnlockList(bool autoSave) {
    _clearUnlockCharacterIds.clear();
    if (autoSave) SaveData();
}

void UnlockCharacterManager::ClearAllLevelExtraUnlock(bool autoSave) {
    _levelExtraUnlockDict.clear();
    if (autoSave) SaveData();
}

void UnlockCharacterManager::ClearAll(bool autoSave) {
    _clearUnlockCharacterIds.clear();
    _levelExtraUnlockDict.clear();
    if (autoSave) SaveData();
}

// Removes the keys, where ClearAll with autoSave leaves them in the store with empty texts.
void UnlockCharacterManager::ResetAllData() {
    SettingsStore& store = SettingsStore::Main();
    store.DeleteKey(CLEAR_UNLOCK_KEY);
    store.DeleteKey(LEVEL_EXTRA_UNLOCK_KEY);
    store.Save();
    _clearUnlockCharacterIds.clear();
    _levelExtraUnlockDict.clear();
    ToolUtil::Log("UnlockCharacterManager: all character unlock records were reset");
}

// Level 3 with ids 10 and 11 and level 5 with id 12 are written as "3|10,11;5|12". The three
// separators must differ from each other, and changing one makes texts already stored unreadable.
void UnlockCharacterManager::SaveData() {
    std::string levels;
    for (const auto& [level, ids] : _levelExtraUnlockDict) {
        if (ids.empty()) continue;
        // Tests the text rather than the position, so a skipped empty list at the front leaves no
        // stray separator.
        if (!levels.empty()) levels += DICT_SEPARATOR;
        levels += std::to_string(level);
        levels += LEVEL_SEPARATOR;
        levels += IdListText::Join(ids, SEPARATOR);
    }
    SettingsStore& store = SettingsStore::Main();
    store.SetString(CLEAR_UNLOCK_KEY, IdListText::Join(_clearUnlockCharacterIds, SEPARATOR));
    store.SetString(LEVEL_EXTRA_UNLOCK_KEY, levels);
    store.Save();
}

void UnlockCharacterManager::LoadData() {
    const SettingsStore& store = SettingsStore::Main();
    const std::string clear = store.GetString(CLEAR_UNLOCK_KEY);
    // An empty or missing text leaves the list in memory as it is, while the level map is always
    // cleared before reading.
    if (!clear.empty()) _clearUnlockCharacterIds = IdListText::ParseList(clear, SEPARATOR);

    _levelExtraUnlockDict.clear();
    // Held in a local because the parts and pieces below are string views, which need their text
    // alive through the loop.
    const std::string levels = store.GetString(LEVEL_EXTRA_UNLOCK_KEY);
    if (levels.empty()) return;
    for (std::string_view part : IdListText::Split(levels, DICT_SEPARATOR)) {
        if (part.empty()) continue;
        const std::vector<std::string_view> pieces = IdListText::Split(part, LEVEL_SEPARATOR);
        // An entry must be one level and one id list; "3" or "3|10|11" is skipped whole, and the
        // other entries still load.
        if (pieces.size() != 2) continue;
        const std::optional<int> level = IdListText::ParseInt(pieces[0]);
        if (!level) continue;
        // A later entry for the same level replaces an earlier one; one without a parsable id
        // still creates the level.
        _levelExtraUnlockDict.insert_or_assign(*level, IdListText::ParseList(pieces[1], SEPARATOR));
    }
}
