#pragma once
#include "platform/render/Texture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qg {

// Copies of one texture already scaled to the sizes it is drawn at, for a renderer that
// scales on the CPU: a draw from such a copy copies or blends its pixels as they are, with no
// filtered stretch on every frame. A copy is made on the second draw at the same size (a size that a
// tween passes through once never gets one) and the least recently used one goes when there
// are more than kMaxCopies. Kept with the texture, and dropped with it or when its pixels
// change. Main loop only.
class ScaledCopies {
public:
    // Which part of the texture (pixels, top-left origin) is drawn at which size, into a copy
    // of which pixel format (an SDL_PixelFormatEnum).
    struct Key {
        int srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
        int width = 0, height = 0;
        std::uint32_t format = 0;
        bool operator==(const Key&) const = default;
    };
    static constexpr std::size_t kMaxCopies = 8;
    static constexpr std::size_t kMaxCandidates = 16;

    // The copy for `key`, the most recently used one from now on; null when there is none.
    const Texture* Find(const Key& key);
    // Notes a draw at `key` that had no copy. True when it is the second one (since the
    // texture's pixels last changed): time to make a copy.
    bool NoteMiss(const Key& key);
    // Keeps `copy` for `key`, dropping the least recently used copy beyond kMaxCopies.
    void Keep(const Key& key, Texture copy);
    // Forgets every copy and every size seen.
    void Clear();
    std::size_t size() const { return copies_.size(); }

private:
    struct Entry {
        Key key;
        Texture texture;
    };
    std::vector<Entry> copies_;  // least recently used first
    std::vector<Key> seen_;      // oldest first
};

} // namespace qg
