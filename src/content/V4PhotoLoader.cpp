#include "content/V4PhotoLoader.h"

#include "app/ToolUtil.h"
#include "content/ContentFileName.h"
#include "content/MediaFileCheck.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/storage/Files.h"

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

using qg::Files;
using qg::HttpResponse;
using qg::Task;

namespace {

constexpr std::string_view kPicture = "png";
constexpr std::string_view kVideo = "mp4";
constexpr std::string_view kVideoKind = "v";

// The first bytes of a file; fewer when it is shorter, none when it cannot be read.
V4PhotoLoader::Bytes ReadHead(const fs::path& path, std::size_t count) {
    V4PhotoLoader::Bytes head(count);
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// Whether the file at `path` is a usable stored file of that extension.
bool IsUsableFile(const fs::path& path, std::string_view extension) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    if (extension == kVideo) return MediaFileCheck::IsUsableVideo(ReadHead(path, MediaFileCheck::VideoHeadSize));
    if (extension == kPicture) return MediaFileCheck::IsUsablePicture(Files::ReadAllBytes(path));
    return fs::file_size(path, ec) > 0 && !ec;
}

enum class SaveOutcome { Written, Kept, Failed };

} // namespace

fs::path V4PhotoLoader::CacheDir() {
    fs::path dir = Files::DataPath(fs::path(std::string(CacheFolder)));
    if (!Files::DirectoryExists(dir)) Files::CreateDirectory(dir);
    return dir;
}

std::string V4PhotoLoader::FileName(int id, std::string_view kind, std::string_view extension) {
    return std::to_string(id) + "_" + ContentFileName::Safe(kind) + "." + ContentFileName::Safe(extension);
}

std::optional<std::string> V4PhotoLoader::GetFilePath(int id, std::string_view pngType, std::string_view fileType) {
    const fs::path dir = CacheDir();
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
    if (!MediaFileCheck::IsUsableVideo(ReadHead(video, MediaFileCheck::VideoHeadSize))) {
        qg::Log::Warn("[V4PhotoLoader] stored video of photo " + std::to_string(id) +
                      " is no MP4 file; it will be downloaded again");
        return std::nullopt;
    }
    return video.string();
}

Task<std::optional<V4PhotoLoader::Bytes>> V4PhotoLoader::GetLocalFileBytes(int id, std::string photoType) {
    std::optional<std::string> path = GetFilePath(id, photoType, kPicture);
    if (!path) co_return std::nullopt;
    Task<Bytes> read = Files::ReadAllBytesAsync(*path);
    Bytes bytes = co_await read;
    if (bytes.empty()) {
        // An unreadable file has been logged by the read.
        ToolUtil::LogError("[V4PhotoLoader] 读取本地缓存失败: ", *path, ", 错误: ", "empty or unreadable");
        co_return std::nullopt;
    }
    if (!MediaFileCheck::IsUsablePicture(bytes)) {
        qg::Log::Warn("[V4PhotoLoader] stored picture " + fs::path(*path).filename().string() +
                      " is no usable picture; it will be downloaded again");
        co_return std::nullopt;
    }
    co_return std::move(bytes);
}

Task<V4PhotoLoader::Bytes> V4PhotoLoader::DownloadFileAsync(int id, std::string url, std::string photoType) {
    Task<std::optional<Bytes>> local = GetLocalFileBytes(id, photoType);
    std::optional<Bytes> stored = co_await local;
    if (stored) co_return std::move(*stored);

    // No wait lies between the disk check above (when the file is missing) and the look-up
    // here, so two requests started in one frame share one download.
    const std::string key = std::to_string(id) + "-" + photoType;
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
    if (url.empty()) throw std::runtime_error("无法获取文件下载URL: url=" + url);
    try {
        Task<Bytes> fetch = Fetch(url, std::string(kPicture));
        Bytes bytes = co_await fetch;
        ToolUtil::Log("[V4PhotoLoader] 下载完成: id=", id, ",图片类型:", photoType, " 大小: ", bytes.size(), " 字节");
        Task<void> save = SaveToLocalAsync(id, bytes, std::string(kPicture), photoType);
        co_await save;
        co_return bytes;
    } catch (const std::exception& e) {
        ToolUtil::LogError("[V4PhotoLoader] 下载失败: id=", id, ", 错误: ", e.what());
        throw;
    }
}

