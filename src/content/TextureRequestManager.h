#pragma once
#include "platform/core/GameContext.h"
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Photo events the report can name (sent by name).
enum class TextureEventType {
    ads_download_image = 0,
    coin_download_image = 1,
    vip_download_image = 2,
    like_image = 3,
    choose_image = 4,
};

// What the photo API client asks of the per-tag pools.
struct TextureRequestManagerLinks : qg::LinkSet {
    // NetworkLocalCacheManager::UpdateItem: the pools' update of a refreshed record.
    qg::Link<void(const PhotoItem&)> UpdateItem{*this, "TextureRequestManager.UpdateItem"};
};

// The client of the encrypted photo API under the game-API base URL (app setting "server_url"):
// photo records of one server tag ("/m/v3/ul"), fresh URLs by server handle ("/m/gf") and the
// photo event report ("/m/v3/ul/event/report"). Every request body is compact JSON encrypted
// with AESUtil under the request key and posted through HttpRequestManager::PostEncryptedSimple
// with a time-out of 10 s; every reply is the cipher text of a JSON object {code (1 = success),
// data}.
//
// Errors: the HTTP client's error after its last attempt, a reply that is not cipher text under
// the key (not Base64, wrong key, bad padding), and a plain text that is not a JSON object make
// the awaited operation fail; the caller decides what that means. Refusals by the server are
// results (see each operation), never success. Main loop only.
class TextureRequestManager {
public:
    TextureRequestManager() = delete;

    // ---- Wire records, written as compact JSON in this field order ----
    struct Item {
        std::string tg;  // the tag
        int n = 0;       // how many records
        std::string s;   // the signature
        bool in = true;
    };
    struct RequestBody {
        std::string version;
        std::string uid;
        std::vector<Item> items;
    };
    struct RequestByHidBody {
        std::string version;
        std::string hid;
    };
    struct TextureEventData {
        std::string uid;
        int count = 0;
        int id = 0;
    };
    struct TextureRequest {
        std::string version;
        std::string platform;
        std::string device_id;
        std::string event_time;
        std::string event_name;
        TextureEventData event_data;
    };
    // The event report's reply; `data` is kept as it came.
    struct UpLoadEventInfo {
        int code = 0;
        std::string message;
        int type = 0;
        int ratio = 0;
        qg::Json data;
    };
    struct ResponseData {
        qg::Json urls;
    };

    using ImageInfoDetailList = std::vector<std::shared_ptr<ImageInfoDetail>>;
    // (success, records): the list is absent only when the reply text was empty.
    using URLDataResult = std::pair<bool, std::optional<ImageInfoDetailList>>;

    // The app version text sent with every request (the one the configuration request sends).
    static constexpr std::string_view AppVersion = "1.0.0";
    // The tag key used for tags the configuration does not list when the app setting
    // "photo_tag_default_key" is missing or empty.
    static constexpr std::string_view BuiltInTagKey = "qgtag0";

    // Endpoints and key, read from the app settings at every request.
    static std::string urlTexture();
    static std::string urlHid();
    static std::string key();

    // The tag's key: its entry in the configuration's tag2KeyDic when there is one (whatever
    // the value), otherwise the default tag key (also without a configuration).
    static std::string TagKey(std::string_view tag);
    // The signature sent with a tag: the MD5 of its key in 32 lower-case hexadecimal digits.
    static std::string Signature(std::string_view tag);

    // Asks for `num` records of the tag. Results: (false, none) for an empty reply text;
    // (false, empty list) for an empty plain text or a code other than 1; (true, list) for
    // code 1, the list being data.urls[tag] in reply order, each record stamped with the local
    // time now, and empty when data, urls or the tag's entry is missing, null or cannot be read
    // as records. Null elements of the list are skipped.
    static qg::Task<URLDataResult> URLDataPost(std::string tagKey, int num);

    // Fresh URLs by server handle. For code 1: a non-empty data.v gives photoType "mp4",
    // url = v and s = ""; otherwise photoType "png", url = data.l and s = data.s. An empty reply,
    // an empty plain text or any other code gives the result with `hid` only.
    static qg::Task<LoadPhotoInfo> LoadPhotoUrlByHid(std::string hid);

    // Refreshes the item's record in place (seen by everyone holding it) by its `hid`: for
    // code 1 with a non-empty data.l, a picture gets it as both `l` and `s`, a video as `v`; the
    // record is stamped with the local time now, handed to Links().UpdateItem, and the URL is
    // returned. Any refusal, and code 1 without a URL, returns empty text and leaves the record
    // as it was.
    static qg::Task<std::string> UpdateUrlByHid(PhotoItem photoItem);

    // Sends the photo event report without being awaited; its outcome is not reported back,
    // and any error it ends with is logged as a warning here.
    static void UpLoadEvent(TextureEventType type, int id, int count);

    // The records of data.urls[tagKey]; empty when `urls` is null or no object, the tag is
    // missing or null, or its value cannot be read as a list of records.
    static std::vector<ImageInfo> GetImageListFromJObject(const qg::Json* urls, const std::string& tagKey);

    // The per-tag pools' update of a refreshed record (TextureRequestManagerLinks), wired at
    // start-up.
    static TextureRequestManagerLinks& Links() { return qg::LinksOf<TextureRequestManagerLinks>::Get(); }

    // The event's name as the report sends it.
    static std::string_view EventName(TextureEventType type);

private:
    static qg::Task<void> SendEventReport(TextureEventType type, int id, int count);
    static qg::Task<std::string> Post(std::string url, std::string plainBody);
};

QG_JSON_RECORD(TextureRequestManager::Item, tg, n, s, in)
QG_JSON_RECORD(TextureRequestManager::RequestBody, version, uid, items)
QG_JSON_RECORD(TextureRequestManager::RequestByHidBody, version, hid)
QG_JSON_RECORD(TextureRequestManager::TextureEventData, uid, count, id)
QG_JSON_RECORD(TextureRequestManager::TextureRequest, version, platform, device_id, event_time, event_name, event_data)
QG_JSON_RECORD(TextureRequestManager::UpLoadEventInfo, code, message, type, ratio, data)
QG_JSON_RECORD(TextureRequestManager::ResponseData, urls)
