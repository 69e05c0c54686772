/*
 * Finds a photo's file on disk by its handle or downloads and stores it, handing the result out as
 * bytes or as a path. The public calls answer an empty handle at once and pass the rest to
 * coroutines that try the disk first, then ask for URLs, then go through DownloadFileAsync or
 * DownloadFilePathAsync. Those two join a running download or start one, and both kinds end in
 * FetchAndSave, which fetches, then saves. Saving is skipped once the lookups find a file for the
 * handle, so one cached file stands for all kinds of that photo.
 */
#include "content/PhotoLoader.h"

#include "content/ContentFileName.h"
#include "content/MediaDownload.h"
#include "content/TextureRequestManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/storage/Files.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <system_error>

using qg::Files;
using qg::Log;
using qg::Task;
namespace fs = std::filesystem;

namespace {

using Bytes = PhotoLoader::Bytes;

// The downloads running on this loop, by handle: bytes and paths apart.
struct PhotoLoads {
    // The key is the handle alone, without the kind: a request for "l" made while "s" of the same
    // handle is downloading receives the "s" result.
    qg::SharedTasks<std::string, Bytes> bytes;
    qg::SharedTasks<std::string, std::string> paths;
};

// Each loop has its own registries, so a new loop does not join downloads of an earlier one. The
// static pair serves calls made while no loop is current.
PhotoLoads& Loads() {
    if (qg::Loop* loop = qg::Loop::Current()) return loop->Service<PhotoLoads>();
    static PhotoLoads withoutLoop;
    return withoutLoop;
}

// The names the lookups look for, in order: (kind, extension).
constexpr std::array<std::pair<const char*, const char*>, 3> kLookups = {{{"v", "mp4"}, {"s", "png"}, {"l", "png"}}};

bool HasUrl(const LoadPhotoInfo& info) { return info.url && !info.url->empty(); }

std::runtime_error NoUrl(const std::string& hid) { return std::runtime_error("未能获取下载URL, hid: " + hid); }

// Drops the leading dot, so "abc_v.mp4" gives "mp4", the form in which MediaDownload is given
// types here; a name without an extension gives empty text.
std::string ExtensionOf(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// Asks for fresh URLs, downloads them and stores the file as `kind`; answers the body and the
// photo type of the URLs used.
Task<std::pair<Bytes, std::string>> FetchAndSave(std::string hid, std::string kind) {
    Task<LoadPhotoInfo> ask = TextureRequestManager::LoadPhotoUrlByHid(hid);
    LoadPhotoInfo fresh = co_await ask;
    if (!HasUrl(fresh)) throw NoUrl(hid);
    // A reply that has a URL but no type is handled as a picture, and this one value decides both
    // how the body is fetched and which extension the file gets.
    std::string type = fresh.photoType.value_or("png");
    Task<Bytes> download = MediaDownload::FetchAsync(*fresh.url, type);
    Bytes body = co_await download;
    // `body` is copied into the save because it is still needed as the result. A failed save
    // throws here, so the requesters get the error even though the download itself worked.
    Task<void> save = PhotoLoader::SaveToLocalAsync(hid, body, type, kind);
    co_await save;
    co_return std::pair<Bytes, std::string>(std::move(body), std::move(type));
}

Task<Bytes> RunBytesDownload(std::string hid, std::string kind) {
    Task<std::pair<Bytes, std::string>> fetch = FetchAndSave(hid, kind);
    std::pair<Bytes, std::string> result = co_await fetch;
    co_return std::move(result.first);
}

Task<std::string> RunPathDownload(std::string hid, std::string kind) {
    Task<std::pair<Bytes, std::string>> fetch = FetchAndSave(hid, kind);
    std::pair<Bytes, std::string> result = co_await fetch;
    // The extension comes from the URLs the download really used, not from what the caller
    // expected: kind "v" answered with a "png" type is looked for as "<hid>_v.png".
    fs::path own = PhotoLoader::CacheFilePath(hid, kind, result.second);
    if (Files::Exists(own)) co_return own.string();
    // The save wrote nothing because the handle already has a file: that is the one to use.
    if (std::optional<std::string> existing = PhotoLoader::GetLocalFilePath(hid)) co_return *existing;
    co_return own.string();
}

// The disk is tried before the photo API, so a usable cached file costs no request. The handle and
// kind are taken by value, as in the other coroutines here, because references could dangle once
// the coroutine suspends.
Task<std::optional<Bytes>> GetOrDownloadBytes(std::string hid, std::string kind) {
    Task<std::optional<Bytes>> local = PhotoLoader::LoadFromLocalAsync(hid, kind);
    std::optional<Bytes> bytes = co_await local;
    if (bytes) co_return bytes;
    Task<LoadPhotoInfo> ask = TextureRequestManager::LoadPhotoUrlByHid(hid);
    LoadPhotoInfo info = co_await ask;
    Task<Bytes> download = PhotoLoader::DownloadFileAsync(std::move(info), kind);
    Bytes body = co_await download;
    co_return std::optional<Bytes>(std::move(body));
}

Task<std::optional<std::string>> GetOrDownloadPath(std::string hid, std::string kind) {
    if (std::optional<std::string> path = PhotoLoader::GetLocalFilePath(hid)) {
        // The path alone is not enough: a file that fails the check for its extension is not
        // handed out, and control falls through to a download.
        Task<bool> check = MediaDownload::CheckUsableFileAsync(*path, ExtensionOf(*path));
        if (co_await check) co_return path;
    }
    Task<LoadPhotoInfo> ask = TextureRequestManager::LoadPhotoUrlByHid(hid);
    LoadPhotoInfo info = co_await ask;
    Task<std::string> download = PhotoLoader::DownloadFilePathAsync(std::move(info), kind);
    std::string path = co_await download;
    co_return std::optional<std::string>(std::move(path));
}

Task<void> Save(std::string hid, Bytes fileData, std::string extension, std::string kind) {
    if (hid.empty()) throw std::invalid_argument("cannot store a photo without a handle");
    fs::path path = PhotoLoader::CacheFilePath(hid, kind, extension);
    // Looks for any of the lookup names, not just `path`: with "abc_s.png" on disk, saving "abc"
    // as kind "l" writes nothing and still counts as success.
    if (PhotoLoader::HasLocalFile(hid)) co_return;
    Task<MediaDownload::StoreOutcome> write = MediaDownload::StoreAsync(path, std::move(fileData), extension, false);
    // Only Failed is an error; every other outcome lets the caller carry on.
    if (co_await write == MediaDownload::StoreOutcome::Failed) {
        Log::Warn("[PhotoLoader] could not store " + path.filename().string());
        throw std::runtime_error("保存文件失败: " + path.filename().string());
    }
}

Task<PhotoLoader::BytesOrPath> StartDownload(std::string hid, std::string kind) {
    using Result = PhotoLoader::BytesOrPath;
    if (Loads().bytes.IsRunning(hid)) {
        // Only the handle is filled in, which is enough to join. Nothing suspends between the
        // check above and this call, so the download is still registered when DownloadFileAsync
        // looks for it and the missing URL does not raise an error.
        Task<Bytes> running = PhotoLoader::DownloadFileAsync(LoadPhotoInfo{hid, {}, {}, {}}, kind);
        Bytes bytes = co_await running;
        co_return Result(std::in_place_type<Bytes>, std::move(bytes));
    }
    Task<LoadPhotoInfo> ask = TextureRequestManager::LoadPhotoUrlByHid(hid);
    LoadPhotoInfo info = co_await ask;
    // Answered as none here, because passing the empty info on would make the download call fail
    // with an error instead.
    if (!HasUrl(info)) co_return Result();
    // A video is stored as "v" whatever kind was asked for, since the lookups find an mp4 only
    // under that kind. A missing type compares unequal to "mp4" and takes the picture branch.
    if (info.photoType == "mp4") {
        Task<std::string> download = PhotoLoader::DownloadFilePathAsync(std::move(info), "v");
        std::string path = co_await download;
        co_return Result(std::in_place_type<std::string>, std::move(path));
    }
    Task<Bytes> download = PhotoLoader::DownloadFileAsync(std::move(info), kind);
    Bytes bytes = co_await download;
    co_return Result(std::in_place_type<Bytes>, std::move(bytes));
}

// Whether `name` is one of the handle's file names: "<safe>.<ext>" or "<safe>_<kind>.<ext>".
bool IsFileOfHandle(std::string_view name, std::string_view safe) {
    // A name shorter than `safe` fails this comparison, so the substr below cannot start past the
    // end.
    if (name.substr(0, safe.size()) != safe) return false;
    std::string_view rest = name.substr(safe.size());
    // For the handle "abc", "abc_s.png" is cut from "_s.png" to ".png" and accepted. "abcd_s.png"
    // leaves "d_s.png" and is rejected, as is "abc.png.tmp" for its second dot, so files of longer
    // handles with the same beginning are kept.
    if (rest.size() >= 3 && rest[0] == '_' && (rest[1] == 's' || rest[1] == 'l' || rest[1] == 'v')) rest.remove_prefix(2);
    return rest.size() >= 2 && rest[0] == '.' && rest.find('.', 1) == std::string_view::npos;
}

} // namespace

fs::path PhotoLoader::CacheDir() {
    fs::path dir = Files::DataPath("cache/PhotoCache");
    if (!Files::DirectoryExists(dir)) Files::CreateDirectory(dir);
    return dir;
}

// Calls CacheDir, so even a mere lookup creates the folder when it is missing. Each part is made
// safe separately, while the "_" and "." between them are added here.
fs::path PhotoLoader::CacheFilePath(std::string_view hid, std::string_view kind, std::string_view extension) {
    return CacheDir() /
           (ContentFileName::Safe(hid) + "_" + ContentFileName::Safe(kind) + "." + ContentFileName::Safe(extension));
}

Task<std::optional<Bytes>> PhotoLoader::GetOrDownloadFileAsync(std::string hid, std::string photoType) {
    if (hid.empty()) {
        Log::Warn("[PhotoLoader] a photo was asked for without a handle");
        return Task<std::optional<Bytes>>::FromResult(std::nullopt);
    }
    return GetOrDownloadBytes(std::move(hid), std::move(photoType));
}

Task<std::optional<std::string>> PhotoLoader::GetOrDownloadFilePathAsync(std::string hid, std::string photoType) {
    if (hid.empty()) {
        Log::Warn("[PhotoLoader] a photo path was asked for without a handle");
        return Task<std::optional<std::string>>::FromResult(std::nullopt);
    }
    return GetOrDownloadPath(std::move(hid), std::move(photoType));
}

bool PhotoLoader::HasLocalFile(std::string_view hid) { return !hid.empty() && GetFilePath(hid).has_value(); }

bool PhotoLoader::FileIsMp4(std::string_view hid) { return !hid.empty() && Files::Exists(CacheFilePath(hid, "v", "mp4")); }

std::optional<std::string> PhotoLoader::GetFilePath(std::string_view hid) {
    if (hid.empty()) return std::nullopt;
    // The first hit wins whatever kind the caller wants: a handle with both "s" and "l" pictures
    // on disk yields "s".
    for (const auto& [kind, extension] : kLookups) {
        fs::path path = CacheFilePath(hid, kind, extension);
        if (Files::Exists(path)) return path.string();
    }
    return std::nullopt;
}

std::optional<std::string> PhotoLoader::GetLocalFilePath(std::string_view hid) { return GetFilePath(hid); }

Task<std::optional<Bytes>> PhotoLoader::LoadFromLocalAsync(std::string hid, std::string /*photoType*/) {
    std::optional<std::string> path = GetFilePath(hid);
    if (!path) return Task<std::optional<Bytes>>::FromResult(std::nullopt);
    return MediaDownload::ReadUsableFileAsync(*path, ExtensionOf(*path));
}

// Of `loadInfo` only the handle and the presence of a URL matter. The URL itself is not
// downloaded, since FetchAndSave asks for fresh ones when the download starts.
Task<Bytes> PhotoLoader::DownloadFileAsync(LoadPhotoInfo loadInfo, std::string photoType) {
    auto& loads = Loads().bytes;
    std::function<Task<Bytes>()> start = [hid = loadInfo.hid, photoType] { return RunBytesDownload(hid, photoType); };
    // A download of the handle under way answers also a request that brought no URL.
    if (!loads.IsRunning(loadInfo.hid) && !HasUrl(loadInfo))
        return Task<Bytes>::FromException(std::make_exception_ptr(NoUrl(loadInfo.hid)));
    return loads.GetOrStart(loadInfo.hid, start);
}

// Uses a registry of its own, so a path download and a bytes download of one handle may run side
// by side; whichever finds a file already stored skips its write, and RunPathDownload then answers
// with that file.
Task<std::string> PhotoLoader::DownloadFilePathAsync(LoadPhotoInfo loadInfo, std::string fileType) {
    auto& loads = Loads().paths;
    std::function<Task<std::string>()> start = [hid = loadInfo.hid, fileType] { return RunPathDownload(hid, fileType); };
    if (!loads.IsRunning(loadInfo.hid) && !HasUrl(loadInfo))
        return Task<std::string>::FromException(std::make_exception_ptr(NoUrl(loadInfo.hid)));
    return loads.GetOrStart(loadInfo.hid, start);
}

Task<void> PhotoLoader::SaveToLocalAsync(std::string hid, Bytes fileData, std::string extension, std::string fileType) {
    return Save(std::move(hid), std::move(fileData), std::move(extension), std::move(fileType));
}

Task<PhotoLoader::BytesOrPath> PhotoLoader::GetOrStartDownloadTaskAsync(std::string hid, std::string photoType) {
    if (hid.empty()) {
        Log::Warn("[PhotoLoader] a download was asked for without a handle");
        return Task<BytesOrPath>::FromResult(BytesOrPath());
    }
    return StartDownload(std::move(hid), std::move(photoType));
}

void PhotoLoader::DeleteCachedFile(std::string_view hid) {
    if (hid.empty()) return;
    // The folder and the safe name are worked out before the hand-over, so the file thread gets
    // its own copies and never refers to the caller's `hid`.
    MediaDownload::OnFileThread([dir = CacheDir(), safe = ContentFileName::Safe(hid)] {
        std::error_code ec;
        // Matches are gathered first and deleted afterwards, because the standard leaves open
        // whether a directory iterator notices files removed during the walk. If listing stops on
        // an error, those found so far are still deleted.
        std::vector<fs::path> doomed;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (IsFileOfHandle(it->path().filename().string(), safe)) doomed.push_back(it->path());
        if (ec) Log::Warn("[PhotoLoader] could not list the photo cache: " + ec.message());
        for (const fs::path& path : doomed)
            if (!MediaDownload::DropDamaged(path)) Log::Warn("[PhotoLoader] could not delete " + path.filename().string());
    });
}

void PhotoLoader::ClearAllCache() {
    MediaDownload::OnFileThread([dir = CacheDir()] {
        // The folder is created again only if deleting it succeeded; failure of either step gives
        // the same warning.
        if (!Files::DeleteDirectory(dir) || !Files::CreateDirectory(dir)) Log::Warn("[PhotoLoader] could not clear the photo cache");
    });
}

std::pair<std::int32_t, std::int64_t> PhotoLoader::GetCacheInfo() {
    std::error_code ec;
    // Builds the path directly instead of calling CacheDir, so asking for the size does not create
    // the folder.
    fs::path dir = Files::DataPath("cache/PhotoCache");
    std::int32_t count = 0;
    std::int64_t total = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Subfolders, and entries whose type cannot be read, are skipped; the loop's increment
        // then sets `ec` anew, so such an entry does not end the count.
        if (!it->is_regular_file(ec) || ec) continue;
        std::uintmax_t size = it->file_size(ec);
        // Leaves `ec` set, so one unreadable size discards the partial sums and the answer is (0,
        // 0).
        if (ec) break;
        ++count;
        total += static_cast<std::int64_t>(size);
    }
    if (ec) return {0, 0};
    return {count, total};
}
