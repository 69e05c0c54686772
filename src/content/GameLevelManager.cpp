/*
 * Looks up picture records in the configuration by level and order number, and keeps one photo
 * record in step with a JSON file. The photo half turns on a state kept per loop: a load first
 * classifies what the file holds, and that decides whether the photo in memory is replaced, left
 * alone or dropped. Setters change memory first and then write the file. Before a write, the state
 * tells whether the file has been inspected and whether an unusable one still blocks the path; if
 * it does, it must be moved aside or the write is skipped.
 */
#include "content/GameLevelManager.h"

#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using qg::Files;
using qg::Log;

namespace {

constexpr std::string_view kLogPrefix = "[GameLevelManager] ";

// The last-level photo of the running loop.
struct LastLevelState {
    std::optional<PhotoItem> item;
    // The file on disk has been looked at in this run (by a load or before a save).
    bool fileChecked = false;
    // The file on disk cannot be used and is still where the next write would go.
    bool unusableFileInPlace = false;
};

LastLevelState& State() {
    // The state hangs on the loop, so another loop starts with no photo and an unchecked file. The
    // static serves calls made while no loop is current.
    if (qg::Loop* loop = qg::Loop::Current()) return loop->Service<LastLevelState>();
    static LastLevelState withoutLoop;
    return withoutLoop;
}

// What the file holds.
enum class FileContent { Missing, Empty, NoPhoto, Photo, Unusable };

struct Inspection {
    FileContent content = FileContent::Missing;
    std::string text;
    std::optional<PhotoItem> photo;  // for Photo
    std::string why;                 // for Unusable
};

// A record's missing detail becomes an empty one, so that nothing downstream meets null.
PhotoItem WithDetail(PhotoItem item) {
    if (!item.imageInfoDetail) item.imageInfoDetail = std::make_shared<ImageInfoDetail>();
    return item;
}

// Reads and classifies without acting on the result, so HasSavedLastLevelPhotoItem can use it
// without side effects. A file with no text is told apart from one holding null, because a load
// keeps the photo in memory for the first and drops it for the second.
Inspection Inspect(const fs::path& path) {
    Inspection result;
    if (!Files::Exists(path)) return result;
    std::optional<std::string> text = Files::TryReadAllText(path);
    if (!text) {
        result.content = FileContent::Unusable;
        result.why = "it cannot be read";
        return result;
    }
    result.text = std::move(*text);
    if (result.text.empty()) {
        result.content = FileContent::Empty;
        return result;
    }
    qg::Json tree = qg::ParseJsonText(result.text, &result.why);
    if (tree.is_discarded()) {
        result.content = FileContent::Unusable;
        return result;
    }
    if (tree.is_null()) {
        result.content = FileContent::NoPhoto;
        return result;
    }
    if (!tree.is_object()) {
        result.content = FileContent::Unusable;
        result.why = "not a JSON object";
        return result;
    }
    try {
        result.photo = WithDetail(qg::FromJson<GameLevelManager::PhotoItemWrapper>(tree).photoItem);
        result.content = FileContent::Photo;
    } catch (const qg::JsonBindError& e) {
        result.content = FileContent::Unusable;
        result.why = e.what();
    }
    return result;
}

// Moves an unusable file to "<name>.corrupt"; true when nothing of it is left in the way of
// the next write.
bool MoveUnusableFileAside(const fs::path& path) {
    LastLevelState& state = State();
    // The flag is cleared on success and otherwise left as it was, so a caller must have set it
    // beforehand for a failed move to return false.
    if (Files::MoveAside(path)) state.unusableFileInPlace = false;
    return !state.unusableFileInPlace;
}

// Records an unusable file: kept aside, or left in place and never written over.
void HandleUnusableFile(const fs::path& path, const std::string& why) {
    // Set before the move is tried, because MoveUnusableFileAside can only clear the flag; if the
    // move fails, it stays set and holds back later saves.
    State().unusableFileInPlace = true;
    std::string message = std::string(kLogPrefix) + path.filename().string() + " is not usable (" + why +
                          "); there is no last-level photo";
    if (MoveUnusableFileAside(path)) {
        message += ", the file is kept as " + path.filename().string() + ".corrupt";
    } else {
        message += "; the file could not be moved aside, so it is left as it is and nothing is saved over it";
    }
    Log::Error(message);
}

} // namespace

// ---- Picture sets ---------------------------------------------------------------------------------

PicItemsInfo GameLevelManager::GetCurPicItemsInfo(int orderNum) const {
    return GetLevelPicItemsInfo(orderNum, GameDataManager::Instance().GetGameLevel());
}

