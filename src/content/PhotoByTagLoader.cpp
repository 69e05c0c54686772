/*
 * Downloads the pictures and videos of a level's character tag and keeps their records, per level,
 * in one JSON file. LoaderPhotoByTagAndNumLover requests new records, stores them and then
 * downloads their files; LoaderPhotoById takes records in hand and fetches the pictures that are
 * not there locally. Both end a photo in FinishPhoto, which unlocks it and adds it to the player's
 * photos. The store belongs to the running loop and is read on first use through Storage. A stored
 * file that cannot be used holds up saving until it has been moved aside or deleted.
 */
#include "content/PhotoByTagLoader.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/LevelType.h"
#include "app/ToolUtil.h"
#include "content/GamePhotoItem.h"
#include "content/GamePhotoManager.h"
#include "content/TextureRequestManager.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using qg::Files;
using qg::Log;
using qg::Task;

namespace {

constexpr std::string_view kLogPrefix = "[PhotoByTagLoader] ";

std::string CountText(const char* before, int k, int n, const char* after) {
    return std::string(before) + std::to_string(k) + "/" + std::to_string(n) + after;
}

void Report(const PhotoByTagLoader::ProgressCallback& callback, float progress, const std::string& text) {
    if (callback) callback(progress, text);
}

// The first argument may be fractional, for the steps within a photo: for photo 2 of 4 the small
// picture reports (2 - 0.7) / 4 = 0.325, the video 0.475 and the end 0.5. The callers divide by n
// only inside a loop over n records, so it is at least 1.
float Progress(double done, int n) { return static_cast<float>(done / n); }

bool HasPhotoId(const PhotoByTagLoader::ImageInfoDetailList& list, int id) {
    return std::any_of(list.begin(), list.end(), [id](const auto& r) { return r && r->imageInfo.id == id; });
}

} // namespace

// The store of the running loop.
struct PhotoByTagLoader::State {
    // Empty means not read yet; a store without photos is a set value, so it is not read again.
    std::optional<PhotoDataStorage> photoStorage;
    // The file on disk cannot be used and is still where the next write would go.
    bool unusableFileInPlace = false;
};

PhotoByTagLoader::State& PhotoByTagLoader::StateOfLoop() {
    if (qg::Loop* loop = qg::Loop::Current()) return loop->Service<State>();
    static State withoutLoop;
    return withoutLoop;
}

PhotoByTagLoader::LevelPhotoData::LevelPhotoData(int level, std::string loverTag, ImageInfoDetailList imageInfos)
    : level(level), loverTag(std::move(loverTag)), imageInfos(std::move(imageInfos)), saveTime(qg::Time::UtcNow()) {}

// ---- Storage ------------------------------------------------------------------------------------

fs::path PhotoByTagLoader::StoragePath() { return Files::DataPath(fs::path(std::string(FileName))); }

void PhotoByTagLoader::InitializeStorage() {
    State& state = StateOfLoop();
    // Reading again would lose changes that a failed save has left in memory only.
    if (state.photoStorage) return;
    state.unusableFileInPlace = false;
    const fs::path path = StoragePath();
    if (Files::Exists(path)) {
        std::string why = "it cannot be read";
        if (std::optional<std::string> text = Files::TryReadAllText(path)) {
            qg::Json tree = qg::ParseJsonText(*text, &why);
            if (!tree.is_discarded() && !tree.is_object()) {
                why = "not a JSON object";
            } else if (!tree.is_discarded()) {
                try {
                    PhotoDataStorage storage = qg::FromJson<PhotoDataStorage>(tree);
                    // A null record has no photo: nothing downstream should meet one.
                    for (LevelPhotoData& entry : storage.levelPhotos) {
                        std::erase(entry.imageInfos, nullptr);
                    }
                    // Set only once binding has succeeded: when FromJson throws, this stays empty
                    // and control goes on to the handling of an unusable file below.
                    state.photoStorage = std::move(storage);
                    return;
                } catch (const qg::JsonBindError& e) {
                    why = e.what();
                }
            }
        }
        ToolUtil::LogError("加载照片数据失败: " + why);
        // The damaged file is kept for a look later; nothing is written over it before then.
        state.unusableFileInPlace = true;
        std::string message = std::string(kLogPrefix) + path.filename().string() + " is not usable (" + why +
                              "); starting with no stored character photos";
        // The flag must be up before this call, which lowers it on success and answers from it.
        // After a failed move it stays up, and SaveStorage tries the move again before it writes.
        if (MoveUnusableFileAside()) {
            message += ", the file is kept as " + path.filename().string() + ".corrupt";
        } else {
            message += "; the file could not be moved aside, so it is left as it is and nothing is saved over it";
        }
        Log::Error(message);
    }
    state.photoStorage = PhotoDataStorage{};
}

