#pragma once
#include "content/PhotoItem.h"
#include "platform/core/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns a photo of a per-tag pool (PhotoItem) into the bytes or the local path of one of its
// files: kind "s" (small picture, "png"), "l" (large picture, "png") or "v" (video, "mp4").
// Bytes come from the memory cache (ImageCacheManager), else from a load of the same file that
// is already running, else from the disk cache "cache/ImageCache" under the data folder, else
// from a download, after refreshing the record's URLs by its handle when they are stale; a
// download is kept on disk (and bytes in memory).
//
// A file of the cache is named ContentFileName::Safe(cache name) + "." + extension, the cache
// name being PhotoItem::ToString(kind) ("<tag>_<id>_<kind>"), so names made of server data stay
// inside the folder while ordinary names are kept as they are.
//
// Concurrent requests for one file share one load, whose bytes or error every requester gets;
// once it has ended, the next request starts afresh. Bytes loads (keyed by cache name) and path
// loads (keyed by file name) are shared separately. A request with an empty URL is answered only
// from the caches or a load under way, and fails otherwise.
//
// Downloads, stored files and damaged files are handled by MediaDownload, as in every photo
// cache: a downloaded body that is empty, or that is no usable picture or MP4 for its
// extension, fails the load and is not kept; a cached file that is no longer usable is deleted
// and downloaded again instead of being served for good; display code whose decoder or video
// player still rejects a file removes it with DeleteCachedFile.
//
// Errors are std::exception subclasses raised to the awaiter. Main loop only; the registries of
// running loads live as long as the loop.
class ImageLoader {
public:
    ImageLoader() = delete;

    using Bytes = std::vector<std::uint8_t>;

    // "cache/ImageCache" under the data folder, created when missing.
    static std::filesystem::path CacheDir();
    // The cache file of a cache name and an extension ("png" when empty).
    static std::filesystem::path CacheFilePath(std::string_view fileName, std::string_view type);

    // The bytes of the item's file of kind `toString`. Kind "s" downloads from the record's `s`,
    // kinds "l" and "v" from its `l`; stale URLs are refreshed first
    // (TextureRequestManager::UpdateUrlByHid, whose URL is used for every kind).
    // Fails with "无法加载图片：本地缓存不存在且未提供下载URL" when the record has no URL for the
    // kind and nothing is cached or loading; a refresh the server refuses fails with
    // "下载URL不能为空".
    static qg::Task<Bytes> LoadFileAsync(PhotoItem photoItem, std::string toString);
    // The same for a cache name, an extension (`type`, "png" when empty) and a URL, without the
    // staleness check.
    static qg::Task<Bytes> LoadFileAsync(std::string fileName, std::string type, std::string url);

    // The local path of the item's video (`v`, "mp4"), or of its small picture (`s`, "png") when
    // it has no video; downloaded first when not on disk, after a refresh of stale URLs. Fails
    // with "文件不存在且未提供下载URL: " + file name when there is no URL (also after a refused
    // refresh), "下载的文件数据为空" for an empty body, and when the file cannot be written.
    static qg::Task<std::string> LoadFilePathAsync(PhotoItem photoItem);
    // The local path of the file `fileName` + "." + `type` ("png" when empty), downloaded from
    // `url` when not on disk; none for an empty `fileName`. Failures as above.
    static qg::Task<std::optional<std::string>> LoadFilePathAsync(std::string fileName, std::string type, std::string url);

    // Bytes for a gallery save: a video record's video file (cache name of kind "v", "mp4",
    // downloaded from `v`), otherwise the picture of kind `toString`. None only when a load
    // produced no bytes; errors of the load are raised.
    static qg::Task<std::optional<Bytes>> GetPhotoBytes(PhotoItem photoItem, std::string toString);

    // Whether URLs obtained at `saveTime` are stale: empty is fresh, unreadable is stale, else
    // stale from 23 hours before now (local time).
    static bool IsOverTime(std::string_view saveTime);

    // Whether `fileName` + ".png" is on disk.
    static bool HasPath(std::string_view fileName);
    // Deletes the cache folder with everything in it and creates it again (on the file thread,
    // after the writes already asked for).
    static void ClearLocalCache();
    // Deletes one cache file (`type` "png" when empty), as a file a display could not use
    // (MediaDownload::Discard), and the memory entry of `fileName`.
    static void DeleteCachedFile(std::string_view fileName, std::string_view type);
};
