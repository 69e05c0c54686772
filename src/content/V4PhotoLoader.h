#pragma once
#include "platform/core/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The disk cache of the media of photos known by their numeric photo id (the level photo sets
// and the character photos), in "cache/V4PhotoCache" under the data folder:
//   "<id>_s.png"  small picture, "<id>_l.png"  large picture, "<id>_v.mp4"  video,
// each exactly the bytes received ("png" says nothing about the encoding). A picture takes the
// kind its caller passes; a kind that is not a safe handle (see ContentFileName) is replaced by
// its digest, so no name can leave the folder.
//
// A stored file is served without any network access. A missing file is downloaded from the
// caller's URL and stored; concurrent requests for one file (one id and kind) share one
// download, whose result or error every waiter receives, and the next request after a failure
// starts afresh. A caller that expects the file to be stored already passes an empty URL: it
// is then answered only from the disk or from a download under way, otherwise it fails.
//
// Downloads and stored files count only when they look usable (MediaDownload, the path every
// photo cache takes): a picture whose header reads as PNG or JPEG of a sensible size, a
// video that starts like an MP4 file. A download that is anything else (a server's error page
// served as a success, a picture the decoder refuses) fails and is not stored. A stored file
// that is anything else is removed and counts as missing, so the next download replaces it, as
// does a file that a display could not decode or prepare and gave back with DiscardLocalFile.
// Writes are atomic and happen on the file thread.
//
// Downloads are plain GETs limited by the HTTP client's connect time-out and stall limit, so a
// stalled transfer fails its waiters instead of blocking its file. Errors (std::runtime_error)
// reach the awaiter: an empty URL with nothing stored or under way, a failed request, an empty
// body, a body that is no usable picture or video, a failed write. Nothing is retried here.
// Main loop only.
class V4PhotoLoader {
public:
    V4PhotoLoader() = delete;

    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::string_view CacheFolder = "cache/V4PhotoCache";

    // The cache folder under the current data folder; created when missing.
    static std::filesystem::path CacheDir();
    // "<id>_<kind>.<extension>", kind and extension passed through ContentFileName::Safe.
    static std::string FileName(int id, std::string_view kind, std::string_view extension);

    // With fileType "mp4": the stored video when it exists; otherwise (any fileType) the stored
    // picture "<id>_<pngType>.png" when it exists; otherwise none. Existence only.
    static std::optional<std::string> GetFilePath(int id, std::string_view pngType, std::string_view fileType);
    // The path of the stored video when it exists and looks like an MP4 file, otherwise none
    // (a stored video that does not is removed).
    static std::optional<std::string> GetLocalFilePath(int id);
    // The bytes of the stored picture of that kind; none (at once, without waiting) when it is
    // missing, and none when it cannot be read or is no usable picture (which is removed).
    static qg::Task<std::optional<Bytes>> GetLocalFileBytes(int id, std::string photoType);

    // The picture of that kind: stored, else from a download of it under way, else downloaded
    // from `url` and stored. Fails with "无法获取文件下载URL: url=" for an empty URL with
    // neither, "下载失败: <transport error>, URL: <url>" for a failed request,
    // "下载的数据为空" for an empty body and "下载的数据无法使用, URL: <url>" for a body that is
    // no usable picture.
    static qg::Task<Bytes> DownloadFileAsync(int id, std::string url, std::string photoType);
    // The same for the video; yields the stored file's path. An empty URL with nothing stored
    // or under way fails with "无法获取文件下载URL为空 id=<id>", a body that is no MP4 file
    // with "下载的数据无法使用, URL: <url>".
    static qg::Task<std::string> DownloadFilePathAsync(int id, std::string url);

    // Stores the bytes as "<id>_<fileType>.<extension>" unless a usable file of that name is
    // there already (an unusable one is replaced). Fails when the write fails.
    static qg::Task<void> SaveToLocalAsync(int id, Bytes fileData, std::string extension, std::string fileType);

    // Removes a stored file that turned out not to decode ("s", "l") or not to prepare ("v"),
    // so that the next request downloads it again. True when it is gone afterwards.
    static bool DiscardLocalFile(int id, std::string_view photoType);

    // Empties the cache folder. Downloads under way write into the new one.
    static void ClearAllCache();

private:
    // The downloads under way, by key ("501-s", "501-v"); they belong to the loop that runs
    // them, so a new loop starts with none.
    struct LoadingTasks {
        qg::SharedTasks<std::string, Bytes> _loadingTasks;
        qg::SharedTasks<std::string, std::string> _filePathLoadingTasks;
    };
    static LoadingTasks& Tasks();

    static qg::Task<Bytes> DownloadPicture(int id, std::string url, std::string photoType);
    static qg::Task<std::string> DownloadVideo(int id, std::string url);
};
