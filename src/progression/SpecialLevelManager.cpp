/*
 * Runs one special level at a time and remembers it, its photo and the list of recorded levels in
 * the settings store. GetGameLevel resumes the started level or draws a new one, publishes it in
 * specialLevel() and stores it through SetCurrentStartedLevel. SaveListToPrefs ends that state: it
 * clears the started level and the photo, then appends the given level to the list that
 * CurLevelNoFinishedSpecial searches. In memory, -1 stands for no started level and an empty
 * optional for no photo; the two getters then look in the store.
 */
#include "progression/SpecialLevelManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "progression/IdListText.h"

#include <algorithm>
#include <chrono>

using qg::Json;
using qg::SettingsStore;

namespace {

constexpr std::string_view kStartedLevelKey = "CurrentStartedLevel";
constexpr std::string_view kPhotoKey = "CurrentSelectedPhotoItem";

} // namespace

// Seeded from the clock, so the sequence of draws differs from run to run.
SpecialLevelManager::SpecialLevelManager()
    : _random(static_cast<std::mt19937::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count())) {}

// Looks at the field alone, as GetGameLevel does: a level stored by an earlier run counts only
// after GetCurrentStartedLevel or LoadCurrentStartedLevelFromPrefs has read it in.
bool SpecialLevelManager::IsNewGame() const { return _currentStartedLevel == -1; }

void SpecialLevelManager::GetGameLevel() {
    // A started level is played again rather than redrawn, until it is cleared.
    if (_currentStartedLevel != -1) {
        specialLevel() = _currentStartedLevel;
        return;
    }
    const auto& config = GameConst::gameConfig();
    if (!config || config->SpecialLevelInfo.GameLevels.empty()) {
        // Nothing to draw from: the board plays the main-line level and no special level starts.
        specialLevel() = GameDataManager::Instance().GetSaveGameLevel();
        qg::Log::Warn("SpecialLevelManager: no special levels configured; none drawn, the main-line level " +
                      std::to_string(specialLevel()) + " is played");
        return;
    }
    const std::vector<int>& levels = config->SpecialLevelInfo.GameLevels;
    // The distribution includes both ends, so four levels need 0 to 3. The list must not be empty
    // here, as 0 - 1 would wrap around to a huge index; the check above rules that out.
    std::uniform_int_distribution<std::size_t> pick(0, levels.size() - 1);
    const int level = levels[pick(_random)];
    specialLevel() = level;
    // Stored at once, so the drawn level can be resumed after a restart.
    SetCurrentStartedLevel(level);
}

// Passing no photo removes the stored one, since the save below deletes the key for an empty
// optional.
void SpecialLevelManager::SetCurrentSelectedPhotoItem(std::optional<Json> photoItem) {
    _currentSelectedPhotoItem = std::move(photoItem);
    SaveCurrentSelectedPhotoItemToPrefs();
}

// Builds the record whose "type" and "imageInfoDetail" GetCurrentSelectedPhotoItemString reads
// back; the key names have to match there.
void SpecialLevelManager::SetCurrentSelectedPhotoItem(const std::string& type, const Json& imageInfoDetail) {
    Json photo = Json::object();
    photo["type"] = type;
    photo["imageInfoDetail"] = imageInfoDetail;
    SetCurrentSelectedPhotoItem(std::optional<Json>(std::move(photo)));
}

void SpecialLevelManager::SaveListToPrefs(int newLevel) {
    ClearCurrentStartedLevel();
    ClearCurrentSelectedPhotoItem();
    // The list is parsed and written anew, so parts that are no integers drop out: stored parts 1,
    // x and 4 with 7 added become 1, 4 and 7. A level already in the list is appended again.
    std::vector<int> levels = LoadListFromPrefs();
    levels.push_back(newLevel);
    SettingsStore& store = SettingsStore::Main();
    store.SetString(LIST_KEY, IdListText::Join(levels, SEPARATOR));
    store.Save();
}

void SpecialLevelManager::SetCurrentStartedLevel(int level) {
    _currentStartedLevel = level;
    SaveCurrentStartedLevelToPrefs();
    ToolUtil::Log("SpecialLevelManager: special level started: ", level);
}

void SpecialLevelManager::SaveCurrentStartedLevelToPrefs() {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(kStartedLevelKey, _currentStartedLevel);
    store.Save();
}

void SpecialLevelManager::LoadCurrentStartedLevelFromPrefs() {
    _currentStartedLevel = SettingsStore::Main().GetInt(kStartedLevelKey, -1);
}

