/*
 * Downloads pictures over HTTP for the UI and flattens JSON objects into text maps for event
 * reporting. The picture routines all await one fetch step, which separates a failed transfer from
 * a download that gave no picture; they differ only in which of those outcomes they pass to the
 * callback and in whether an image is updated too. The text conversion and ToDictionary call each
 * other, one level of nesting at a time.
 */
#include "app/GameConst.h"

#include "platform/crypto/Md5.h"
#include "platform/device/AppSettings.h"
#include "platform/media/PictureDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Image.h"
#include "platform/ui/TweenShortcuts.h"

#include <cstdio>
#include <fstream>

namespace {

// The picture at `url`: a null texture with `failed` set when the transfer failed, a null
// texture when the download gave no picture.
struct Download {
    qg::Texture texture;
    // Needed because a null texture alone is ambiguous: GetTexture2DByUrl and ImageByUrl call back
    // on a failed transfer but stay silent when the body held no picture.
    bool failed = false;
};

qg::Task<Download> FetchPicture(std::string url) {
    qg::HttpResponse response = co_await qg::HttpClient::Main().Send(qg::HttpRequest::Get(
        std::move(url), qg::AppSettings::MediaTimeoutSeconds(), qg::AppSettings::MediaBodyLimitBytes()));
    if (response.result == qg::HttpResponse::Result::ConnectionError ||
        response.result == qg::HttpResponse::Result::ProtocolError)
        co_return Download{{}, true};
    // Any other unsuccessful result, or a success with an empty body, leaves `failed` false, so
    // callers treat it as "no picture" and not as an error.
    if (response.result != qg::HttpResponse::Result::Success || response.body.empty()) co_return Download{};
    qg::Texture texture = co_await qg::PictureDecoder::DecodeAsync(std::move(response.body));
    co_return Download{texture, false};
}

// Drops the `failed` flag: a transfer error and an undecodable body both end without a callback,
// so a caller waiting on the callback alone cannot tell that loading has ended.
qg::Routine LoadPicture(std::string url, std::function<void(qg::Texture)> callback) {
    Download download = co_await FetchPicture(std::move(url));
    if (download.texture && callback) callback(download.texture);
}

// A stable identifier of this machine for this app: a digest of the system's machine id,
// so the raw id never leaves the device. Empty when the machine has none.
std::string DeviceUniqueIdentifier() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    // Extraction skips white space and stops at the next one, so the trailing newline stays out of
    // the digest. A missing file fails here as well and gives the empty identifier.
    if (!(in >> id) || id.empty()) return {};
    // The fixed prefix makes the digest differ from a plain digest of the same id. Changing it
    // would give every device a new identifier.
    auto digest = qg::Md5::Digest("quenby-glint/" + id);
    std::string hex;
    // Room for two hex digits and the terminator; "%02x" keeps the leading zero, so a byte of 10
    // becomes "0a".
    char byte[3];
    for (auto b : digest) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(b));
        hex += byte;
    }
    return hex;
}

std::string ValueText(const qg::Json& value) {
    // A text is returned as it is, because dump() would wrap it in quotes; 5 becomes "5" and true
    // becomes "true".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

qg::OrderedMap<std::string, std::string> ToTexts(const qg::Json& node) {
    qg::OrderedMap<std::string, std::string> out;
    if (!node.is_object()) return out;
    for (auto it = node.begin(); it != node.end(); ++it) {
        const qg::Json& value = it.value();
        if (value.is_object()) {
            qg::Json nested = qg::Json::object();
            // Going through ToDictionary puts a "uid" into each nested object too: {"a":{"b":1}}
            // gives "a" the text of an object with "b":"1" and "uid", the number having become
            // text.
            for (auto& [key, text] : GameConst::ToDictionary(value)) nested[key] = text;
            out.insert_or_assign(it.key(), nested.dump());
        } else {
            out.insert_or_assign(it.key(), ValueText(value));
        }
    }
    return out;
}

} // namespace

std::optional<std::string> GameConst::GetResourceByName(std::string_view name) {
    if (name.empty() || !qg::Templates::Exists(name)) return std::nullopt;
    return std::string(name);
}

qg::Routine GameConst::GetTexture2DByUrl(std::string url, std::function<void(qg::Texture)> onTextureLoaded) {
    Download download = co_await FetchPicture(std::move(url));
    if (!onTextureLoaded) co_return;
    if (download.failed) onTextureLoaded({});
    else if (download.texture) onTextureLoaded(download.texture);
}

qg::Routine GameConst::ImageByUrl(std::string url, qg::Ref<qg::Image> ImgIcon, std::function<void(qg::Texture)> onTextureLoaded) {
    Download download = co_await FetchPicture(std::move(url));
    if (download.failed) {
        if (onTextureLoaded) onTextureLoaded({});
        co_return;
    }
    if (!download.texture) co_return;
    // The reference is resolved only after the download, since the image may have gone while the
    // routine was suspended; the callback still gets the texture then.
    if (qg::Image* image = ImgIcon.Get()) {
        image->gameObject()->SetActive(true);
        image->SetTexture(download.texture);
        image->SetNativeSize();
        // The fade is started but not awaited, so the callback below runs before it has finished.
        qg::DOFade(image, 1, 0.2f).SetEase(qg::Ease::Linear);
    }
    if (onTextureLoaded) onTextureLoaded(download.texture);
}

qg::Routine GameConst::LoadSingleImageCoroutine(std::string url, std::function<void(qg::Texture)> callback) {
    return LoadPicture(std::move(url), std::move(callback));
}

qg::Routine GameConst::LoadTextureBytesCoroutine(std::string url, std::function<void(qg::Texture)> callback) {
    return LoadPicture(std::move(url), std::move(callback));
}

qg::Routine GameConst::LoadTextureCoroutine(std::string url, std::function<void(qg::Texture)> callback) {
    return LoadPicture(std::move(url), std::move(callback));
}

qg::Routine GameConst::LoadPicsContentTypeInfo(std::string /*url*/, std::function<void(qg::Texture)> /*callback*/) {
    // This co_await is what makes the function a coroutine; without it the body would have to
    // return a Routine itself.
    co_await qg::NextFrame{};
}

void GameConst::ReportAfEvent(const std::string& eventId, const qg::OrderedMap<std::string, std::string>& dicAF) {
    Links().ReportAfEvent(eventId, dicAF);
}

qg::OrderedMap<std::string, std::string> GameConst::ToDictionary(const qg::Json& node) {
    qg::OrderedMap<std::string, std::string> out = ToTexts(node);
    // Set last, so it replaces a member of the node that is itself named "uid". A node that is not
    // an object yields a map with this entry alone.
    out.insert_or_assign("uid", DeviceUniqueIdentifier());
    return out;
}
