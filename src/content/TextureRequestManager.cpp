/*
 * Talks to the photo API: a request is built as JSON, encrypted and posted, and the reply is
 * decrypted, parsed and checked for its success code before its data is used. Post and OpenReply
 * are the two ends of that path and share one key, so they must change together. In the three
 * photo requests an empty reply or a refusal becomes an empty answer, while an unreadable reply
 * throws into the caller's task. Event reports go the same way but swallow their errors after
 * logging them.
 */
#include "content/TextureRequestManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "content/AESUtil.h"
#include "content/EncryptUtil.h"
#include "content/HttpRequestManager.h"
#include "content/ServerReply.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

using qg::Json;
using qg::Task;

namespace {

constexpr float kTimeout = 10;

// The members of a reply are looked up by their exact names; a non-object has none.
const Json* Member(const Json* node, const char* name) {
    // Accepting null lets lookups be nested: when "data" is absent, the search for "l" inside it
    // simply gives null. The returned pointer points into the parsed tree, which must outlive it.
    if (node == nullptr || !node->is_object()) return nullptr;
    auto it = node->find(name);
    return it == node->end() ? nullptr : &*it;
}

// A member's value as text: a string as it is, a number or flag as its JSON text, nothing else.
std::string TextOf(const Json* value) {
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number() || value->is_boolean()) return value->dump();
    return {};
}

// A code other than 1 counts as a refusal, even if the reply carries data.
bool IsSuccess(const Json& reply) { return ServerReply::ReadCode(reply) == 1; }

// The reply's plain text as a JSON object, or nothing for an empty plain text. Throws when the
// reply is not cipher text under the key or its plain text is not a JSON object.
std::optional<Json> OpenReply(const std::string& replyText) {
    std::string plain = AESUtil::Decrypt(replyText, TextureRequestManager::key());
    if (plain.empty()) return std::nullopt;
    Json tree = qg::ParseJsonText(plain);
    if (tree.is_discarded() || !tree.is_object()) throw std::runtime_error("photo API reply is not a JSON object");
    return tree;
}

// The app setting takes precedence; the built-in key is used only when that setting is empty.
std::string DefaultTagKey() {
    std::string key = qg::AppSettings::Get("photo_tag_default_key");
    return key.empty() ? std::string(TextureRequestManager::BuiltInTagKey) : key;
}

} // namespace

// The path starts with a slash, so the configured server address should not end with one.
std::string TextureRequestManager::urlTexture() { return qg::AppSettings::Get("server_url") + "/m/v3/ul"; }

std::string TextureRequestManager::urlHid() { return qg::AppSettings::Get("server_url") + "/m/gf"; }

std::string TextureRequestManager::key() { return GameDataManager::picsKey(); }

std::string TextureRequestManager::TagKey(std::string_view tag) {
    // A tag absent from the table and a game config that is not loaded yet both end at the same
    // default key.
    if (const auto& config = GameConst::gameConfig()) {
        auto it = config->tag2KeyDic.find(tag);
        if (it != config->tag2KeyDic.end()) return it->second;
    }
    return DefaultTagKey();
}

// Hashes the tag's key, not the tag itself, so two tags that both fall back to the default key get
// the same signature. Lower case is part of the format sent.
std::string TextureRequestManager::Signature(std::string_view tag) { return ServerReply::LowerAscii(EncryptUtil::Md532(TagKey(tag))); }

std::string_view TextureRequestManager::EventName(TextureEventType type) {
    switch (type) {
    case TextureEventType::ads_download_image: return "ads_download_image";
    case TextureEventType::coin_download_image: return "coin_download_image";
    case TextureEventType::vip_download_image: return "vip_download_image";
    case TextureEventType::like_image: return "like_image";
    case TextureEventType::choose_image: return "choose_image";
    }
    // Reached only by a value outside the cases above, such as an integer cast to the enum.
    return "unknown";
}

Task<std::string> TextureRequestManager::Post(std::string url, std::string plainBody) {
    // This is not a coroutine: the body is encrypted during the call, and the returned task covers
    // only the request. Its callers are coroutines, so an exception thrown here still ends up in
    // their tasks.
    std::string cipher = AESUtil::Encrypt(plainBody, key());
    return HttpRequestManager::Instance()->PostEncryptedSimple(std::move(url), std::move(cipher), kTimeout);
}

std::vector<ImageInfo> TextureRequestManager::GetImageListFromJObject(const Json* urls, const std::string& tagKey) {
    const Json* list = Member(urls, tagKey.c_str());
    if (list == nullptr || !list->is_array()) return {};
    std::vector<ImageInfo> infos;
    infos.reserve(list->size());
    // The list is taken whole or not at all, apart from nulls, which are skipped: two good
    // elements with a null between them give 2 infos, but one good and one that does not bind give
    // none.
    try {
        for (const Json& element : *list) {
            if (element.is_null()) continue;
            infos.push_back(qg::FromJson<ImageInfo>(element));
        }
    } catch (const qg::JsonBindError&) {
        return {};
    }
    return infos;
}

