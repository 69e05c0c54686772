/*
 * Finds the picture for a tile kind in three stages: the textures in memory, then the cache file,
 * then a download. GetIconSprite covers the first two without waiting, and
 * GetOrDownloadSpriteAsync adds the third. PreloadForLevelAsync starts the downloads early, so
 * that later calls to GetIconSprite find the faces in memory. A failure at any stage is logged or
 * passed over and ends as a null texture, which callers have to check for.
 */
#include "board/MapItemIconLoader.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "platform/core/GameContext.h"
#include "platform/crypto/Md5.h"
#include "platform/device/AppSettings.h"
#include "platform/media/PictureDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Files.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <stdexcept>

namespace {

struct IconState {
    // Filled from cache files and from downloads, and only with pictures that decoded. A failed
    // kind gets no entry, so the next request tries again.
    std::map<int, qg::Texture> spriteCache;
    qg::SharedTasks<int, qg::Texture> loadingTasks;
    // Set by the first preload in the variant that uses these faces, even if that preload finds no
    // URLs.
    bool hasPreloaded = false;
};

IconState& State() { return qg::GameContext::Current().Get<IconState>(); }

bool IsWebUrl(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.starts_with("http://") || head.starts_with("https://");
}

// The URL is taken by value, because the coroutine goes on after its caller's string is gone.
qg::Task<qg::Texture> DownloadFace(int type, std::string url) {
    try {
        qg::HttpResponse response = co_await qg::HttpClient::Main().Send(MapItemIconLoader::DownloadRequest(url));
        if (response.result != qg::HttpResponse::Result::Success)
            throw std::runtime_error("download failed: " + response.error + ", url=" + url);
        if (response.body.empty()) throw std::runtime_error("download data is empty");
        // Decoded before anything is stored, so an error page sent with a success status reaches
        // neither memory nor the cache file.
        qg::Texture face = MapItemIconLoader::CreateSprite(response.body);
        if (!face) throw std::runtime_error("the download is no picture, url=" + url);
        // Stored before the file write is awaited, so tiles drawn during the write can use the
        // face already.
        State().spriteCache[type] = face;
        // A cache file there now did not decode: the good download takes its place.
        const bool replace = qg::Files::Exists(MapItemIconLoader::GetFilePath(type, url));
        bool saved = co_await MapItemIconLoader::SaveToLocalAsync(type, url, std::move(response.body), replace);
        if (!saved) ToolUtil::LogError("[MapItemIconLoader] cache write failed: type=", type);
        co_return face;
    } catch (const std::exception& e) {
        ToolUtil::LogError("[MapItemIconLoader] download failed: type=", type, ", error=", e.what());
    }
    // Failure is reported as a null texture and not as an exception, so one bad face does not
    // upset the others in a preload.
    co_return qg::Texture{};
}

qg::Task<void> Preload(int count) {
    std::vector<qg::Task<qg::Texture>> downloads;
    // With 20 URLs this covers kinds 0 to 15; with 4 it covers kinds 0 to 3.
    for (int kind = 0; kind <= std::min(MapItemIconLoader::MaxNormalIconType, count - 1); ++kind)
        downloads.push_back(MapItemIconLoader::GetOrDownloadSpriteAsync(kind));
    try {
        co_await qg::WhenAll(std::move(downloads));
    } catch (const std::exception& e) {
        ToolUtil::LogError("[MapItemIconLoader] preload failed: ", e.what());
    }
}

} // namespace

std::string MapItemIconLoader::CacheDir() {
    return (qg::Files::PersistentDataPath() / "cache" / "MapItemIconCache").string();
}

void MapItemIconLoader::EnsureCacheDir() {
    if (!qg::Files::DirectoryExists(CacheDir())) qg::Files::CreateDirectory(CacheDir());
}

bool MapItemIconLoader::ShouldUseDownloadedIcons(int level) {
    return level % 2 == 0 && GameDataManager::Instance().IsPlatformGame();
}

