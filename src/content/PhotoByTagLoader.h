#pragma once
#include "platform/core/GameContext.h"
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/storage/JsonRecord.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the level photo loader asks of the characters mode.
struct PhotoByTagLoaderLinks : qg::LinkSet {
    // Unlocks one photo for a level in the characters mode (its AddToLevelExtraUnlock with
    // saving).
    qg::Link<void(int level, int photoId)> UnlockCharacter{*this, "PhotoByTagLoader.UnlockCharacter"};
};

// The character photos won with main-line levels. A level that the configuration's LoverInfo
// names a character for wins photos of that character's tag: their records are fetched from the
// photo API, kept per level in "LevelPhotoData.json" in the data folder, their files downloaded
// into the level photo cache (V4PhotoLoader), and each photo is unlocked for the level in the
// characters mode and added to the player's collection as a Lover photo.
//
// Only class-wide operations; the store belongs to the running loop (a new run reads the file
// again). It is loaded once, at start-up or by the first operation that needs it, and only grows:
// a later batch of a level adds the records whose photo id the level lacks.
//
// The file: {"levelPhotos": [{"level", "loverTag", "imageInfos": [{"imageInfo": {id, l, s, v,
// hid}, "timeDate"}], "saveTime"}], "lastUpdateTime"}, indented, date-times as ISO 8601 text with
// the local offset, rewritten whole and atomically at every change. A missing file gives an empty
// store (nothing written). A file that cannot be read or parsed gives an empty store and is kept
// aside as "LevelPhotoData.json.corrupt" (replacing an older one) before anything is written
// over it; while it cannot be moved aside nothing is written over it. A failed write is logged
// and the change stays in memory.
//
// Errors of the photo API request or of a download end a load operation and reach its awaiter;
// what was stored, unlocked and collected before stays. Main loop only.
class PhotoByTagLoader {
public:
    PhotoByTagLoader() = delete;

    using TimePoint = std::chrono::system_clock::time_point;
    using ImageInfoDetailList = std::vector<std::shared_ptr<ImageInfoDetail>>;
    // Progress from 0 to 1 over the whole operation, and a text saying what is under way.
    using ProgressCallback = std::function<void(float progress, const std::string& text)>;

    static constexpr std::string_view FileName = "LevelPhotoData.json";

    // The stored photos of one level.
    struct LevelPhotoData {
        int level = 0;
        // The character tag the records were fetched with; never changed once set.
        std::string loverTag;
        // In the order they were stored; one record per photo id, never null.
        ImageInfoDetailList imageInfos;
        // When the entry was created or last received records.
        TimePoint saveTime{};

        LevelPhotoData() = default;
        // Stamped with the current local time.
        LevelPhotoData(int level, std::string loverTag, ImageInfoDetailList imageInfos);
    };

    // The whole store.
    struct PhotoDataStorage {
        // At most one entry per level.
        std::vector<LevelPhotoData> levelPhotos;
        // When the store was last written.
        TimePoint lastUpdateTime{};
    };

    // Loads the store once (later calls do nothing).
    static void InitializeStorage();
    // Stamps lastUpdateTime and writes the file.
    static void SaveStorage();
    // "LevelPhotoData.json" in the data folder.
    static std::filesystem::path StoragePath();

    // Merges the records into the level's entry (a new entry when there is none) and writes the
    // file. Records without a photo (null) are skipped.
    static void AddToStorage(int level, const std::string& loverTag, const ImageInfoDetailList& imageInfos);
    // The level's stored records (the same shared records the store holds), or an empty list.
    static ImageInfoDetailList GetStoredPhotosByLevel(int level);
    // The tag of the first LoverInfo entry for the level, or empty text (also without a
    // configuration).
    static std::string GetLoverTag(int level);

    // Fetches `num` photo records of the level's character and, for each in order, downloads
    // its small picture, large picture and video (each when it has a URL; a large-picture URL
    // that is the record's video is not fetched as a picture), unlocks it for the
    // level and collects it. Does nothing when the level is not below the number of LoverInfo
    // entries, names no character, or the server gives no records.
    static qg::Task<void> LoaderPhotoByTagAndNumLover(int level, int num, ProgressCallback progressCallback);
    // Downloads again the pictures of stored records that the cache lacks (videos are not fetched
    // here), then unlocks and collects each photo. A stale record gets fresh URLs by its handle
    // first; when none can be had the operation ends there, without an error. A fresh URL that
    // is a video yields no picture: the photo is unlocked and collected without a download.
    static qg::Task<void> LoaderPhotoById(int level, ImageInfoDetailList imageInfoDetail, ProgressCallback progressCallback);

    // The board's call when a level is won: one photo of the level's character. Its errors are
    // logged here and never reach the caller, which goes on in any case.
    static qg::Task<void> LoadWonLevelPhoto(int level);

    static bool HasStoredPhotos(int level);
    static std::optional<TimePoint> GetStoredDataTime(int level);
    // Removes the level's entry and writes the file.
    static void ClearStoredPhotos(int level);
    // An empty store; the file is deleted.
    static void ClearAllStoredPhotos();
    // Kept for the callers; does nothing.
    static void SaveDownloadLog(int level, int downloadedCount);

    // The characters mode's unlocks (PhotoByTagLoaderLinks), wired at start-up.
    static PhotoByTagLoaderLinks& Links() { return qg::LinksOf<PhotoByTagLoaderLinks>::Get(); }

private:
    struct State;
    static State& StateOfLoop();
    static PhotoDataStorage& Storage();
    static LevelPhotoData* FindLevel(int level);
    static bool MoveUnusableFileAside();
    // Unlocks and collects one photo and reports it done.
    static void FinishPhoto(int level, int id, int k, int n, const ProgressCallback& progressCallback);
};
QG_JSON_RECORD(PhotoByTagLoader::LevelPhotoData, level, loverTag, imageInfos, saveTime)
QG_JSON_RECORD(PhotoByTagLoader::PhotoDataStorage, levelPhotos, lastUpdateTime)