// Goes through StateOfLoop, not Storage: InitializeStorage calls this while photoStorage is still
// empty, and Storage would start the loading over.
bool PhotoByTagLoader::MoveUnusableFileAside() {
    State& state = StateOfLoop();
    if (Files::MoveAside(StoragePath())) state.unusableFileInPlace = false;
    return !state.unusableFileInPlace;
}

PhotoByTagLoader::PhotoDataStorage& PhotoByTagLoader::Storage() {
    InitializeStorage();
    return *StateOfLoop().photoStorage;
}

void PhotoByTagLoader::SaveStorage() {
    // Comes first because on first use it reads the file, which may raise the flag tested below.
    PhotoDataStorage& storage = Storage();
    storage.lastUpdateTime = qg::Time::UtcNow();
    State& state = StateOfLoop();
    // While the unusable file cannot be moved, the write is skipped, because it would replace the
    // content that is to be kept.
    if (state.unusableFileInPlace && !MoveUnusableFileAside()) {
        ToolUtil::LogError("保存照片数据失败: the unusable file could not be moved aside");
        Log::Error(std::string(kLogPrefix) + "saving failed: the unusable " + std::string(FileName) +
                   " could not be moved aside; the change is kept in memory");
        return;
    }
    if (!Files::WriteAllText(StoragePath(), qg::WriteJson(storage, /*indented=*/true))) {
        ToolUtil::LogError("保存照片数据失败: the write failed");
        Log::Error(std::string(kLogPrefix) + "saving " + std::string(FileName) +
                   " failed; the change is kept in memory and written with the next one");
    }
}

// The pointer leads into levelPhotos: do not keep it past a call that adds or removes an entry.
PhotoByTagLoader::LevelPhotoData* PhotoByTagLoader::FindLevel(int level) {
    for (LevelPhotoData& entry : Storage().levelPhotos) {
        if (entry.level == level) return &entry;
    }
    return nullptr;
}

void PhotoByTagLoader::AddToStorage(int level, const std::string& loverTag, const ImageInfoDetailList& imageInfos) {
    // An entry that exists keeps its own loverTag; the argument counts only for a new one. Each
    // record is checked against the list as it grows: an entry with ids 5 and 7 given 7, 9, 9 ends
    // with 5, 7, 9.
    if (LevelPhotoData* entry = FindLevel(level)) {
        for (const auto& record : imageInfos) {
            if (!record) continue;
            if (HasPhotoId(entry->imageInfos, record->imageInfo.id)) {
                ToolUtil::Log("Level " + std::to_string(level) + " 中已存在图片 ID=" + std::to_string(record->imageInfo.id));
                continue;
            }
            entry->imageInfos.push_back(record);
        }
        entry->saveTime = qg::Time::UtcNow();
    } else {
        // One record per photo id, as a later batch would be merged.
        ImageInfoDetailList records;
        for (const auto& record : imageInfos) {
            if (record && !HasPhotoId(records, record->imageInfo.id)) records.push_back(record);
        }
        // Counted before the list is moved into the new entry, for the log line below.
        const std::size_t count = records.size();
        Storage().levelPhotos.emplace_back(level, loverTag, std::move(records));
        ToolUtil::Log("为 Level " + std::to_string(level) + " 创建新数据，包含 " + std::to_string(count) + " 张图片");
    }
    SaveStorage();
}

