/*
 * Serves photo media by id, from the disk first and from the network second. A download request
 * looks in the cache folder, then joins or starts a task under a key made of id and kind; that
 * task fetches, stores and hands back the result, which is bytes for a picture and a path for a
 * video. Pictures and videos have separate task tables, both held by the current loop, so a
 * request that goes past the disk needs one. Look-ups, saves and discards meet at one file only
 * when they pass the same id, kind and extension to the name builder.
 */
#include "content/V4PhotoLoader.h"

#include "app/ToolUtil.h"
#include "content/ContentFileName.h"
#include "content/MediaDownload.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/storage/Files.h"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

using qg::Files;
using qg::Task;

namespace {

constexpr std::string_view kPicture = "png";
constexpr std::string_view kVideo = "mp4";
constexpr std::string_view kVideoKind = "v";

} // namespace

fs::path V4PhotoLoader::CacheDir() {
    // Resolved on every call instead of being kept, so a folder that was removed in the meantime
    // is made again before a path inside it is used.
    fs::path dir = Files::DataPath(fs::path(std::string(CacheFolder)));
    if (!Files::DirectoryExists(dir)) Files::CreateDirectory(dir);
    return dir;
}

std::string V4PhotoLoader::FileName(int id, std::string_view kind, std::string_view extension) {
    return std::to_string(id) + "_" + ContentFileName::Safe(kind) + "." + ContentFileName::Safe(extension);
}

std::optional<std::string> V4PhotoLoader::GetFilePath(int id, std::string_view pngType, std::string_view fileType) {
    const fs::path dir = CacheDir();
    // An "mp4" request that finds no video falls through to the picture, so its caller can receive
    // a ".png" path and has to look at what came back.
    if (fileType == kVideo) {
        fs::path video = dir / FileName(id, kVideoKind, kVideo);
        if (Files::Exists(video)) return video.string();
    }
    fs::path picture = dir / FileName(id, pngType, kPicture);
    if (Files::Exists(picture)) return picture.string();
    return std::nullopt;
}

std::optional<std::string> V4PhotoLoader::GetLocalFilePath(int id) {
    fs::path video = CacheDir() / FileName(id, kVideoKind, kVideo);
    if (!Files::Exists(video)) return std::nullopt;
    // GetFilePath tests existence only; here the content is tested too. Dropping a damaged video
    // and answering none lets DownloadFilePathAsync go on to fetch it within the same call.
    if (!MediaDownload::IsUsableFile(video, kVideo)) {
        MediaDownload::DropDamaged(video);
        return std::nullopt;
    }
    return video.string();
}

Task<std::optional<V4PhotoLoader::Bytes>> V4PhotoLoader::GetLocalFileBytes(int id, std::string photoType) {
    // Passing "png" as the file type skips the video branch, so the path found can only be the
    // picture of this kind.
    std::optional<std::string> path = GetFilePath(id, photoType, kPicture);
    if (!path) co_return std::nullopt;
    Task<std::optional<Bytes>> read = MediaDownload::ReadUsableFileAsync(*path, std::string(kPicture));
    std::optional<Bytes> bytes = co_await read;
    co_return bytes;
}

Task<V4PhotoLoader::Bytes> V4PhotoLoader::DownloadFileAsync(int id, std::string url, std::string photoType) {
    Task<std::optional<Bytes>> local = GetLocalFileBytes(id, photoType);
    std::optional<Bytes> stored = co_await local;
    // A stored picture ends the call before the URL or the task table is touched, which is why an
    // empty URL is enough for it.
    if (stored) co_return std::move(*stored);

    // No wait lies between the disk check above (when the file is missing) and the look-up
    // here, so two requests started in one frame share one download.
    const std::string key = std::to_string(id) + "-" + photoType;
    // DownloadPicture takes its arguments by value, so the shared task owns its copies and does
    // not depend on the request that started it. A request that joins has its own URL ignored.
    Task<Bytes> shared = Tasks()._loadingTasks.GetOrStart(key, [&] { return DownloadPicture(id, url, photoType); });
    Bytes bytes = co_await shared;
    co_return bytes;
}

Task<std::string> V4PhotoLoader::DownloadFilePathAsync(int id, std::string url) {
    if (std::optional<std::string> stored = GetLocalFilePath(id)) co_return *stored;

    const std::string key = std::to_string(id) + "-v";
    Task<std::string> shared = Tasks()._filePathLoadingTasks.GetOrStart(key, [&] { return DownloadVideo(id, url); });
    std::string path = co_await shared;
    co_return path;
}

