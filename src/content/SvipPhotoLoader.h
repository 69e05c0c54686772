#pragma once
#include "content/PhotoItem.h"
#include "content/PhotoLoader.h"
#include "platform/core/GameContext.h"
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/storage/JsonRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One photo of the exclusive series as the loader remembers it: its server handle, its id in
// decimal and "png" for a picture or "mp4" for a video.
struct SvipPhotoInfo {
    std::string hid;
    std::string id;
    std::string fileType;
};
QG_JSON_RECORD(SvipPhotoInfo, hid, id, fileType)

// The content of "svip_photo_data.json". The file always holds `lastItem` as an object (empty
// texts when no photo is held).
struct SvipPhotoData {
    int downloadCount = 0;
    SvipPhotoInfo lastItem;
};
QG_JSON_RECORD(SvipPhotoData, downloadCount, lastItem)

// The source of the exclusive photo series: fetches one photo record of a server tag from the
// photo API, downloads its large picture (or its video) into the handle cache "cache/PhotoCache"
// (PhotoLoader's folder and names), saves it into the device gallery and counts the downloads.
// The count and the last photo live in "svip_photo_data.json" in the data folder, rewritten
// whole (indented) at every change; a missing or unreadable file gives count 0 and no photo.
//
// A scene component on its own persistent object "SvipPhotoLoader", made on first use and kept
// for the run (in the game context). It holds the record of the last GetItemInfoByTag, which
// DownLoadPhoto works on: callers fetch and download one photo at a time.
//
// Downloads are plain GETs of http or https URLs only, taken through MediaDownload like every
// photo cache's; a body that is empty or no usable file of its kind fails the download before
// anything is recorded, saved or counted. A download that arrived is counted at once, whatever the gallery then says; the
// analytics event "download_pic" {position "svip", method "svip"} follows each save the gallery
// confirms, never a failed one (a picture that does not decode is a failed save). Main loop only.
class SvipPhotoLoader : public qg::Behaviour {
public:
    static constexpr std::string_view DATA_FILE = "svip_photo_data.json";
    using Bytes = std::vector<std::uint8_t>;
    // What DownLoadPhoto answers: nothing, the picture's bytes or the video's path.
    using Result = PhotoLoader::BytesOrPath;

    const char* TypeName() const override { return "SvipPhotoLoader"; }
    // Loads the file again when the engine starts the component (it reads what was saved).
    void Start() override;

    // The loader of this run, created (and its file loaded) on first use.
    static SvipPhotoLoader* Instance();

    // Asks the photo API for `num` records of the tag and holds the first one: (true, that
    // photo) or, when the request was refused or brought no record, (false, empty) with no photo
    // held. A transport error fails the task (and holds no photo).
    qg::Task<std::pair<bool, SvipPhotoInfo>> GetItemInfoByTag(std::string tagKey, int num);
    // Downloads the held photo (its picture of kind `photoType`, "s" or "l", or its video),
    // records it as the last photo, hands it to the gallery and counts it, without waiting for
    // the gallery. `onSaved` (optional) hears the gallery's answer later. With no photo held:
    // nothing happens and the result is empty. A failed download fails the task.
    qg::Task<Result> DownLoadPhoto(std::string photoType, std::function<void(bool saved)> onSaved = {});

    int GetDownloadCount() const { return _data.downloadCount; }
    void IncrementDownloadCount();
    // Negative counts become 0.
    void SetDownloadCount(int count);
    void ResetDownloadCount();
    // The held last photo, or none.
    std::optional<SvipPhotoInfo> GetLastItem() const;
    void SetLastItem(const SvipPhotoInfo& info);
    void ClearLastItem();
    bool HasLastItem() const { return hasLastItem_; }
    void ResetAll();

    // The photo held from the last GetItemInfoByTag, if any.
    const std::optional<ImageInfoDetail>& HeldPhoto() const { return _imageInfoDetail; }

    void Initialize();
    void LoadData();
    void SaveData();

    // A GET of `url` stored as "<hid>_<kind>.png" in the handle cache; answers the body.
    static qg::Task<Bytes> DownloadFileAsync(std::string url, std::string hid, std::string fileType);
    // The same for a video, stored as "<hid>_v.mp4"; answers the file's path.
    static qg::Task<std::string> DownloadFilePathAsync(std::string url, std::string hid);
    // Writes the bytes as "<hid>_<kind>.<extension>" in the handle cache, replacing a file of
    // that name. Fails when it cannot be written.
    static qg::Task<void> SaveToLocalAsync(std::string hid, Bytes fileData, std::string extension, std::string fileType);
    static void DeleteCachedFile(std::string_view hid);

private:
    static qg::Ref<SvipPhotoLoader>& _instance() {
        struct Slot {
            qg::Ref<SvipPhotoLoader> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static qg::Task<Bytes> Fetch(std::string url, std::string extension);

    SvipPhotoData _data;
    bool hasLastItem_ = false;
    std::filesystem::path _dataPath;
    std::optional<ImageInfoDetail> _imageInfoDetail;
};