// The list is a copy but its records are the stored ones, so a change to a record shows in the
// store and reaches the file with the next save.
PhotoByTagLoader::ImageInfoDetailList PhotoByTagLoader::GetStoredPhotosByLevel(int level) {
    if (const LevelPhotoData* entry = FindLevel(level)) return entry->imageInfos;
    return {};
}

bool PhotoByTagLoader::HasStoredPhotos(int level) {
    const LevelPhotoData* entry = FindLevel(level);
    // An entry may have no photos, since null records are dropped both on loading and on adding.
    return entry && !entry->imageInfos.empty();
}

std::optional<PhotoByTagLoader::TimePoint> PhotoByTagLoader::GetStoredDataTime(int level) {
    if (const LevelPhotoData* entry = FindLevel(level)) return entry->saveTime;
    return std::nullopt;
}

void PhotoByTagLoader::ClearStoredPhotos(int level) {
    std::erase_if(Storage().levelPhotos, [level](const LevelPhotoData& entry) { return entry.level == level; });
    SaveStorage();
}

void PhotoByTagLoader::ClearAllStoredPhotos() {
    // Loading first means that an unusable file is set aside, if it can be moved, instead of being
    // deleted below.
    InitializeStorage();
    State& state = StateOfLoop();
    state.photoStorage = PhotoDataStorage{};
    // Deleting also gets rid of an unusable file that could not be moved, so saving can go on. If
    // the deletion fails, the flag keeps its value.
    if (Files::Exists(StoragePath()) && Files::DeleteFile(StoragePath())) state.unusableFileInPlace = false;
}

void PhotoByTagLoader::SaveDownloadLog(int, int) {}

// ---- Configuration ------------------------------------------------------------------------------

std::string PhotoByTagLoader::GetLoverTag(int level) {
    const std::shared_ptr<GameConfig> config = GameConst::gameConfig();
    if (!config) return {};
    // Found by LevelId, not by position in the list; the first match wins.
    for (const LoverInfoItem& item : config->LoverInfo) {
        if (item.LevelId == level) return item.tag;
    }
    return {};
}

// ---- Loading ------------------------------------------------------------------------------------

void PhotoByTagLoader::FinishPhoto(int level, int id, int k, int n, const ProgressCallback& progressCallback) {
    Links().UnlockCharacter(level, id);
    Report(progressCallback, Progress(k, n), CountText("图片 ", k, n, " 完成"));
    // Without a manager the photo is still unlocked, but not added to the player's photos.
    if (GamePhotoManager* photos = GamePhotoManager::Instance()) {
        photos->AddToMyPhotos(GamePhotoItem{LevelType::Lover, level, id});
    }
}

Task<void> PhotoByTagLoader::LoaderPhotoByTagAndNumLover(int level, int num, ProgressCallback progressCallback) {
    const std::shared_ptr<GameConfig> config = GameConst::gameConfig();
    if (!config || level >= static_cast<int>(config->LoverInfo.size())) co_return;
    const std::string tag = GetLoverTag(level);
    if (tag.empty()) co_return;

    // Nothing is caught in this coroutine: an error from the request or a download ends the batch
    // and reaches whoever awaits it.
    TextureRequestManager::URLDataResult reply = co_await TextureRequestManager::URLDataPost(tag, num);
    if (!reply.first || !reply.second || reply.second->empty()) co_return;
    // The records of this batch, kept here: the store may grow meanwhile.
    const ImageInfoDetailList records = std::move(*reply.second);
    // Stored before the downloads, so the records are kept even if one of those throws. The loop
    // below still takes the whole batch, so a photo the store already held is downloaded and
    // finished again.
    AddToStorage(level, tag, records);

    const int n = static_cast<int>(records.size());
    int k = 0;
    for (const std::shared_ptr<ImageInfoDetail>& record : records) {
        // Null records count too, so that k stays in step with n: in a batch of a null and one
        // photo, the photo is reported as 2/2.
        ++k;
        if (!record) continue;
        // A copy: the record may be refreshed in place by others while a download is under way.
        const ImageInfo info = record->imageInfo;
        Report(progressCallback, Progress(k, n), CountText("开始下载图片 ", k, n, ""));
        if (!info.s.empty()) {
            Report(progressCallback, Progress(k - 0.7, n), "下载小图中...");
            co_await V4PhotoLoader::DownloadFileAsync(info.id, info.s, "s");
        }
        // A video's record may name the video itself as its large picture: that is no picture.
        if (!info.l.empty() && info.l != info.v) {
            Report(progressCallback, Progress(k - 0.4, n), "下载大图中...");
            co_await V4PhotoLoader::DownloadFileAsync(info.id, info.l, "l");
        }
        if (!info.v.empty()) {
            Report(progressCallback, Progress(k - 0.1, n), "下载视频中...");
            co_await V4PhotoLoader::DownloadFilePathAsync(info.id, info.v);
        }
        FinishPhoto(level, info.id, k, n, progressCallback);
    }
    SaveDownloadLog(level, n);
}