Task<TextureRequestManager::URLDataResult> TextureRequestManager::URLDataPost(std::string tagKey, int num) {
    RequestBody body;
    body.version = std::string(AppVersion);
    body.uid = PlayerDataManager::Instance().GetUID();
    // The tag travels in plain form next to its signature, and the same tag is later the member
    // name under which the reply lists its photos.
    body.items.push_back(Item{tagKey, num, Signature(tagKey), true});
    Task<std::string> request = Post(urlTexture(), qg::WriteJson(body));
    std::string reply = co_await request;

    // No list at all marks an empty reply, whereas the refusal below gives an empty list, so
    // callers can tell the two apart.
    if (reply.empty()) co_return URLDataResult{false, std::nullopt};
    std::optional<Json> tree = OpenReply(reply);
    if (!tree || !IsSuccess(*tree)) co_return URLDataResult{false, ImageInfoDetailList{}};

    const Json* urls = Member(Member(&*tree, "data"), "urls");
    if (urls != nullptr && !urls->is_object()) urls = nullptr;
    std::vector<ImageInfo> infos = GetImageListFromJObject(urls, tagKey);
    // Taken once, after the reply has arrived, so that the records of one reply carry the same
    // time.
    std::string now = ImageInfoDetail::NowTimeDate();
    ImageInfoDetailList list;
    list.reserve(infos.size());
    for (ImageInfo& info : infos) list.push_back(std::make_shared<ImageInfoDetail>(ImageInfoDetail{std::move(info), now}));
    co_return URLDataResult{true, std::move(list)};
}

Task<LoadPhotoInfo> TextureRequestManager::LoadPhotoUrlByHid(std::string hid) {
    LoadPhotoInfo result;
    // Set before the request, so that a failed lookup still says which photo it was for; callers
    // recognise the failure by the missing URL.
    result.hid = hid;
    Task<std::string> request = Post(urlHid(), qg::WriteJson(RequestByHidBody{std::string(AppVersion), hid}));
    std::string reply = co_await request;

    if (reply.empty()) co_return result;
    std::optional<Json> tree = OpenReply(reply);
    if (!tree || !IsSuccess(*tree)) co_return result;

    const Json* data = Member(&*tree, "data");
    std::string video = TextOf(Member(data, "v"));
    // A non-empty "v" decides that the photo is a video, even if picture URLs are present too. A
    // successful reply with neither "v" nor "l" still gives "png" with an empty url, so the type
    // alone does not prove that there is something to load.
    if (!video.empty()) {
        result.photoType = "mp4";
        result.url = std::move(video);
        result.s = std::string();
    } else {
        result.photoType = "png";
        result.url = TextOf(Member(data, "l"));
        result.s = TextOf(Member(data, "s"));
    }
    co_return result;
}

Task<std::string> TextureRequestManager::UpdateUrlByHid(PhotoItem photoItem) {
    // The item is a copy but its record is shared: the changes below reach everyone holding that
    // record, and this pointer keeps it alive during the wait.
    std::shared_ptr<ImageInfoDetail> record = photoItem.imageInfoDetail;
    if (!record) co_return std::string();
    Task<std::string> request =
        Post(urlHid(), qg::WriteJson(RequestByHidBody{std::string(AppVersion), record->imageInfo.hid}));
    std::string reply = co_await request;

    if (reply.empty()) co_return std::string();
    std::optional<Json> tree = OpenReply(reply);
    if (!tree || !IsSuccess(*tree)) co_return std::string();

    std::string url = TextOf(Member(Member(&*tree, "data"), "l"));
    // A "success" without a URL would leave the record with no URL and marked fresh, so the
    // next load could neither download nor refresh it: it counts as a refusal.
    if (url.empty()) co_return std::string();
    ImageInfo& info = record->imageInfo;
    // An empty "v" marks a picture. Both of its sizes then get the one new URL, so a later load of
    // the small kind fetches the large picture.
    if (info.v.empty()) {
        info.l = url;
        info.s = url;
    } else {
        info.v = url;
    }
    record->timeDate = ImageInfoDetail::NowTimeDate();
    // Comes after the URL and the time are set, so that whoever serves the link sees the finished
    // record.
    Links().UpdateItem(photoItem);
    co_return url;
}

void TextureRequestManager::UpLoadEvent(TextureEventType type, int id, int count) {
    // Nobody waits for the report, which is why SendEventReport has to catch its own exceptions.
    SendEventReport(type, id, count).Forget();
}

Task<void> TextureRequestManager::SendEventReport(TextureEventType type, int id, int count) {
    try {
        TextureRequest report;
        report.version = std::string(AppVersion);
        report.platform = "ios";
        report.device_id = qg::sdk::AnalyticsSdk::Current().GetDeviceId();
        report.event_time = ImageInfoDetail::NowTimeDate();
        report.event_name = std::string(EventName(type));
        // The order here is user, count, photo id, while the parameters come as id, count;
        // swapping the two integers would still compile.
        report.event_data = TextureEventData{PlayerDataManager::Instance().GetUID(), count, id};
        // Reports go to a path below the picture list address, not below the one used for handles.
        Task<std::string> request = Post(urlTexture() + "/event/report", qg::WriteJson(report));
        std::string reply = co_await request;
        if (reply.empty()) co_return;
        std::optional<Json> tree = OpenReply(reply);
        if (!tree) co_return;
        // Only the game's own log hears the outcome, and it writes nothing.
        (void)qg::FromJson<UpLoadEventInfo>(*tree).code;
    } catch (const std::exception& e) {
        qg::Log::Warn(std::string("[TextureRequestManager] photo event report failed: ") + e.what());
    } catch (...) {
        // Catches what does not derive from std::exception, so that nothing escapes into the
        // forgotten task.
        qg::Log::Warn("[TextureRequestManager] photo event report failed");
    }
}