Task<V4PhotoLoader::Bytes> V4PhotoLoader::DownloadPicture(int id, std::string url, std::string photoType) {
    // Thrown before the try block, so an empty URL reaches the waiters without the failure log
    // below.
    if (url.empty()) throw std::runtime_error("无法获取文件下载URL: url=" + url);
    try {
        Task<Bytes> fetch = MediaDownload::FetchAsync(url, std::string(kPicture));
        Bytes bytes = co_await fetch;
        ToolUtil::Log("[V4PhotoLoader] 下载完成: id=", id, ",图片类型:", photoType, " 大小: ", bytes.size(), " 字节");
        // The bytes are copied into the save because the waiters still need them afterwards;
        // DownloadVideo can move them, as it returns only a path.
        Task<void> save = SaveToLocalAsync(id, bytes, std::string(kPicture), photoType);
        co_await save;
        co_return bytes;
    } catch (const std::exception& e) {
        ToolUtil::LogError("[V4PhotoLoader] 下载失败: id=", id, ", 错误: ", e.what());
        // Rethrown so that the waiters see the error. A failed save lands here too, so a picture
        // that arrived but could not be stored counts as a failed download.
        throw;
    }
}

Task<std::string> V4PhotoLoader::DownloadVideo(int id, std::string url) {
    if (url.empty()) throw std::runtime_error("无法获取文件下载URL为空 id=" + std::to_string(id));
    try {
        ToolUtil::Log("[V4PhotoLoader] 开始下载: id=", id, ",  URL: ", url);
        Task<Bytes> fetch = MediaDownload::FetchAsync(url, std::string(kVideo));
        Bytes bytes = co_await fetch;
        ToolUtil::Log("[V4PhotoLoader] 下载完成: id=", id, ", 大小: ", bytes.size(), " 字节");
        Task<void> save = SaveToLocalAsync(id, std::move(bytes), std::string(kVideo), std::string(kVideoKind));
        co_await save;
        // Built from the same id, kind and extension as in SaveToLocalAsync, so it names the file
        // that was just stored.
        co_return (CacheDir() / FileName(id, kVideoKind, kVideo)).string();
    } catch (const std::exception& e) {
        ToolUtil::LogError("[V4PhotoLoader] 下载失败: id=", id, ", 错误: ", e.what());
        throw;
    }
}

Task<void> V4PhotoLoader::SaveToLocalAsync(int id, Bytes fileData, std::string extension, std::string fileType) {
    const fs::path path = CacheDir() / FileName(id, fileType, extension);
    Task<MediaDownload::StoreOutcome> job = MediaDownload::StoreAsync(path, std::move(fileData), extension, true);
    MediaDownload::StoreOutcome outcome = co_await job;
    // Failed throws and Written is logged; another outcome returns quietly and counts as success.
    if (outcome == MediaDownload::StoreOutcome::Failed) {
        ToolUtil::LogError("[V4PhotoLoader] 保存文件到本地失败: ", path.string(), ", 错误: ", "write failed");
        throw std::runtime_error("保存文件到本地失败: " + path.filename().string());
    }
    if (outcome == MediaDownload::StoreOutcome::Written) ToolUtil::Log("[V4PhotoLoader] 文件已保存到本地: ", path.string());
}

bool V4PhotoLoader::DiscardLocalFile(int id, std::string_view photoType) {
    // The extension follows from the kind: for id 501, "v" leads to "501_v.mp4" and "s" to
    // "501_s.png".
    const bool video = photoType == kVideoKind;
    fs::path path = CacheDir() / FileName(id, photoType, video ? kVideo : kPicture);
    return MediaDownload::DropDamaged(path);
}

void V4PhotoLoader::ClearAllCache() {
    // The path is put together here because CacheDir() would create the folder; a missing one
    // already counts as empty.
    const fs::path dir = Files::DataPath(fs::path(std::string(CacheFolder)));
    if (!Files::DirectoryExists(dir)) return;
    // The folder is made again only after the deletion succeeded; a failure of either step ends in
    // the error log.
    if (Files::DeleteDirectory(dir) && Files::CreateDirectory(dir)) {
        ToolUtil::Log("[V4PhotoLoader] 所有缓存已清理");
    } else {
        ToolUtil::LogError("[V4PhotoLoader] 清理缓存失败: ", dir.string());
    }
}

V4PhotoLoader::LoadingTasks& V4PhotoLoader::Tasks() {
    qg::Loop* loop = qg::Loop::Current();
    if (!loop) throw std::logic_error("V4PhotoLoader needs the main loop");
    return loop->Service<LoadingTasks>();
}