int SpecialLevelManager::GetCurrentStartedLevel() {
    // Since -1 means both not loaded and none started, the store is asked again on each call until
    // a level is found.
    if (_currentStartedLevel == -1) LoadCurrentStartedLevelFromPrefs();
    return _currentStartedLevel;
}

void SpecialLevelManager::ClearCurrentStartedLevel() {
    // Field and key go together: with the key left in place, GetCurrentStartedLevel would bring
    // the old level back.
    _currentStartedLevel = -1;
    SettingsStore& store = SettingsStore::Main();
    store.DeleteKey(kStartedLevelKey);
    store.Save();
}

void SpecialLevelManager::SaveCurrentSelectedPhotoItemToPrefs() {
    SettingsStore& store = SettingsStore::Main();
    if (_currentSelectedPhotoItem) {
        store.SetString(kPhotoKey, _currentSelectedPhotoItem->dump());
    } else {
        store.DeleteKey(kPhotoKey);
    }
    store.Save();
}

void SpecialLevelManager::LoadCurrentSelectedPhotoItemFromPrefs() {
    const SettingsStore& store = SettingsStore::Main();
    if (!store.HasKey(kPhotoKey)) return;
    Json photo = qg::ParseJsonText(store.GetString(kPhotoKey));
    // Readers look up members by name, so only a JSON object is taken over; otherwise the field
    // stays as it was.
    if (!photo.is_object()) {
        qg::Log::Warn("SpecialLevelManager: the stored special-level photo is not a photo record; ignored");
        return;
    }
    _currentSelectedPhotoItem = std::move(photo);
}

std::optional<Json> SpecialLevelManager::GetCurrentSelectedPhotoItem() {
    if (!_currentSelectedPhotoItem) LoadCurrentSelectedPhotoItemFromPrefs();
    return _currentSelectedPhotoItem;
}

bool SpecialLevelManager::HasCurrentSelectedPhotoItem() { return GetCurrentSelectedPhotoItem().has_value(); }

// Type "a", image id 12 and suffix "s" give "a_12_s". A missing or wrongly typed field falls back
// to an empty tag or to 0, giving "_0_s", while no photo at all gives an empty string.
std::string SpecialLevelManager::GetCurrentSelectedPhotoItemString(const std::string& suffix) {
    const std::optional<Json> photo = GetCurrentSelectedPhotoItem();
    if (!photo) return "";
    std::string tag;
    if (auto it = photo->find("type"); it != photo->end() && it->is_string()) tag = it->get<std::string>();
    long long id = 0;
    // Each level of nesting is checked for presence and type before going deeper, so an incomplete
    // record leaves id at 0 instead of throwing.
    if (auto detail = photo->find("imageInfoDetail"); detail != photo->end() && detail->is_object()) {
        if (auto info = detail->find("imageInfo"); info != detail->end() && info->is_object()) {
            if (auto number = info->find("id"); number != info->end() && number->is_number_integer()) {
                id = number->get<long long>();
            }
        }
    }
    return tag + "_" + std::to_string(id) + "_" + suffix;
}

void SpecialLevelManager::ClearCurrentSelectedPhotoItem() {
    // The key is deleted too, because the getter reloads the photo from the store whenever the
    // field is empty.
    _currentSelectedPhotoItem.reset();
    SettingsStore& store = SettingsStore::Main();
    store.DeleteKey(kPhotoKey);
    store.Save();
}

void SpecialLevelManager::CleanSpecialLevelInfo() {
    ClearCurrentStartedLevel();
    ClearCurrentSelectedPhotoItem();
}

std::vector<int> SpecialLevelManager::LoadListFromPrefs() {
    return IdListText::ParseList(SettingsStore::Main().GetString(LIST_KEY), SEPARATOR);
}

void SpecialLevelManager::ClearListFromPrefs() {
    SettingsStore& store = SettingsStore::Main();
    store.DeleteKey(LIST_KEY);
    store.Save();
}

// True when the level reported by GameDataManager, not the one drawn here, is in the stored list;
// an empty list gives false without asking for the level.
bool SpecialLevelManager::CurLevelNoFinishedSpecial() const {
    const std::vector<int> levels = LoadListFromPrefs();
    if (levels.empty()) return false;
    const int level = GameDataManager::Instance().GetGameLevel();
    return std::find(levels.begin(), levels.end(), level) != levels.end();
}
