#pragma once
#include "platform/render/Texture.h"
#include "platform/render/TextLayout.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace qg {

class Renderer;

// Rendered texts, kept in a least-recently-used cache bounded by entry count and by bytes,
// so that a text that does not change costs one lookup per frame. Texts are rendered in white
// and tinted when drawn. Keyed by (text, font, style, pixel size, wrap width, horizontal
// alignment): a change of canvas scale changes the pixel size and so renders afresh.
// Owned by its Renderer; main loop only.
class TextCache {
public:
    explicit TextCache(Renderer& renderer);
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The texture of `layout.text` at `pixelSize`, wrapped into `wrapPixels` (0: only at
    // line breaks). A null texture for empty text or when it cannot be rendered (logged once
    // per cached entry).
    Texture Get(const TextLayout& layout, int pixelSize, int wrapPixels);

    void SetLimits(std::size_t maxEntries, std::size_t maxBytes);
    std::size_t MaxEntries() const { return maxEntries_; }
    std::size_t MaxBytes() const { return maxBytes_; }
    std::size_t Size() const { return entries_.size(); }
    std::size_t Bytes() const { return bytes_; }
    // How many texts have been rendered (cache misses) since creation.
    std::uint64_t RenderCount() const { return renders_; }
    void Clear();

private:
    struct Key {
        std::string text;
        std::string font;
        int style = 0;
        int pixelSize = 0;
        int wrapPixels = 0;
        int align = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        Texture texture;
        std::size_t bytes = 0;
    };

    Texture Render(const Key& key, FontStyle style);
    void Evict();

    Renderer& renderer_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t maxEntries_ = 256;
    std::size_t maxBytes_ = 32u << 20;
    std::size_t bytes_ = 0;
    std::uint64_t renders_ = 0;
};

} // namespace qg
