/*
 * Answers requests for a photo file by trying the cheapest source first and downloading only when
 * nothing stored is usable. The public overloads reduce a photo record or a plain name to a cache
 * name, extension and URL, then hand over to LoadBytes or LoadPath. These join a load already
 * registered for the same key or start RunBytesLoad or RunPathLoad, which refresh stale URLs,
 * fetch and store through MediaDownload. The bytes route also fills the memory cache, while the
 * path route leaves it alone.
 */
#include "content/ImageLoader.h"

#include "content/ContentFileName.h"
#include "content/ImageCacheManager.h"
#include "content/MediaDownload.h"
#include "content/TextureRequestManager.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/storage/Files.h"

#include <functional>
#include <stdexcept>
#include <utility>

using qg::Files;
using qg::Task;
namespace fs = std::filesystem;

namespace {

using Bytes = ImageLoader::Bytes;

constexpr const char* kNoLocalNoUrl = "无法加载图片：本地缓存不存在且未提供下载URL";
constexpr const char* kPathNoUrl = "文件不存在且未提供下载URL: ";
constexpr const char* kEmptyFileBody = "下载的文件数据为空";

// The loads running on this loop: bytes loads by cache name, path loads by file name.
struct ImageLoads {
    qg::SharedTasks<std::string, Bytes> bytes;
    qg::SharedTasks<std::string, std::string> paths;
};

ImageLoads& Loads() {
    if (qg::Loop* loop = qg::Loop::Current()) return loop->Service<ImageLoads>();
    static ImageLoads withoutLoop;
    return withoutLoop;
}

std::string ExtensionOrPng(std::string_view type) { return type.empty() ? std::string("png") : std::string(type); }

// The result refers into `item`, or to a shared default when the record has no details, so it must
// not be used after the item is moved or destroyed.
const ImageInfo& InfoOf(const PhotoItem& item) {
    static const ImageInfo none;
    return item.imageInfoDetail ? item.imageInfoDetail->imageInfo : none;
}

// A record without details carries no save time and counts as fresh.
bool IsStale(const PhotoItem& item) { return item.imageInfoDetail && ImageLoader::IsOverTime(item.imageInfoDetail->timeDate); }

// A bytes load registered under `name`: disk, else download (after a refresh when `staleItem`
// is given and stale) and save; the bytes go to the memory cache.
Task<Bytes> RunBytesLoad(std::string name, std::string extension, std::string url, std::optional<PhotoItem> staleItem) {
    fs::path file = ImageLoader::CacheFilePath(name, extension);
    Task<std::optional<Bytes>> read = MediaDownload::ReadUsableFileAsync(file, extension);
    std::optional<Bytes> bytes = co_await read;
    if (!bytes) {
        // Tested only after the disk read found nothing, so a stored file is served even without a
        // URL.
        if (url.empty()) throw std::runtime_error(kNoLocalNoUrl);
        if (staleItem && IsStale(*staleItem)) {
            Task<std::string> refresh = TextureRequestManager::UpdateUrlByHid(*staleItem);
            // The refreshed URL may be empty; FetchAsync then fails with its own missing URL
            // error.
            url = co_await refresh;
        }
        Task<Bytes> download = MediaDownload::FetchAsync(url, extension);
        Bytes body = co_await download;
        // A failed write only costs a download next time: the bytes are still answered.
        Task<MediaDownload::StoreOutcome> save = MediaDownload::StoreAsync(file, body, extension, false);
        // Waiting here keeps the load registered until the write has ended. The body was passed as
        // a copy, since it is still needed as the answer.
        co_await save;
        bytes = std::move(body);
    }
    // Add takes its bytes by value, so this copies them and leaves the original to be moved out as
    // the result.
    ImageCacheManager::Add(name, *bytes);
    co_return std::move(*bytes);
}

Task<Bytes> LoadBytes(std::string name, std::string extension, std::string url, std::optional<PhotoItem> staleItem) {
    // A hit gives a task that is already finished, and neither the disk nor the registry is
    // touched.
    if (std::optional<Bytes> held = ImageCacheManager::Get(name)) return Task<Bytes>::FromResult(std::move(*held));
    // The lambda refers to this function's parameters, so it may only be called before LoadBytes
    // returns.
    std::function<Task<Bytes>()> start = [&] { return RunBytesLoad(name, extension, url, staleItem); };
    return Loads().bytes.GetOrStart(name, start);
}

// A path load registered under the file name: download (after a refresh when stale) and save.
Task<std::string> RunPathLoad(fs::path path, std::string extension, std::string url, std::optional<PhotoItem> staleItem) {
    // Taken from the path, so the error texts show the name as stored on disk, extension included.
    std::string fileName = path.filename().string();
    if (url.empty()) throw std::runtime_error(kPathNoUrl + fileName);
    if (staleItem && IsStale(*staleItem)) {
        Task<std::string> refresh = TextureRequestManager::UpdateUrlByHid(*staleItem);
        url = co_await refresh;
        // The refresh replaces the URL, so the earlier test no longer covers it; testing again
        // gives a refused refresh the same error as a missing URL.
        if (url.empty()) throw std::runtime_error(kPathNoUrl + fileName);
    }
    Task<Bytes> download = MediaDownload::FetchAsync(url, extension, kEmptyFileBody);
    Bytes body = co_await download;
    // The answer is a path, so it must name a file that is there.
    Task<MediaDownload::StoreOutcome> save = MediaDownload::StoreAsync(path, std::move(body), extension, false);
    // With keepUsable false the outcome is either Written or Failed, so an older file at this path
    // is overwritten and never reported as Kept.
    if (co_await save == MediaDownload::StoreOutcome::Failed) throw std::runtime_error("文件保存失败: " + fileName);
    co_return path.string();
}

Task<std::string> LoadPath(std::string cacheName, std::string extension, std::string url, std::optional<PhotoItem> staleItem) {
    fs::path path = ImageLoader::CacheFilePath(cacheName, extension);
    Task<bool> check = MediaDownload::CheckUsableFileAsync(path, extension);
    // A usable file on disk is answered before the registry is asked, so only requests that need a
    // download share a load.
    if (co_await check) co_return path.string();
    // Captured by value, so the lambda depends on nothing in this coroutine's frame.
    std::function<Task<std::string>()> start = [path, extension, url, staleItem] {
        return RunPathLoad(path, extension, url, staleItem);
    };
    Task<std::string> load = Loads().paths.GetOrStart(path.filename().string(), start);
    std::string result = co_await load;
    co_return result;
}

// Wraps the path in an optional for the overload that may answer none; a failed load still raises
// its error here.
Task<std::optional<std::string>> LoadPathOrNone(std::string fileName, std::string extension, std::string url) {
    Task<std::string> load = LoadPath(std::move(fileName), std::move(extension), std::move(url), std::nullopt);
    std::string path = co_await load;
    co_return std::optional<std::string>(std::move(path));
}

Task<std::optional<Bytes>> PhotoBytes(PhotoItem photoItem, std::string toString) {
    const ImageInfo& info = InfoOf(photoItem);
    // A video ignores `toString` and goes through the overload by name, which downloads from
    // `info.v`; the overload by item would take `info.l` for kind "v". No item is passed on, so no
    // staleness check is made for it.
    Task<Bytes> load = info.IsVideo() ? ImageLoader::LoadFileAsync(photoItem.ToString("v"), "mp4", info.v)
                                      : ImageLoader::LoadFileAsync(photoItem, toString);
    Bytes bytes = co_await load;
    if (bytes.empty()) co_return std::nullopt;
    co_return std::optional<Bytes>(std::move(bytes));
}

} // namespace

