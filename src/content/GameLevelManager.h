#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "content/PhotoItem.h"
#include "platform/storage/JsonRecord.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What several screens share about the photo that goes with a level:
// - SelectBgPhotoItem: the photo picked for the level about to be played (in memory only), set
//   by the screen that starts the level and read by the result popups;
// - LastLevelPhotoItem: the photo of the last finished level, kept across runs in
//   "LastLevelPhotoItem.json" in the data folder;
// - the background-photo choices of the picker, looked up in the configuration's PicturesInfo.
//
// The file is {"photoItem": {"type", "imageInfoDetail": {"imageInfo": {id, l, s, v, hid},
// "timeDate"}}}, indented, rewritten whole and atomically at every change; a missing photo is
// written as a record of empty texts and zeros, so the file never holds null.
//
// Storage failures never reach the player: a missing or unreadable file gives no last-level
// photo, an empty file leaves the value in memory as it was, and a failed write is logged and
// leaves the old file. A file that exists but cannot be parsed gives no photo and is kept aside
// as "LastLevelPhotoItem.json.corrupt" (replacing an older one) before anything is written over
// it; while it cannot be moved aside, nothing is written over it.
//
// The last-level photo in memory belongs to the running loop (a new run starts without it and
// reads the file). Main loop only; reads and writes are synchronous.
class GameLevelManager : public Singleton<GameLevelManager> {
public:
    static constexpr std::string_view FileName = "LastLevelPhotoItem.json";

    // The root of the file.
    struct PhotoItemWrapper {
        PhotoItem photoItem;
    };

    // The photo of the level being played; none at first.
    std::optional<PhotoItem> SelectBgPhotoItem;

    // The picker's choice with this order number for the level being played
    // (GameDataManager::GetGameLevel).
    PicItemsInfo GetCurPicItemsInfo(int orderNum) const;
    // The first choice with this order number in the level's set: `picSpe` when `switchn2s`
    // lists the level, else `picNomal` (no fall-back from one to the other). An empty record
    // (ordernum 0) when the set has no such entry or no configuration is in force.
    PicItemsInfo GetLevelPicItemsInfo(int orderNum, int level) const;

    // The last-level photo; while there is none in memory, the file is read first (at every
    // such read).
    static std::optional<PhotoItem> LastLevelPhotoItem();
    // Keeps the photo (or none) and rewrites the file.
    static void LastLevelPhotoItem(std::optional<PhotoItem> value);

    // Reads the file: no file gives none; an empty file changes nothing; "null" gives none; a
    // file that cannot be read or parsed gives none and is kept aside.
    static void LoadLastLevelPhotoItem();
    // Writes the photo in memory (none as the empty record); a failure is logged and the value
    // in memory stays.
    static void SaveLastLevelPhotoItem();
    static void UpdateLastLevelPhotoItem(std::string type, std::shared_ptr<ImageInfoDetail> imageInfo);
    static void UpdateLastLevelPhotoItem(PhotoItem newItem);
    // Deletes the file and forgets the photo; without a file nothing changes.
    static void ClearLastLevelPhotoItem();
    // True with a photo in memory; otherwise true only when the file holds a readable photo
    // record other than exactly "{}". Reads without changing anything.
    static bool HasSavedLastLevelPhotoItem();
    // "LastLevelPhotoItem.json" in the data folder.
    static std::filesystem::path GetSavePath();

private:
    friend class Singleton<GameLevelManager>;
    GameLevelManager() = default;
};
QG_JSON_RECORD(GameLevelManager::PhotoItemWrapper, photoItem)
