/*
 * Fetches one photo record at a time from the photo API and turns it into a cached file, a gallery
 * save and a persistent download count. GetItemInfoByTag has to succeed first, because
 * DownLoadPhoto works on the record it leaves in the loader. From there the bytes pass through the
 * URL check and the download into the handle cache, and only then are the last photo, the gallery
 * and the count touched. Each change of the count or the last photo is written to disk at once, so
 * memory and file stay in step as long as writes succeed.
 */
#include "content/SvipPhotoLoader.h"

#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "content/MediaDownload.h"
#include "content/TextureRequestManager.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <exception>
#include <stdexcept>

namespace fs = std::filesystem;
using qg::Files;
using qg::Task;

namespace {

bool IsWebUrl(std::string_view url) {
    auto starts = [url](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// Sent for every save the gallery confirms.
void ReportSaved() {
    GameConst::Links().SendBI("download_pic", qg::Json{{"position", "svip"}, {"method", "svip"}});
}

// Captures only the caller's callback and not the loader, so the gallery may answer after the
// loader is gone. The event is sent before the caller hears the result, and an empty callback is
// skipped because calling an empty std::function throws.
std::function<void(bool)> GalleryCallback(std::function<void(bool)> onSaved) {
    return [onSaved = std::move(onSaved)](bool ok) {
        if (ok) ReportSaved();
        if (onSaved) onSaved(ok);
    };
}

} // namespace

// ---- Instance and file ----------------------------------------------------------------------------

SvipPhotoLoader* SvipPhotoLoader::Instance() {
    if (SvipPhotoLoader* current = _instance().Get()) return current;
    qg::GameObject* object = qg::GameObject::Create("SvipPhotoLoader");
    SvipPhotoLoader* loader = object->AddComponent<SvipPhotoLoader>();
    _instance().Reset(loader);
    // Loads the file right away, so the caller gets a loader with its saved count without waiting
    // for the engine to call Start. Start then reads the same file again.
    loader->Initialize();
    object->DontDestroyOnLoad();
    return loader;
}

void SvipPhotoLoader::Start() { Initialize(); }

void SvipPhotoLoader::Initialize() {
    _dataPath = Files::DataPath(fs::path(std::string(DATA_FILE)));
    LoadData();
}

void SvipPhotoLoader::LoadData() {
    // Clearing before the checks means that the early returns below leave a count of 0 and no last
    // photo, not values from a previous load.
    _data = {};
    hasLastItem_ = false;
    if (!Files::Exists(_dataPath)) return;
    std::string why;
    qg::Json tree = qg::ParseJsonText(Files::ReadAllText(_dataPath), &why);
    if (tree.is_discarded() || !tree.is_object()) {
        ToolUtil::LogError("[SvipPhotoLoader] unreadable data file: ", why);
        return;
    }
    try {
        _data = qg::FromJson<SvipPhotoData>(tree);
        auto last = tree.find("lastItem");
        hasLastItem_ = last != tree.end() && last->is_object();
    } catch (const std::exception& e) {
        // Reached when the text is valid JSON but does not fit the record; the whole content is
        // then dropped, with no partial recovery.
        ToolUtil::LogError("[SvipPhotoLoader] unreadable data file: ", e.what());
        _data = {};
        hasLastItem_ = false;
    }
}

void SvipPhotoLoader::SaveData() {
    // Covers a change made before Initialize has set the path. A failed write is only logged:
    // memory keeps the new value, and the next successful save writes it out.
    if (_dataPath.empty()) _dataPath = Files::DataPath(fs::path(std::string(DATA_FILE)));
    if (!Files::WriteAllText(_dataPath, qg::WriteJson(_data, true)))
        qg::Log::Warn("[SvipPhotoLoader] could not write " + std::string(DATA_FILE));
}

// ---- Records --------------------------------------------------------------------------------------

void SvipPhotoLoader::IncrementDownloadCount() {
    ++_data.downloadCount;
    SaveData();
}

void SvipPhotoLoader::SetDownloadCount(int count) {
    _data.downloadCount = count < 0 ? 0 : count;
    SaveData();
}

void SvipPhotoLoader::ResetDownloadCount() { SetDownloadCount(0); }

std::optional<SvipPhotoInfo> SvipPhotoLoader::GetLastItem() const {
    if (!hasLastItem_) return std::nullopt;
    return _data.lastItem;
}

void SvipPhotoLoader::SetLastItem(const SvipPhotoInfo& info) {
    _data.lastItem = info;
    hasLastItem_ = true;
    SaveData();
}

void SvipPhotoLoader::ClearLastItem() {
    _data.lastItem = {};
    hasLastItem_ = false;
    SaveData();
}

// Clears count and last photo with a single write. The record held from GetItemInfoByTag stays, so
// DownLoadPhoto can still be called afterwards.
void SvipPhotoLoader::ResetAll() {
    _data = {};
    hasLastItem_ = false;
    SaveData();
}

// ---- Fetch and download ---------------------------------------------------------------------------

Task<std::pair<bool, SvipPhotoInfo>> SvipPhotoLoader::GetItemInfoByTag(std::string tagKey, int num) {
    // Dropped before the wait, so that a refusal or an exception cannot leave the previous tag's
    // photo to be downloaded by mistake.
    _imageInfoDetail.reset();
    auto ask = TextureRequestManager::URLDataPost(tagKey, num);
    TextureRequestManager::URLDataResult result = co_await ask;
    // URLDataPost answers false without a list for an empty reply, false with an empty list for a
    // refusal, and true with an empty list when the tag has no photos; front() may be read only
    // after these are ruled out.
    if (!result.first || !result.second || result.second->empty() || !result.second->front()) {
        ToolUtil::Log("[SvipPhotoLoader] no photo for tag ", tagKey);
        co_return std::pair<bool, SvipPhotoInfo>(false, SvipPhotoInfo{});
    }
    _imageInfoDetail = *result.second->front();
    const ImageInfo& info = _imageInfoDetail->imageInfo;
    co_return std::pair<bool, SvipPhotoInfo>(true, SvipPhotoInfo{info.hid, std::to_string(info.id),
                                                                 info.IsVideo() ? "mp4" : "png"});
}

Task<SvipPhotoLoader::Result> SvipPhotoLoader::DownLoadPhoto(std::string photoType, std::function<void(bool)> onSaved) {
    if (!_imageInfoDetail) co_return Result();
    // Copied because the member can be reset or replaced by another GetItemInfoByTag during the
    // download.
    const ImageInfo info = _imageInfoDetail->imageInfo;
    // The component can be destroyed during the wait, so members are reached through this
    // reference afterwards and not through `this`.
    qg::Ref<SvipPhotoLoader> self(this);
    if (!info.IsVideo()) {
        // Any kind other than "s" downloads the large picture, yet the cache file is named with
        // photoType exactly as given.
        auto download = DownloadFileAsync(photoType == "s" ? info.s : info.l, info.hid, photoType);
        Bytes bytes = co_await download;
        SvipPhotoLoader* loader = self.Get();
        // With the loader gone the file is already cached and the caller still gets the bytes, but
        // nothing is recorded, counted or sent to the gallery, and onSaved is not called.
        if (!loader) co_return Result(std::in_place_type<Bytes>, std::move(bytes));
        loader->SetLastItem({info.hid, std::to_string(info.id), "png"});
        // The gallery decodes the picture first: one that does not decode is a failed save.
        ToolUtilMedia::DownloadPics("", bytes, info.hid, "png", GalleryCallback(std::move(onSaved)));
        loader->IncrementDownloadCount();
        co_return Result(std::in_place_type<Bytes>, std::move(bytes));
    }
    auto download = DownloadFilePathAsync(info.v, info.hid);
    std::string path = co_await download;
    SvipPhotoLoader* loader = self.Get();
    if (!loader) co_return Result(std::in_place_type<std::string>, std::move(path));
    loader->SetLastItem({info.hid, std::to_string(info.id), "mp4"});
    ToolUtilMedia::DownloadPics(path, std::nullopt, info.hid, "mp4", GalleryCallback(std::move(onSaved)));
    loader->IncrementDownloadCount();
    co_return Result(std::in_place_type<std::string>, std::move(path));
}

Task<SvipPhotoLoader::Bytes> SvipPhotoLoader::Fetch(std::string url, std::string extension) {
    // Returns a failed task instead of throwing, so a bad URL reaches the caller at co_await, just
    // like a failed download.
    if (!IsWebUrl(url)) return Task<Bytes>::FromException(std::make_exception_ptr(std::runtime_error("not an http or https URL: " + url)));
    return MediaDownload::FetchAsync(std::move(url), std::move(extension));
}

Task<SvipPhotoLoader::Bytes> SvipPhotoLoader::DownloadFileAsync(std::string url, std::string hid, std::string fileType) {
    auto fetch = Fetch(url, "png");
    Bytes body = co_await fetch;
    ToolUtil::Log("[SvipPhotoLoader] downloaded ", hid, ", ", body.size(), " bytes");
    // The body is copied here because it is also the answer; the video variant below moves it,
    // since it answers with a path.
    auto save = SaveToLocalAsync(hid, body, "png", fileType);
    co_await save;
    co_return body;
}

Task<std::string> SvipPhotoLoader::DownloadFilePathAsync(std::string url, std::string hid) {
    auto fetch = Fetch(url, "mp4");
    Bytes body = co_await fetch;
    auto save = SaveToLocalAsync(hid, std::move(body), "mp4", "v");
    co_await save;
    // Must name the same handle, kind and extension as the save above, otherwise the returned path
    // would point to a different file.
    co_return PhotoLoader::CacheFilePath(hid, "v", "mp4").string();
}

Task<void> SvipPhotoLoader::SaveToLocalAsync(std::string hid, Bytes fileData, std::string extension, std::string fileType) {
    // The handle is what sets one photo's file name apart from another's; without it, photos of
    // the same kind would overwrite each other.
    if (hid.empty()) throw std::invalid_argument("cannot store a photo without a handle");
    // CacheFilePath passes the handle and the parts through the safe-name helper.
    const fs::path path = PhotoLoader::CacheFilePath(hid, fileType, extension);
    auto write = MediaDownload::StoreAsync(path, std::move(fileData), extension, false);
    // Failed is the one outcome treated as an error; throwing here stops DownLoadPhoto before it
    // records or counts anything.
    if (co_await write == MediaDownload::StoreOutcome::Failed) {
        ToolUtil::LogError("[SvipPhotoLoader] could not store ", path.filename().string());
        throw std::runtime_error("could not store " + path.filename().string());
    }
    ToolUtil::Log("[SvipPhotoLoader] stored ", path.string());
}

void SvipPhotoLoader::DeleteCachedFile(std::string_view hid) { PhotoLoader::DeleteCachedFile(hid); }