fs::path ImageLoader::CacheDir() {
    fs::path dir = Files::DataPath("cache/ImageCache");
    // Checked on every call, so the folder comes back if it was deleted while the program runs.
    if (!Files::DirectoryExists(dir)) Files::CreateDirectory(dir);
    return dir;
}

fs::path ImageLoader::CacheFilePath(std::string_view fileName, std::string_view type) {
    // Name and extension are made safe separately and the dot is added between them: "cat_7_s"
    // with an empty type gives "cat_7_s.png".
    return CacheDir() / (ContentFileName::Safe(fileName) + "." + ContentFileName::Safe(ExtensionOrPng(type)));
}

Task<Bytes> ImageLoader::LoadFileAsync(PhotoItem photoItem, std::string toString) {
    const ImageInfo& info = InfoOf(photoItem);
    std::string extension = toString == "v" ? "mp4" : "png";
    // URL and name are copied into locals first, because `info` refers into `photoItem`, which is
    // moved away in the final call. Any kind other than "s" takes the large picture's URL.
    std::string url = toString == "s" ? info.s : info.l;
    std::string name = photoItem.ToString(toString);
    return LoadBytes(std::move(name), std::move(extension), std::move(url), std::move(photoItem));
}

Task<Bytes> ImageLoader::LoadFileAsync(std::string fileName, std::string type, std::string url) {
    return LoadBytes(std::move(fileName), ExtensionOrPng(type), std::move(url), std::nullopt);
}

Task<std::string> ImageLoader::LoadFilePathAsync(PhotoItem photoItem) {
    const ImageInfo& info = InfoOf(photoItem);
    // Kept as a plain bool because it is still read in the call that moves the item `info` points
    // into.
    bool video = info.IsVideo();
    std::string url = video ? info.v : info.s;
    std::string name = photoItem.ToString(video ? "v" : "s");
    return LoadPath(std::move(name), video ? "mp4" : "png", std::move(url), std::move(photoItem));
}

Task<std::optional<std::string>> ImageLoader::LoadFilePathAsync(std::string fileName, std::string type, std::string url) {
    if (fileName.empty()) return Task<std::optional<std::string>>::FromResult(std::nullopt);
    return LoadPathOrNone(std::move(fileName), ExtensionOrPng(type), std::move(url));
}

Task<std::optional<Bytes>> ImageLoader::GetPhotoBytes(PhotoItem photoItem, std::string toString) {
    return PhotoBytes(std::move(photoItem), std::move(toString));
}

bool ImageLoader::IsOverTime(std::string_view saveTime) { return ImageInfoDetail::AreUrlsStale(saveTime, qg::Time::UtcNow()); }

// Tests existence only; a damaged file still counts until a load checks and drops it.
bool ImageLoader::HasPath(std::string_view fileName) { return Files::Exists(CacheFilePath(fileName, "png")); }

void ImageLoader::ClearLocalCache() {
    // The folder is resolved here, on the calling thread, and only the deletion is queued. Entries
    // in the memory cache stay and can still be served.
    MediaDownload::OnFileThread([dir = CacheDir()] {
        Files::DeleteDirectory(dir);
        Files::CreateDirectory(dir);
    });
}

void ImageLoader::DeleteCachedFile(std::string_view fileName, std::string_view type) {
    // The memory entry goes at once and under the raw name, the key that loads store it by; the
    // file, under its safe name, is dropped by queued work. Without this removal the next request
    // would get the rejected bytes again from memory.
    ImageCacheManager::Remove(std::string(fileName));
    MediaDownload::Discard(CacheFilePath(fileName, type));
}