qg::Task<void> MapItemIconLoader::PreloadForLevelAsync(int /*level*/) {
    if (!GameDataManager::Instance().IsPlatformGame()) return qg::Task<void>::FromResult();
    IconState& state = State();
    if (state.hasPreloaded) return qg::Task<void>::FromResult();
    // Set before the first wait, so a second call while the downloads are running returns at once
    // instead of starting another round.
    state.hasPreloaded = true;
    const auto& config = GameConst::gameConfig();
    if (!config || config->itemIconUrl.empty()) {
        ToolUtil::LogError("[MapItemIconLoader] itemIconUrl is empty.");
        return qg::Task<void>::FromResult();
    }
    return Preload(static_cast<int>(config->itemIconUrl.size()));
}

qg::Texture MapItemIconLoader::GetIconSprite(int type) {
    IconState& state = State();
    if (auto it = state.spriteCache.find(type); it != state.spriteCache.end()) return it->second;
    // The URL is needed even for a file on disk, because its hash is part of the file's name.
    std::optional<std::string> url = GetUrl(type);
    if (!url) return {};
    const std::string path = GetFilePath(type, *url);
    if (!qg::Files::Exists(path)) return {};
    std::vector<std::uint8_t> bytes = qg::Files::ReadAllBytes(path);
    // An empty file is treated like one that does not decode, without going to the decoder.
    qg::Texture face = bytes.empty() ? qg::Texture{} : CreateSprite(bytes);
    if (!face) {
        ToolUtil::LogError("[MapItemIconLoader] load cache failed: type=", type, ", error=the file is no picture");
        return {};
    }
    // Remembered, so the file is read and decoded once per run and not for every tile.
    state.spriteCache[type] = face;
    return face;
}

qg::Task<qg::Texture> MapItemIconLoader::GetOrDownloadSpriteAsync(int type) {
    if (qg::Texture face = GetIconSprite(type)) return qg::Task<qg::Texture>::FromResult(face);
    IconState& state = State();
    std::optional<std::string> url = GetUrl(type);
    if (!url) return qg::Task<qg::Texture>::FromResult(qg::Texture{});
    // Tasks are keyed by kind, so a request that comes while the same kind is loading joins the
    // running download.
    return state.loadingTasks.GetOrStart(type, [type, &url] { return DownloadFace(type, *url); });
}

std::optional<std::string> MapItemIconLoader::GetUrl(int type) {
    const auto& config = GameConst::gameConfig();
    // An index outside the list counts as having no URL: with 4 entries, kinds 0 to 3 are accepted
    // while -1 and 4 are not.
    if (!config || type < 0 || type >= static_cast<int>(config->itemIconUrl.size())) return std::nullopt;
    const std::string& url = config->itemIconUrl[static_cast<std::size_t>(type)];
    if (!IsWebUrl(url)) return std::nullopt;
    return url;
}

std::string MapItemIconLoader::GetFilePath(int type, const std::string& url) {
    // Hashing gives a name without the URL's slashes and ties the file to its address. When the
    // configuration names a new URL for a kind, the old file no longer matches and the new face is
    // downloaded.
    return CacheDir() + "/" + std::to_string(type) + "_" + GetMd5(url) + ".bytes";
}

std::string MapItemIconLoader::GetMd5(const std::string& value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : qg::Md5::Digest(value)) {
        // High half first: byte 0x4f becomes "4f". The 16 bytes of the digest give 32 characters.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

qg::Texture MapItemIconLoader::CreateSprite(std::span<const std::uint8_t> bytes) {
    return qg::PictureDecoder::DecodeNow(bytes);
}

qg::Task<bool> MapItemIconLoader::SaveToLocalAsync(int type, std::string url, std::vector<std::uint8_t> bytes,
                                                   bool replace) {
    // The folder must exist before the write below can create a file in it.
    EnsureCacheDir();
    const std::string path = GetFilePath(type, url);
    // A file already in place counts as saved, so true does not mean that these bytes were
    // written.
    if (qg::Files::Exists(path) && !replace) co_return true;
    bool written = co_await qg::Files::WriteAllBytesAsync(path, std::move(bytes));
    if (written) ToolUtil::Log("[MapItemIconLoader] cached icon: type=", type, ", path=", path);
    co_return written;
}

qg::HttpRequest MapItemIconLoader::DownloadRequest(const std::string& url) {
    return qg::HttpRequest::Get(url, qg::AppSettings::TileFaceTimeoutSeconds(), kMaxFaceBytes);
}
