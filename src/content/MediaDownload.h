#pragma once
#include "platform/core/Task.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one path by which the photo caches (ImageLoader, V4PhotoLoader, PhotoLoader,
// SvipPhotoLoader) fetch, store and serve media files, so that they all judge files alike:
// - a download is one GET with the media time-out and body limit (AppSettings) on top of the
//   HTTP client's connect time-out and stall limit; its body counts only when MediaFileCheck
//   takes it for the file's extension, so a server's error page is never kept as a photo;
// - a stored file is written atomically (temporary file and rename, Files::WriteAllBytes) on the
//   file thread, after the file work already asked for;
// - a stored file that is no longer usable (damaged, cut short, an error page of an older
//   version) is removed, with a warning, and counts as missing, so that the next request
//   downloads it again; a display that cannot decode or play a stored file hands it back to
//   its cache, which removes it the same way (Discard, DropDamaged).
class MediaDownload {
public:
    MediaDownload() = delete;

    using Bytes = std::vector<std::uint8_t>;

    // The error texts of a download.
    static constexpr std::string_view NoUrl = "下载URL不能为空";
    static constexpr std::string_view EmptyBody = "下载的数据为空";

    // One GET of `url` for a file of `extension` ("mp4" for a video, any other for a picture).
    // Fails with NoUrl (an std::invalid_argument) for an empty URL, "下载失败: <error>, URL:
    // <url>" for a failed transfer (one over the time-out or the body limit included),
    // `emptyBody` for an empty body and "下载的数据无法使用, URL: <url>" for a body that
    // MediaFileCheck::IsUsable refuses for the extension.
    static qg::Task<Bytes> FetchAsync(std::string url, std::string extension, std::string emptyBody = std::string(EmptyBody));

    // Up to `limit` bytes of the file's start (all of it for 0); none when it cannot be opened
    // or read.
    static std::optional<Bytes> ReadHead(const std::filesystem::path& path, std::size_t limit);
    // Whether the stored file exists and is usable for `extension`, judged from its head for a
    // video and from the whole file for a picture (whose header may sit behind metadata).
    static bool IsUsableFile(const std::filesystem::path& path, std::string_view extension);
    // Removes a stored file found unusable, with a warning naming it. True when it is gone.
    static bool DropDamaged(const std::filesystem::path& path);

    // The bytes of a stored file, read on the file thread: none when it is missing or cannot
    // be read; a file that is not usable for `extension` is dropped (DropDamaged) and gives none.
    static qg::Task<std::optional<Bytes>> ReadUsableFileAsync(std::filesystem::path path, std::string extension);
    // Whether a stored file exists and is usable (IsUsableFile), judged on the file thread; an
    // unusable one is dropped.
    static qg::Task<bool> CheckUsableFileAsync(std::filesystem::path path, std::string extension);

    enum class StoreOutcome { Written, Kept, Failed };
    // Writes the bytes as the file, atomically, on the file thread. With `keepUsable` a usable
    // file already there is kept as it is (Kept) and an unusable one replaced.
    static qg::Task<StoreOutcome> StoreAsync(std::filesystem::path path, Bytes bytes, std::string extension, bool keepUsable);

    // A stored file that a display could not decode or play: dropped on the file thread, after
    // the writes already asked for (at once without a loop).
    static void Discard(std::filesystem::path path);
    // Runs `fn` on the file thread after the file work already asked for, or at once without a
    // loop.
    static void OnFileThread(std::function<void()> fn);
};