Task<std::string> V4PhotoLoader::DownloadVideo(int id, std::string url) {
    if (url.empty()) throw std::runtime_error("无法获取文件下载URL为空 id=" + std::to_string(id));
    try {
        ToolUtil::Log("[V4PhotoLoader] 开始下载: id=", id, ",  URL: ", url);
        Task<Bytes> fetch = Fetch(url, std::string(kVideo));
        Bytes bytes = co_await fetch;
        ToolUtil::Log("[V4PhotoLoader] 下载完成: id=", id, ", 大小: ", bytes.size(), " 字节");
        Task<void> save = SaveToLocalAsync(id, std::move(bytes), std::string(kVideo), std::string(kVideoKind));
        co_await save;
        co_return (CacheDir() / FileName(id, kVideoKind, kVideo)).string();
    } catch (const std::exception& e) {
        ToolUtil::LogError("[V4PhotoLoader] 下载失败: id=", id, ", 错误: ", e.what());
        throw;
    }
}

Task<V4PhotoLoader::Bytes> V4PhotoLoader::Fetch(std::string url, std::string extension) {
    // The client's connect time-out and stall limit end a dead or stalled transfer, the media
    // time-out a slow one, and the media body limit an oversized one.
    Task<HttpResponse> send = qg::HttpClient::Main().Send(
        qg::HttpRequest::Get(url, qg::AppSettings::MediaTimeoutSeconds(), qg::AppSettings::MediaBodyLimitBytes()));
    HttpResponse response = co_await send;
    if (response.result != HttpResponse::Result::Success)
        throw std::runtime_error("下载失败: " + response.error + ", URL: " + url);
    if (response.body.empty()) throw std::runtime_error("下载的数据为空");
    // A server's error page or a picture the decoder refuses is not worth storing.
    if (!MediaFileCheck::IsUsable(response.body, extension)) throw std::runtime_error("下载的数据无法使用, URL: " + url);
    co_return std::move(response.body);
}

Task<void> V4PhotoLoader::SaveToLocalAsync(int id, Bytes fileData, std::string extension, std::string fileType) {
    const fs::path path = CacheDir() / FileName(id, fileType, extension);
    // The check and the write run together on the file thread, after any write queued before.
    Task<SaveOutcome> job = qg::RunOnFileIo([path, extension, data = std::move(fileData)] {
        if (IsUsableFile(path, extension)) return SaveOutcome::Kept;
        return Files::WriteAllBytes(path, data) ? SaveOutcome::Written : SaveOutcome::Failed;
    });
    SaveOutcome outcome = co_await job;
    if (outcome == SaveOutcome::Failed) {
        ToolUtil::LogError("[V4PhotoLoader] 保存文件到本地失败: ", path.string(), ", 错误: ", "write failed");
        throw std::runtime_error("保存文件到本地失败: " + path.filename().string());
    }
    if (outcome == SaveOutcome::Written) ToolUtil::Log("[V4PhotoLoader] 文件已保存到本地: ", path.string());
}

bool V4PhotoLoader::DiscardLocalFile(int id, std::string_view photoType) {
    const bool video = photoType == kVideoKind;
    fs::path path = CacheDir() / FileName(id, photoType, video ? kVideo : kPicture);
    if (!Files::Exists(path)) return true;
    qg::Log::Warn("[V4PhotoLoader] discarding stored file " + path.filename().string());
    return Files::DeleteFile(path);
}

void V4PhotoLoader::ClearAllCache() {
    const fs::path dir = Files::DataPath(fs::path(std::string(CacheFolder)));
    if (!Files::DirectoryExists(dir)) return;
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
