/*
 * Holds the photo lists and the wallpaper id in memory and mirrors them to one JSON file. Instance
 * finds or creates the component, and Initialize must set the file path before loading, since both
 * loading and saving use it. Additions, removals and wallpaper changes alter the record in memory
 * and then save it whole, while list queries return copies. A file that cannot be used raises a
 * flag that holds back writes until the file has been moved out of the way.
 */
#include "content/GamePhotoManager.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;
using qg::Files;
using qg::Log;

namespace {

constexpr std::string_view kLogPrefix = "[GamePhotoManager] ";

auto FindId(const std::vector<GamePhotoItem>& list, int id) {
    return std::find_if(list.begin(), list.end(), [id](const GamePhotoItem& item) { return item.id == id; });
}

// Without a level, every level of the game type matches. Stored order is kept, and
// GetLevelPhotoByGameTypeLevelAndStage relies on it to number the stages.
std::vector<GamePhotoItem> Matching(const std::vector<GamePhotoItem>& list, LevelType gameType,
                                    std::optional<int> level) {
    std::vector<GamePhotoItem> out;
    for (const GamePhotoItem& item : list)
        if (item.gameType == gameType && (!level || item.level == *level)) out.push_back(item);
    return out;
}

// Keeps the first entry of every id: a list stored by an older build or edited by hand may
// repeat one, and a removal takes only the first.
void DropRepeatedIds(std::vector<GamePhotoItem>& list) {
    // Ids 5, 7, 5 become 5, 7: inserting the second 5 reports false, so that entry is erased. The
    // set is captured by reference so that copies of the predicate share it.
    std::unordered_set<int> seen;
    std::erase_if(list, [&seen](const GamePhotoItem& item) { return !seen.insert(item.id).second; });
}

// The collection stored in `text`, or nothing (with the reason) when it is not a JSON object
// whose members fit the record.
std::optional<GamePhotoData> ParseCollection(const std::string& text, std::string& why) {
    qg::Json tree = qg::ParseJsonText(text, &why);
    if (tree.is_discarded()) return std::nullopt;
    if (!tree.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    try {
        return qg::FromJson<GamePhotoData>(tree);
    } catch (const qg::JsonBindError& e) {
        why = e.what();
        return std::nullopt;
    }
}

} // namespace

// ---- Instance and creation ----------------------------------------------------------------------

GamePhotoManager* GamePhotoManager::Instance() {
    if (GamePhotoManager* current = _instance().Get()) return current;

    // The scene may already contain a manager that is not registered as the instance; using it
    // avoids making a second one. Objects marked for destruction are passed over, since they are
    // still listed but about to go.
    for (const auto& root : qg::Scene::Current().roots()) {
        for (GamePhotoManager* found : root->GetComponentsInChildren<GamePhotoManager>()) {
            if (found->gameObject()->destroyRequested()) continue;
            _instance().Reset(found);
            // Loading twice would replace the collection in memory, including changes whose save
            // failed, hence the check of initialized_.
            if (!found->initialized_) found->Initialize();
            return found;
        }
    }

    qg::GameObject* object = qg::GameObject::Create("GamePhotoManager");
    GamePhotoManager* component = object->AddComponent<GamePhotoManager>();  // Awake runs here
    _instance().Reset(component);
    object->DontDestroyOnLoad();
    if (!component->initialized_) component->Initialize();
    return component;
}

void GamePhotoManager::Awake() {
    if (GamePhotoManager* current = _instance().Get(); current && current != this) {
        // The surplus manager leaves before Initialize, so Awake neither reads nor writes the file
        // for it. The whole object goes, not just this component.
        qg::GameObject::Destroy(gameObject());
        return;
    }
    _instance().Reset(this);
    gameObject()->DontDestroyOnLoad();
    Initialize();
}

void GamePhotoManager::Initialize() {
    _dataPath = Files::DataPath(fs::path(std::string(DATA_FILE_NAME)));
    initialized_ = true;
    LoadData();
}

// ---- Loading and saving ---------------------------------------------------------------------------

void GamePhotoManager::LoadData() {
    unusableFileInPlace_ = false;
    if (!Files::Exists(_dataPath)) {
        _photoData = GamePhotoData{};
        SaveData();
        return;
    }

    // This reason stands when the read itself fails; if the text is read but rejected,
    // ParseCollection supplies its own.
    std::string why = "it cannot be read";
    if (std::optional<std::string> text = Files::TryReadAllText(_dataPath)) {
        if (std::optional<GamePhotoData> data = ParseCollection(*text, why)) {
            _photoData = std::move(*data);
            // Repeats are removed in memory only; the shortened lists reach the file with the next
            // save.
            DropRepeatedIds(_photoData.myPhotos);
            DropRepeatedIds(_photoData.likePhotos);
            DropRepeatedIds(_photoData.levelPhotos);
            return;
        }
    }

    // Nothing is written now; the next change writes a fresh file, after the unusable one has
    // been moved out of its way.
    _photoData = GamePhotoData{};
    // Must come before MoveUnusableFileAside, which can only clear the flag: were it still false,
    // a failed move would count as success and the next save would write over the file.
    unusableFileInPlace_ = true;
    std::string message = std::string(kLogPrefix) + "loading the photo collection failed: " +
                          _dataPath.filename().string() + " is not usable (" + why + "); starting with an empty collection";
    if (MoveUnusableFileAside()) {
        message += ", the file is kept as " + _dataPath.filename().string() + ".corrupt";
    } else {
        message += "; the file could not be moved aside, so it is left as it is and nothing is saved over it";
    }
    Log::Error(message);
}

bool GamePhotoManager::MoveUnusableFileAside() {
    if (Files::MoveAside(_dataPath)) unusableFileInPlace_ = false;
    return !unusableFileInPlace_;
}

void GamePhotoManager::SaveData() {
    if (_dataPath.empty()) {
        Log::Error(std::string(kLogPrefix) + "saving the photo collection failed: no data path (not initialised)");
        return;
    }
    // Tried again at each save while the flag is set. Since the whole record is written every
    // time, the first save that succeeds also carries the changes held back before it.
    if (unusableFileInPlace_ && !MoveUnusableFileAside()) {
        Log::Error(std::string(kLogPrefix) + "saving the photo collection failed: the unusable " +
                   _dataPath.filename().string() + " could not be moved aside; the change is kept in memory");
        return;
    }
    if (!Files::WriteAllText(_dataPath, qg::WriteJson(_photoData, /*indented=*/true))) {
        Log::Error(std::string(kLogPrefix) + "saving the photo collection failed; the change is kept in memory " +
                   "and written with the next one");
    }
}

// ---- List helpers -----------------------------------------------------------------------------

bool GamePhotoManager::AddTo(std::vector<GamePhotoItem>& list, const GamePhotoItem& item) {
    // Only the id is compared, so an entry with a known id but another level or game type is
    // dropped and the stored one stays. The list must be one of _photoData's own, because SaveData
    // writes that record and not the list passed in.
    if (IsPhotoInList(list, item.id)) return false;
    list.push_back(item);
    SaveData();
    return true;
}

bool GamePhotoManager::RemoveFrom(std::vector<GamePhotoItem>& list, int id) {
    auto it = FindId(list, id);
    if (it == list.end()) return false;
    list.erase(it);
    SaveData();
    return true;
}

void GamePhotoManager::Clear(std::vector<GamePhotoItem>& list) {
    // Writes the file even if the list was empty already, unlike AddTo and RemoveFrom, which save
    // only on a change.
    list.clear();
    SaveData();
}

bool GamePhotoManager::IsPhotoInList(const std::vector<GamePhotoItem>& list, int id) {
    return FindId(list, id) != list.end();
}

// ---- Wallpaper ----------------------------------------------------------------------------------

int GamePhotoManager::GetUserBg() const { return _photoData.userBg; }

void GamePhotoManager::SetUserBg(int id) {
    _photoData.userBg = id;
    SaveData();
    // Sent after the value is set, so a listener asking GetUserBg gets the new id. It goes out
    // even if the save failed, as SaveData reports no result.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS);
}

void GamePhotoManager::RemoveUserBg() {
    _photoData.userBg = 0;
    SaveData();
}

// ---- Collected photos ---------------------------------------------------------------------------

void GamePhotoManager::AddToMyPhotos(const GamePhotoItem& item) {
    AddTo(_photoData.myPhotos, item);
    // A Normal photo new to both lists writes the file twice, once per list.
    if (item.gameType == LevelType::Normal) AddToLevelPhotos(item);
}

void GamePhotoManager::RemoveFromMyPhotos(int id) { RemoveFrom(_photoData.myPhotos, id); }

void GamePhotoManager::ClearAllMyPhotos() { Clear(_photoData.myPhotos); }

std::vector<GamePhotoItem> GamePhotoManager::GetAllMyPhotos() const { return _photoData.myPhotos; }

std::vector<GamePhotoItem> GamePhotoManager::GetMyPhotosByGameTypeAndLevel(LevelType gameType, int level) const {
    return Matching(_photoData.myPhotos, gameType, level);
}

// ---- Liked photos -----------------------------------------------------------------------------

void GamePhotoManager::AddToLikePhotos(const GamePhotoItem& item) { AddTo(_photoData.likePhotos, item); }

void GamePhotoManager::RemoveFromLikePhotos(int id) { RemoveFrom(_photoData.likePhotos, id); }

void GamePhotoManager::ClearAllLikePhotos() { Clear(_photoData.likePhotos); }

bool GamePhotoManager::IsPhotoLiked(int id) const { return IsPhotoInList(_photoData.likePhotos, id); }

std::vector<GamePhotoItem> GamePhotoManager::GetAllLikePhotos() const { return _photoData.likePhotos; }

std::vector<GamePhotoItem> GamePhotoManager::GetLikePhotosByGameTypeAndLevel(LevelType gameType, int level) const {
    return Matching(_photoData.likePhotos, gameType, level);
}

// ---- Level photos -----------------------------------------------------------------------------

void GamePhotoManager::AddToLevelPhotos(const GamePhotoItem& item) { AddTo(_photoData.levelPhotos, item); }

void GamePhotoManager::RemoveFromLevelPhotos(int id) { RemoveFrom(_photoData.levelPhotos, id); }

void GamePhotoManager::ClearAllLevelPhotos() { Clear(_photoData.levelPhotos); }

std::vector<GamePhotoItem> GamePhotoManager::GetAllLevelPhotos() const { return _photoData.levelPhotos; }

std::vector<GamePhotoItem> GamePhotoManager::GetLevelPhotosByGameType(LevelType gameType) const {
    return Matching(_photoData.levelPhotos, gameType, std::nullopt);
}

std::vector<GamePhotoItem> GamePhotoManager::GetLevelPhotosByGameTypeAndLevel(LevelType gameType, int level) const {
    return Matching(_photoData.levelPhotos, gameType, level);
}

std::optional<GamePhotoItem> GamePhotoManager::GetLevelPhotoByGameTypeLevelAndStage(LevelType gameType, int level,
                                                                                    int stage) const {
    if (stage < 0) return std::nullopt;
    // With matching ids 31, 32 and 35, stage 2 gives 35 and stage 3 gives none. Stages count
    // within the filtered list, so removing an earlier match shifts the later ones down by one.
    std::vector<GamePhotoItem> matching = GetLevelPhotosByGameTypeAndLevel(gameType, level);
    if (static_cast<std::size_t>(stage) >= matching.size()) return std::nullopt;
    return matching[static_cast<std::size_t>(stage)];
}

// ---- Across the lists ---------------------------------------------------------------------------

GamePhotoManager::PhotoStatus GamePhotoManager::FindPhotoStatus(int id) const {
    return PhotoStatus{IsPhotoInList(_photoData.myPhotos, id), IsPhotoInList(_photoData.likePhotos, id),
                       IsPhotoInList(_photoData.levelPhotos, id), _photoData.userBg == id};
}

void GamePhotoManager::DeletePhotoFromAllLists(int id) {
    bool changed = false;
    // Erases directly instead of through RemoveFrom, which would write the file once per list;
    // here one save at the end covers everything. Taking the first match is enough because a list
    // holds an id at most once.
    for (std::vector<GamePhotoItem>* list : {&_photoData.myPhotos, &_photoData.likePhotos, &_photoData.levelPhotos}) {
        if (auto it = FindId(*list, id); it != list->end()) {
            list->erase(it);
            changed = true;
        }
    }
    if (_photoData.userBg == id) {
        _photoData.userBg = 0;
        changed = true;
    }
    if (changed) SaveData();
}

std::vector<GamePhotoItem> GamePhotoManager::GetAllPhotosByGameTypeAndLevel(LevelType gameType, int level) const {
    std::vector<GamePhotoItem> out;
    // The duplicate test looks at what has been gathered so far, so an id both collected and liked
    // under this level appears once, as the collected entry. An entry of another level or game
    // type does not block a later match.
    for (const std::vector<GamePhotoItem>* list : {&_photoData.myPhotos, &_photoData.likePhotos, &_photoData.levelPhotos})
        for (const GamePhotoItem& item : *list)
            if (item.gameType == gameType && item.level == level && !IsPhotoInList(out, item.id)) out.push_back(item);
    return out;
}

// Works from the level data rather than the stored lists, so a photo need not be collected to be
// found. With ids 40, 41 and 42, stage 1 gives 41 and stage 3 gives 0.
int GamePhotoManager::GetCurPhotoId(int level, int stage) const {
    if (stage < 0) return 0;
    const std::string tag = GameDataManager::Links().GetCharacterTag(level);
    const std::vector<int> ids = GameDataManager::Links().GetPhotosIdByCharacterTag(level, tag);
    return static_cast<std::size_t>(stage) < ids.size() ? ids[static_cast<std::size_t>(stage)] : 0;
}

void GamePhotoManager::DeleteAllData() {
    _photoData = GamePhotoData{};
    SaveData();
}