PicItemsInfo GameLevelManager::GetLevelPicItemsInfo(int orderNum, int level) const {
    // Holding the shared pointer keeps the configuration alive while the references below point
    // into it; the result is returned as a copy.
    const std::shared_ptr<GameConfig> config = GameConst::gameConfig();
    if (!config) {
        Log::Warn(std::string(kLogPrefix) + "no configuration in force; picture set " + std::to_string(orderNum) +
                  " of level " + std::to_string(level) + " is empty");
        return {};
    }
    const PicturesInfo& pictures = config->PicturesInfo;
    // For example, with switchn2s holding 5 and 9, level 9 searches picSpe and level 6 searches
    // picNomal.
    const bool special = std::find(pictures.switchn2s.begin(), pictures.switchn2s.end(), level) != pictures.switchn2s.end();
    const std::vector<PicItemsInfo>& set = special ? pictures.picSpe : pictures.picNomal;
    auto it = std::find_if(set.begin(), set.end(), [orderNum](const PicItemsInfo& info) { return info.ordernum == orderNum; });
    return it == set.end() ? PicItemsInfo{} : *it;
}

// ---- Last-level photo -----------------------------------------------------------------------------

fs::path GameLevelManager::GetSavePath() { return Files::DataPath(fs::path(std::string(FileName))); }

std::optional<PhotoItem> GameLevelManager::LastLevelPhotoItem() {
    if (!State().item) LoadLastLevelPhotoItem();
    return State().item;
}

void GameLevelManager::LastLevelPhotoItem(std::optional<PhotoItem> value) {
    State().item = value ? std::optional<PhotoItem>(WithDetail(std::move(*value))) : std::nullopt;
    SaveLastLevelPhotoItem();
}

void GameLevelManager::LoadLastLevelPhotoItem() {
    LastLevelState& state = State();
    const fs::path path = GetSavePath();
    Inspection found = Inspect(path);
    state.fileChecked = true;
    // Both flags describe the file as just inspected. HandleUnusableFile raises this one again if
    // the file is unusable and cannot be moved.
    state.unusableFileInPlace = false;
    switch (found.content) {
    case FileContent::Missing:
    case FileContent::NoPhoto:
        state.item.reset();
        return;
    case FileContent::Empty:
        return;  // the value in memory stays as it was
    case FileContent::Photo:
        state.item = std::move(found.photo);
        return;
    case FileContent::Unusable:
        state.item.reset();
        HandleUnusableFile(path, found.why);
        return;
    }
}

void GameLevelManager::SaveLastLevelPhotoItem() {
    LastLevelState& state = State();
    const fs::path path = GetSavePath();
    // A file that nobody has looked at in this run is checked before it is written over.
    if (!state.fileChecked) {
        // Loading instead would replace the photo the caller has just put in memory, so the file
        // is inspected and a photo found in it is ignored. An unusable file is dealt with here,
        // before the write below could destroy it.
        Inspection found = Inspect(path);
        state.fileChecked = true;
        if (found.content == FileContent::Unusable) HandleUnusableFile(path, found.why);
    }
    // The move is tried again at every save while the flag is set, so saving resumes by itself
    // once the file can be moved.
    if (state.unusableFileInPlace && !MoveUnusableFileAside(path)) {
        Log::Error(std::string(kLogPrefix) + "saving the last-level photo failed: the unusable " +
                   path.filename().string() + " could not be moved aside; the photo is kept in memory");
        return;
    }
    PhotoItemWrapper wrapper;
    if (state.item) wrapper.photoItem = WithDetail(*state.item);
    if (!Files::WriteAllText(path, qg::WriteJson(wrapper, /*indented=*/true))) {
        Log::Error(std::string(kLogPrefix) + "saving the last-level photo failed; the old file is left and the "
                                             "photo is kept in memory");
    }
}

void GameLevelManager::UpdateLastLevelPhotoItem(std::string type, std::shared_ptr<ImageInfoDetail> imageInfo) {
    UpdateLastLevelPhotoItem(PhotoItem(std::move(type), std::move(imageInfo)));
}

void GameLevelManager::UpdateLastLevelPhotoItem(PhotoItem newItem) {
    State().item = WithDetail(std::move(newItem));
    SaveLastLevelPhotoItem();
}

void GameLevelManager::ClearLastLevelPhotoItem() {
    const fs::path path = GetSavePath();
    if (!Files::Exists(path)) return;
    // Memory is emptied after the file is gone, so a failed delete leaves both the photo and the
    // file as they were.
    if (!Files::DeleteFile(path)) {
        Log::Warn(std::string(kLogPrefix) + "clearing the last-level photo failed: " + path.filename().string() +
                  " could not be deleted");
        return;
    }
    LastLevelState& state = State();
    state.item.reset();
    state.fileChecked = true;
    state.unusableFileInPlace = false;
}

bool GameLevelManager::HasSavedLastLevelPhotoItem() {
    // A photo in memory answers at once, even if it was never written because a save failed.
    if (State().item) return true;
    const Inspection found = Inspect(GetSavePath());
    return found.content == FileContent::Photo && found.text != "{}";
}