Task<void> PhotoByTagLoader::LoaderPhotoById(int level, ImageInfoDetailList imageInfoDetail, ProgressCallback progressCallback) {
    const int n = static_cast<int>(imageInfoDetail.size());
    int k = 0;
    for (const std::shared_ptr<ImageInfoDetail>& record : imageInfoDetail) {
        ++k;
        if (!record) continue;
        // The URLs and their time are copied together, so the expiry test fits the URLs used even
        // if the record is refreshed during an await.
        const ImageInfo info = record->imageInfo;
        const std::string timeDate = record->timeDate;

        std::optional<V4PhotoLoader::Bytes> large = co_await V4PhotoLoader::GetLocalFileBytes(info.id, "l");
        std::optional<V4PhotoLoader::Bytes> small = co_await V4PhotoLoader::GetLocalFileBytes(info.id, "s");
        // One missing size is enough to fetch both again.
        if (!large || !small) {
            std::string largeUrl = info.l;
            std::string smallUrl = info.s;
            bool download = true;
            if (ToolUtil::IsOverTime(timeDate)) {
                LoadPhotoInfo fresh = co_await TextureRequestManager::LoadPhotoUrlByHid(info.hid);
                // Without a URL the whole run ends here: photos finished before stay finished, and
                // later records are not reached.
                if (!fresh.url || fresh.url->empty()) {
                    ToolUtil::LogError("无法获取文件下载URL: hid=" + info.hid);
                    co_return;
                }
                if (fresh.photoType && *fresh.photoType == "mp4") {
                    // The fresh URL is the video's: no picture is fetched from it.
                    download = false;
                } else {
                    largeUrl = *fresh.url;
                    // When the reply names no small picture, its one URL serves both kinds.
                    smallUrl = fresh.s && !fresh.s->empty() ? *fresh.s : *fresh.url;
                }
            }
            // The stored record keeps its URLs in every case.
            Report(progressCallback, Progress(k, n), CountText("开始下载图片 ", k, n, ""));
            if (download) {
                Report(progressCallback, Progress(k - 0.4, n), "下载大图中...");
                co_await V4PhotoLoader::DownloadFileAsync(info.id, largeUrl, "l");
                Report(progressCallback, Progress(k - 0.4, n), "下载小图中...");
                co_await V4PhotoLoader::DownloadFileAsync(info.id, smallUrl, "s");
            }
        }
        // Reached whether both files were local, were just fetched, or were passed over because
        // the fresh URL is a video's; the photo is unlocked in each case.
        FinishPhoto(level, info.id, k, n, progressCallback);
    }
}

Task<void> PhotoByTagLoader::LoadWonLevelPhoto(int level) {
    try {
        // Asks for one record, with an empty callback, which Report skips. The await stands inside
        // the try because that is where the coroutine's error is thrown; it is logged here and
        // goes no further.
        co_await LoaderPhotoByTagAndNumLover(level, 1, {});
    } catch (const std::exception& e) {
        Log::Warn(std::string(kLogPrefix) + "the character photo of level " + std::to_string(level) +
                  " could not be loaded: " + e.what());
    } catch (...) {
        Log::Warn(std::string(kLogPrefix) + "the character photo of level " + std::to_string(level) +
                  " could not be loaded");
    }
}
