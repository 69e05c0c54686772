#pragma once
#include "content/PhotoItem.h"
#include "platform/core/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Serves the file of one photo named by its server handle (`hid`) from its own disk cache
// "cache/PhotoCache" under the data folder; a photo it does not have is downloaded from the
// URLs the photo API gives for the handle (TextureRequestManager::LoadPhotoUrlByHid) and kept.
// Pictures are handed out as bytes, videos as the path of the stored file. No memory cache.
//
// Cache files are named "<hid>_<kind>.<ext>": kind as asked ("s", "l" or "v"), ext the photo
// type of the URLs the download used ("png" or "mp4"); the handle and the parts go through
// ContentFileName::Safe, so a handle from the server can never leave the folder (ordinary
// handles keep their plain names). The lookups look for "<hid>_v.mp4", "<hid>_s.png" and
// "<hid>_l.png", in that order. Other writers of this folder use CacheFilePath.
//
// Concurrent downloads of one handle share one download per result form (bytes, or path), whose
// result or error every requester gets; once it has ended the next request starts afresh.
// Downloads, stored files and damaged files go through MediaDownload, as in every photo cache:
// a body that is empty or no usable file of its type fails the download and is not kept; a
// cached file that can no longer be used is deleted and downloaded again.
//
// An empty handle is answered with none; other failures are std::exception subclasses raised
// to the awaiter. Main loop only; the registries of running downloads live as long as the loop.
class PhotoLoader {
public:
    PhotoLoader() = delete;

    using Bytes = std::vector<std::uint8_t>;
    // What GetOrStartDownloadTaskAsync answers: none, the bytes of a picture or the path of a video.
    using BytesOrPath = std::variant<std::monostate, Bytes, std::string>;

    // "cache/PhotoCache" under the data folder, created when missing.
    static std::filesystem::path CacheDir();
    // The cache file of a handle, a kind and an extension.
    static std::filesystem::path CacheFilePath(std::string_view hid, std::string_view kind, std::string_view extension);

    // The picture of kind `photoType` ("l" or "s"): any cached file of the handle (see
    // GetFilePath), else a download. None for an empty handle. Fails with the photo API's error
    // or the download's.
    static qg::Task<std::optional<Bytes>> GetOrDownloadFileAsync(std::string hid, std::string photoType);
    // The path of the handle's cached file, else of a download stored as kind `photoType` ("v").
    // None for an empty handle.
    static qg::Task<std::optional<std::string>> GetOrDownloadFilePathAsync(std::string hid, std::string photoType);

    // True when `hid` is not empty and GetFilePath finds a file.
    static bool HasLocalFile(std::string_view hid);
    // True when "<hid>_v.mp4" exists.
    static bool FileIsMp4(std::string_view hid);
    // The first existing of "<hid>_v.mp4", "<hid>_s.png", "<hid>_l.png" (full path); none when
    // none exists.
    static std::optional<std::string> GetFilePath(std::string_view hid);
    static std::optional<std::string> GetLocalFilePath(std::string_view hid);
    // The bytes of the file GetFilePath names; none when there is none or it cannot be read. A
    // file that is not usable for its type is deleted and gives none. `photoType` is not used.
    static qg::Task<std::optional<Bytes>> LoadFromLocalAsync(std::string hid, std::string photoType);

    // The shared picture download: joins a running bytes download of `loadInfo.hid`; otherwise
    // fails at once when `loadInfo.url` is missing or empty, else asks the photo API for fresh
    // URLs, downloads `fresh.url` and stores it (SaveToLocalAsync) as kind `photoType`.
    static qg::Task<Bytes> DownloadFileAsync(LoadPhotoInfo loadInfo, std::string photoType);
    // The same for a path: answers "<hid>_<fileType>.<fresh.photoType>", or, when another file of
    // the handle made the save write nothing, the path of that file.
    static qg::Task<std::string> DownloadFilePathAsync(LoadPhotoInfo loadInfo, std::string fileType);
    // Writes `fileData` as "<hid>_<fileType>.<extension>" unless the handle already has a file
    // that the lookups find. Fails when the file cannot be written or the handle is empty.
    static qg::Task<void> SaveToLocalAsync(std::string hid, Bytes fileData, std::string extension, std::string fileType);

    // Without the disk cache: joins a running bytes download of the handle, else asks for its
    // URLs and downloads a video as a path (kind "v") or a picture as bytes (kind `photoType`).
    // None for an empty handle or when no URL was obtained.
    static qg::Task<BytesOrPath> GetOrStartDownloadTaskAsync(std::string hid, std::string photoType);

    // Deletes the handle's cache files, as files a display could not use (MediaDownload), on
    // the file thread after the writes already asked for.
    static void DeleteCachedFile(std::string_view hid);
    // Deletes the cache folder with everything in it and creates it again (on the file thread).
    static void ClearAllCache();
    // The number of files directly in the cache folder and the sum of their sizes; (0, 0) when
    // the folder is missing or cannot be read.
    static std::pair<std::int32_t, std::int64_t> GetCacheInfo();
};
