#pragma once
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/storage/OrderedMap.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Per-tag pools of photo records fetched ahead of need, each record's first file (its small
// picture, or its video) already in the file cache (ImageLoader), handed out as PhotoItems that
// hold the pool's very record, so a URL refresh of a handed-out item updates the pool too.
//
// The pools are stored in "cache/cached_ids.json" under the data folder: one object whose
// members are the tags, each an array of {imageInfo: {id, l, s, v, hid}, timeDate} in the order
// the records were added, indented and rewritten whole (atomically, on the file thread, in the
// order asked) at every addition. They are read once, at Runtime or at the first use on a loop,
// and live as long as that loop. A stored file that cannot be parsed gives empty pools and is
// kept aside as "cached_ids.json.corrupt".
//
// A pre-cache never adds a record whose photo id its tag's pool already holds. Requests and
// downloads that fail add nothing; their errors are logged, never raised to the caller. Draws
// from an empty pool give none. Main loop only.
class NetworkLocalCacheManager {
public:
    NetworkLocalCacheManager() = delete;

    using Record = std::shared_ptr<ImageInfoDetail>;
    using Pool = std::vector<Record>;
    using Pools = qg::OrderedMap<std::string, Pool>;

    // Pool size below which the removals top a pool up.
    static constexpr int checkNeedPreNum = 3;
    // "cache/cached_ids.json" under the data folder.
    static std::filesystem::path CacheRecordPath();

    // The start-up hook, run before the first scene: reads the pools. The first use of any
    // operation below does the same when nothing called it.
    static void Runtime();
    // Replaces the pools by the file's content when the file exists ("null" gives empty pools).
    static void LoadCacheRecord();
    // Writes all pools to the file.
    static void SaveCacheRecord();

    // Records in the tag's pool; 0 when it has none.
    static int CheckCount(const std::string& type);
    // Puts the item's record into its tag's pool (created when missing) in place of the first
    // record with the same handle (`hid`), else at the end; not saved until the next addition.
    static void UpdateItem(const PhotoItem& photoItem);

    // Fetches `num` records of the tag and adds, one after the other, each one whose first file
    // could be cached and whose photo id the pool does not hold yet, saving after each.
    static qg::Task<void> PreCacheImagesAsync(std::string type, int num);
    // Caches the record's first file: kind "v" for a video record, else "s". False (logged)
    // when that fails.
    static qg::Task<bool> DownloadAndCacheFileAsync(std::string type, Record img);

    // Up to `count` records of the tag whose photos the player has not collected
    // (GamePhotoManager::GetAllMyPhotos), in random order, as PhotoItems of the tag; first
    // pre-caches `count` records when the pool holds fewer (or none). The pool is not changed.
    static qg::Task<std::vector<PhotoItem>> GetPhotoItemsAsync(std::string type, int count);
    // Fills the pools of a level's four background-photo tags (level 0: the next level) to 3
    // records each; runs on its own (its error is logged). Nothing calls it yet.
    static void PreloadSelectedPhotos(int level);
    static qg::Task<void> PreloadSelectedPhotosAsync(int level);
    // A record drawn from the whole pool, at once; none for an empty pool, which then starts a
    // pre-cache of one record without waiting.
    static std::optional<PhotoItem> GetTextureAsync(const std::string& type);
    // A record that none of `items` holds (compared as the same record object); with no items,
    // any record. An empty pool is first pre-cached with 3 records; when every record is held
    // by the items, a pre-cache of 5 is started without waiting and the draw is from the whole
    // pool. None when the pool is still empty.
    static qg::Task<std::optional<PhotoItem>> GetTextureAsyncExceptIds(std::string type, std::vector<PhotoItem> items);

    // Remove the given records (the same objects) from the tag's pool, save when any went, and
    // start a pre-cache of 3 without waiting when the pool is left with fewer than
    // checkNeedPreNum. A tag without a pool is left alone.
    static void RemoveCacheById(const std::string& type, const Record& imageInfo);
    static void RemoveCacheByIds(const std::string& type, const std::vector<Record>& infos);
    // Empties every pool and deletes the file.
    static void ClearLocalCache();
};
