/*
 * Keeps a list of photo records per tag in memory, stores the lists in a JSON file and tops them
 * up from the network. Draws and removals reach a list through FindPool, whose call to State reads
 * the file on first use. When a pool runs short they turn to PreCacheImagesAsync, awaited or
 * started on its own, which requests records, downloads the first file of each and only then adds
 * and saves it. The pools are shared by the coroutines of a loop, so a pool pointer or a duplicate
 * check from before a co_await has to be taken anew after it.
 */
#include "content/NetworkLocalCacheManager.h"

#include "app/GameDataManager.h"
#include "content/GameLevelManager.h"

#include "content/GamePhotoManager.h"
#include "content/ImageLoader.h"
#include "content/TextureRequestManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Random.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;
using qg::Files;
using qg::Log;
using qg::Task;

using Record = NetworkLocalCacheManager::Record;
using Pool = NetworkLocalCacheManager::Pool;
using Pools = NetworkLocalCacheManager::Pools;

namespace {

constexpr std::string_view kLogPrefix = "[CacheManager] ";

// The pools of the running loop, read from the file at their first use.
struct PoolState {
    Pools pools;
    bool loaded = false;
};

// Gives the state without loading it. LoadCacheRecord has to use this one, since State calls
// LoadCacheRecord. Code running outside a loop shares one static state.
PoolState& RawState() {
    if (qg::Loop* loop = qg::Loop::Current()) return loop->Service<PoolState>();
    static PoolState withoutLoop;
    return withoutLoop;
}

PoolState& State() {
    PoolState& state = RawState();
    if (!state.loaded) NetworkLocalCacheManager::LoadCacheRecord();
    return state;
}

// The tag's pool, or null. Pools live in a vector: never hold this across an await.
Pool* FindPool(const std::string& type) {
    Pools& pools = State().pools;
    auto it = pools.find(type);
    return it == pools.end() ? nullptr : &it->second;
}

bool PoolHoldsId(const std::string& type, int id) {
    const Pool* pool = FindPool(type);
    return pool && std::any_of(pool->begin(), pool->end(), [id](const Record& r) { return r && r->imageInfo.id == id; });
}

std::optional<PhotoItem> Draw(const std::string& type, const Pool& from) {
    if (from.empty()) return std::nullopt;
    // The index relies on Range leaving out its upper bound: with 3 records it has to be 0, 1 or
    // 2.
    const int index = qg::Random::Range(0, static_cast<int>(from.size()));
    return PhotoItem(type, from[static_cast<std::size_t>(index)]);
}

// Starts work nobody waits for; an error it ends with is logged here, with what it was.
void StartWithoutWaiting(Task<void> task, std::string what) {
    // The callback captures the task itself, because it asks for the error after this function has
    // returned and the caller's handle is gone.
    task.OnCompleted([task, what = std::move(what)] {
        if (!task.IsFaulted()) return;
        try {
            std::rethrow_exception(task.Error());
        } catch (const std::exception& e) {
            Log::Warn(std::string(kLogPrefix) + what + " failed: " + e.what());
        } catch (...) {
            Log::Warn(std::string(kLogPrefix) + what + " failed");
        }
    });
}

void StartPreCache(const std::string& type, int num) {
    StartWithoutWaiting(NetworkLocalCacheManager::PreCacheImagesAsync(type, num),
                        "pre-cache of " + std::to_string(num) + " for " + type);
}

// The stored pools, or nothing (with the reason) when the text is not such a document. "null"
// gives empty pools; null records are dropped.
std::optional<Pools> ParsePools(const std::string& text, std::string& why) {
    qg::Json tree = qg::ParseJsonText(text, &why);
    if (tree.is_discarded()) return std::nullopt;
    if (tree.is_null()) return Pools{};
    if (!tree.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    try {
        Pools pools = qg::FromJson<Pools>(tree);
        for (auto& [tag, pool] : pools) std::erase(pool, nullptr);
        return pools;
    } catch (const qg::JsonBindError& e) {
        why = e.what();
        return std::nullopt;
    }
}

} // namespace

fs::path NetworkLocalCacheManager::CacheRecordPath() { return Files::DataPath("cache/cached_ids.json"); }

void NetworkLocalCacheManager::Runtime() {
    State();
}

// ---- The pool file --------------------------------------------------------------------------------

void NetworkLocalCacheManager::LoadCacheRecord() {
    PoolState& state = RawState();
    // Set before the returns below: a missing or unusable file counts as loaded too, so State does
    // not go back to the disk at every call.
    state.loaded = true;
    const fs::path path = CacheRecordPath();
    if (!Files::Exists(path)) return;

    std::string why = "it cannot be read";
    if (std::optional<std::string> text = Files::TryReadAllText(path)) {
        if (std::optional<Pools> pools = ParsePools(*text, why)) {
            state.pools = std::move(*pools);
            return;
        }
    }
    // The pools start empty; the broken file is kept for a look, out of the way of the next save.
    state.pools = Pools{};
    std::string error;
    const bool moved = Files::MoveAside(path, &error) && error.empty();
    Log::Error(std::string(kLogPrefix) + path.filename().string() + " is not usable (" + why +
               "); starting with empty photo pools, " +
               (moved ? "the file is kept as " + path.filename().string() + ".corrupt"
                      : "and it could not be moved aside: " + error));
}

void NetworkLocalCacheManager::SaveCacheRecord() {
    const fs::path path = CacheRecordPath();
    // The text is made here, on the calling thread, so the file thread works on a snapshot and
    // never reads the pools, which may change right after this call.
    std::string text = qg::WriteJson(State().pools, /*indented=*/true);
    if (!qg::Loop::Current()) {
        if (!Files::WriteAllText(path, text)) Log::Error(std::string(kLogPrefix) + "saving the photo pools failed");
        return;
    }
    // On the file thread, in the order asked: the last save asked is the last one written. The
    // outcome is logged there, so nothing waits on the main loop for it.
    (void)qg::RunOnFileIo([path, text = std::move(text)] {
        if (!Files::WriteAllText(path, text))
            Log::Error(std::string(kLogPrefix) + "saving the photo pools failed; the next addition writes them again");
    });
}

// ---- Pools --------------------------------------------------------------------------------------

int NetworkLocalCacheManager::CheckCount(const std::string& type) {
    const Pool* pool = FindPool(type);
    return pool ? static_cast<int>(pool->size()) : 0;
}

void NetworkLocalCacheManager::UpdateItem(const PhotoItem& photoItem) {
    const Record& record = photoItem.imageInfoDetail;
    if (!record) return;
    Pool& pool = State().pools[photoItem.type];
    const std::string& hid = record->imageInfo.hid;
    // Matched by hid, while a pre-cache tells duplicates by id. A match swaps the pointer, not the
    // record's content: items drawn earlier keep the old record, and a removal that names the old
    // record finds nothing, since removals compare pointers.
    auto it = std::find_if(pool.begin(), pool.end(), [&hid](const Record& r) { return r && r->imageInfo.hid == hid; });
    if (it != pool.end()) {
        *it = record;
        Log::Info(std::string(kLogPrefix) + "更新缓存项: " + photoItem.type + " - HID: " + hid);
    } else {
        pool.push_back(record);
        Log::Info(std::string(kLogPrefix) + "添加新缓存项: " + photoItem.type + " - HID: " + hid);
    }
}

void NetworkLocalCacheManager::PreloadSelectedPhotos(int level) {
    StartWithoutWaiting(PreloadSelectedPhotosAsync(level), "preload of the background photos of level " + std::to_string(level));
}

Task<void> NetworkLocalCacheManager::PreloadSelectedPhotosAsync(int level) {
    if (level == 0) level = GameDataManager::Instance().GetGameLevel() + 1;
    for (int order = 1; order <= 4; ++order) {
        const std::string tag = GameLevelManager::Instance().GetLevelPicItemsInfo(order, level).Tagd;
        // The count is read after the previous tag's pre-cache has ended, so a tag used by two
        // orders is not fetched again once it holds 3. A short pool asks for 3 more, not for the
        // difference: one with 2 records can end with 5.
        if (tag.empty() || CheckCount(tag) >= checkNeedPreNum) continue;
        co_await PreCacheImagesAsync(tag, 3);
    }
}

// The tag is taken by value because StartPreCache does not wait: the caller's string may be gone
// when the coroutine resumes.
Task<void> NetworkLocalCacheManager::PreCacheImagesAsync(std::string type, int num) {
    State().pools[type];  // the tag gets a pool, empty for now

    TextureRequestManager::URLDataResult result;
    try {
        Task<TextureRequestManager::URLDataResult> request = TextureRequestManager::URLDataPost(type, num);
        result = co_await request;
    } catch (const std::exception& e) {
        Log::Warn(std::string(kLogPrefix) + "photo records for " + type + " could not be fetched: " + e.what());
        co_return;
    } catch (...) {
        Log::Warn(std::string(kLogPrefix) + "photo records for " + type + " could not be fetched");
        co_return;
    }
    if (!result.first || !result.second) co_return;

    for (const Record& record : *result.second) {
        if (!record) continue;
        // Read once, so that the checks before and after the download test the same id even if the
        // shared record changes in between.
        const int id = record->imageInfo.id;
        // A fresh copy of a photo the pool holds would be a second entry of it.
        if (PoolHoldsId(type, id)) continue;
        Task<bool> cache = DownloadAndCacheFileAsync(type, record);
        const bool cached = co_await cache;
        // Another pre-cache of the tag may have added the photo meanwhile.
        if (!cached || PoolHoldsId(type, id)) continue;
        // The pool is looked up again because the pools may have moved during the download. Saving
        // for each record, not once at the end, keeps what was added if the rest never finishes.
        State().pools[type].push_back(record);
        SaveCacheRecord();
    }
}

Task<bool> NetworkLocalCacheManager::DownloadAndCacheFileAsync(std::string type, Record img) {
    if (!img) co_return false;
    const std::string kind = img->imageInfo.IsVideo() ? "v" : "s";
    try {
        Task<ImageLoader::Bytes> load = ImageLoader::LoadFileAsync(PhotoItem(type, img), kind);
        // The bytes are dropped: the call is made for the file it leaves in the cache, and only
        // success or failure is passed on.
        co_await load;
        co_return true;
    } catch (const std::exception& e) {
        Log::Warn(std::string(kLogPrefix) + "photo " + std::to_string(img->imageInfo.id) + " of " + type +
                  " could not be cached: " + e.what());
    } catch (...) {
        Log::Warn(std::string(kLogPrefix) + "photo " + std::to_string(img->imageInfo.id) + " of " + type +
                  " could not be cached");
    }
    co_return false;
}

// ---- Draws --------------------------------------------------------------------------------------

Task<std::vector<PhotoItem>> NetworkLocalCacheManager::GetPhotoItemsAsync(std::string type, int count) {
    if (count <= 0) co_return std::vector<PhotoItem>{};
    // The full count is requested, not the shortfall: with 2 held and 5 wanted, 5 are asked for.
    // Those the pool already holds are skipped, so this call adds between 0 and 5.
    if (const int held = CheckCount(type); held == 0 || held < count) {
        Task<void> preCache = PreCacheImagesAsync(type, count);
        co_await preCache;
    }

    const std::vector<GamePhotoItem> collected = GamePhotoManager::Instance()->GetAllMyPhotos();
    // A list of its own, so that shuffling and cutting it leave the pool's order and size alone;
    // the records themselves are shared with the pool.
    Pool candidates;
    // Collected photos are dropped only now, after the size test. With 5 wanted and 5 held, 4 of
    // them collected, one item comes back and nothing is fetched.
    if (const Pool* pool = FindPool(type)) {
        for (const Record& record : *pool)
            if (record && !GamePhotoManager::IsPhotoInList(collected, record->imageInfo.id)) candidates.push_back(record);
    }
    std::shuffle(candidates.begin(), candidates.end(), qg::Random::Engine());
    // Cutting after the shuffle makes this a random choice without repeats.
    if (candidates.size() > static_cast<std::size_t>(count)) candidates.resize(static_cast<std::size_t>(count));

    std::vector<PhotoItem> items;
    items.reserve(candidates.size());
    for (Record& record : candidates) items.emplace_back(type, std::move(record));
    co_return items;
}

std::optional<PhotoItem> NetworkLocalCacheManager::GetTextureAsync(const std::string& type) {
    const Pool* pool = FindPool(type);
    if (!pool || pool->empty()) {
        // The pool pointer must not be used after this call: the pre-cache adds the tag to the
        // pools and so can move them.
        StartPreCache(type, 1);
        return std::nullopt;
    }
    return Draw(type, *pool);
}

Task<std::optional<PhotoItem>> NetworkLocalCacheManager::GetTextureAsyncExceptIds(std::string type,
                                                                                 std::vector<PhotoItem> items) {
    if (CheckCount(type) == 0) {
        Task<void> preCache = PreCacheImagesAsync(type, 3);
        co_await preCache;
    }
    // A copy, taken after the pre-cache. The pre-cache started further down may change the pools
    // before the last draw, which a pointer into them would not survive.
    const Pool* found = FindPool(type);
    const Pool pool = found ? *found : Pool{};
    if (items.empty()) co_return Draw(type, pool);

    std::unordered_set<const ImageInfoDetail*> excluded;
    for (const PhotoItem& item : items)
        if (item.imageInfoDetail) excluded.insert(item.imageInfoDetail.get());
    Pool rest;
    for (const Record& record : pool)
        if (!excluded.contains(record.get())) rest.push_back(record);
    // Also true when the pool itself is still empty; Draw then gives none.
    if (rest.empty()) {
        StartPreCache(type, 5);
        co_return Draw(type, pool);
    }
    co_return Draw(type, rest);
}

// ---- Removals -----------------------------------------------------------------------------------

void NetworkLocalCacheManager::RemoveCacheById(const std::string& type, const Record& imageInfo) {
    RemoveCacheByIds(type, std::vector<Record>{imageInfo});
}

void NetworkLocalCacheManager::RemoveCacheByIds(const std::string& type, const std::vector<Record>& infos) {
    Pool* pool = FindPool(type);
    if (!pool) return;
    bool removed = false;
    for (const Record& info : infos) {
        if (!info) continue;
        if (auto it = std::find(pool->begin(), pool->end(), info); it != pool->end()) {
            pool->erase(it);
            removed = true;
        }
    }
    // Worked out while the pointer is still valid, as StartPreCache can change the pools. It is
    // tested even when nothing was removed: a pool of 4 that loses 2 is topped up, and so is one
    // that already stood at 2.
    const bool low = static_cast<int>(pool->size()) < checkNeedPreNum;
    if (removed) SaveCacheRecord();
    if (low) StartPreCache(type, 3);
}

void NetworkLocalCacheManager::ClearLocalCache() {
    // A pre-cache under way is not stopped: a record it finishes later goes into a new pool and
    // its save writes the file again.
    State().pools = Pools{};
    const fs::path path = CacheRecordPath();
    auto remove = [path] {
        if (!Files::DeleteFile(path)) Log::Warn(std::string(kLogPrefix) + "the pool file could not be deleted");
    };
    // After the saves already handed to the file thread, so none of them brings the file back.
    if (qg::Loop::Current()) (void)qg::RunOnFileIo(remove);
    else remove();
}
