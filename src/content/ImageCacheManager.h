#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The memory cache of photo files in front of ImageLoader's disk cache: file bytes keyed by the
// cache name without extension (PhotoItem::ToString), at most MaxCapacity entries, the least
// recently used evicted first. Reading an entry makes it the most recent.
//
// It lives as long as the main loop (a new loop starts with an empty cache); without a loop one
// process-wide cache is used. Main loop only.
class ImageCacheManager {
public:
    ImageCacheManager() = delete;

    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::size_t MaxCapacity = 50;

    // The bytes stored under the key, which becomes the most recent; none when absent.
    static std::optional<Bytes> Get(const std::string& key);
    // Ignored for empty bytes. An existing key gets the new bytes and becomes the most recent; a
    // new key, while MaxCapacity entries are held, first evicts the least recent entry.
    static void Add(const std::string& key, Bytes bytes);
    // Removes the entry; true when there was one.
    static bool Remove(const std::string& key);
    static void Clear();

    static std::size_t Count();
    // Whether the key is held, without changing its recency.
    static bool Contains(const std::string& key);
};
