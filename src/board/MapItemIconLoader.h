#pragma once
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/render/Texture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Tile faces downloaded from the configuration's `itemIconUrl` (entry i is the face of tile kind
// i), kept as files in "cache/MapItemIconCache" and as textures in memory for the run. Only the
// GameId 100 variant uses them, and only on even levels; everything else keeps the built-in
// faces. Main loop only; the state lives in the game context.
//
// A face download is limited in time (10 s unless the app settings say otherwise) and size, so a stalled server never holds a loading page,
// and only http and https URLs are fetched. A face is written to its file only once it decodes
// (atomically: a temporary file renamed), so a cache file that does not decode is replaced by
// the next good download; a face that decoded but could not be written is still used this run.
class MapItemIconLoader {
public:
    MapItemIconLoader() = delete;

    static constexpr int MaxNormalIconType = 15;
    static constexpr std::size_t kMaxFaceBytes = 2 * 1024 * 1024;

    // The persistent data folder's "cache/MapItemIconCache".
    static std::string CacheDir();
    static void EnsureCacheDir();

    // True for an even level in the GameId 100 variant.
    static bool ShouldUseDownloadedIcons(int level);
    // Downloads every face (kinds 0 to min(15, count - 1)) at once, once per run; never fails.
    static qg::Task<void> PreloadForLevelAsync(int level);
    // The face from memory or from its cache file; never downloads. A null texture for none.
    static qg::Texture GetIconSprite(int type);
    // Memory, cache file or download; concurrent requests for one kind share one download.
    static qg::Task<qg::Texture> GetOrDownloadSpriteAsync(int type);

    // Entry `type` of `itemIconUrl` when it is an http or https URL; none otherwise.
    static std::optional<std::string> GetUrl(int type);
    // CacheDir/"<type>_<md5 of url>.bytes".
    static std::string GetFilePath(int type, const std::string& url);
    static std::string GetMd5(const std::string& value);
    // The decoded picture, or a null texture when the bytes are no picture.
    static qg::Texture CreateSprite(std::span<const std::uint8_t> bytes);
    // Writes the bytes to the kind's file for the URL unless a good one is there already;
    // `replace` rewrites one that is there (it did not decode). False when the write failed.
    static qg::Task<bool> SaveToLocalAsync(int type, std::string url, std::vector<std::uint8_t> bytes, bool replace);
    // The GET of one face: no headers, the time and size limits above.
    static qg::HttpRequest DownloadRequest(const std::string& url);
};
