/*
 * Turns text into white textures and reuses them. Get looks a key up in the index, which points
 * into a list ordered by last use; a miss goes through Render and is put at the front before Evict
 * trims the back. List, index and byte total describe the same entries, so a change to one must be
 * matched in the others.
 */
#include "platform/render/TextCache.h"

#include "platform/core/Log.h"
#include "platform/render/Font.h"
#include "platform/render/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>

namespace qg {
namespace {

int HorizontalAlign(TextAnchor anchor) {
    switch (anchor) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: return TTF_WRAPPED_ALIGN_CENTER;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight: return TTF_WRAPPED_ALIGN_RIGHT;
    default: return TTF_WRAPPED_ALIGN_LEFT;
    }
}

} // namespace

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    // Each step folds in the running hash, so the order of fields matters: size 40 with wrap 0
    // mixes differently from size 0 with wrap 40.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(k.font));
    mix(static_cast<std::size_t>(k.style));
    mix(static_cast<std::size_t>(k.pixelSize));
    mix(static_cast<std::size_t>(k.wrapPixels));
    mix(static_cast<std::size_t>(k.align));
    return h;
}

TextCache::TextCache(Renderer& renderer) : renderer_(renderer) {}

Texture TextCache::Get(const TextLayout& layout, int pixelSize, int wrapPixels) {
    if (layout.text.empty()) return {};
    Key key{layout.text, layout.font, static_cast<int>(layout.style), pixelSize, wrapPixels,
            HorizontalAlign(layout.alignment)};
    if (auto it = index_.find(key); it != index_.end()) {
        // Splicing relinks the node without moving it, so the iterator held by the index stays
        // valid.
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->texture;
    }
    Texture texture = Render(key, layout.style);
    std::size_t bytes = static_cast<std::size_t>(texture.Width()) * static_cast<std::size_t>(texture.Height()) * 4;
    // A failed render is stored too, at 0 bytes, so the same text is not tried again until its
    // entry goes.
    entries_.push_front(Entry{key, texture, bytes});
    index_.emplace(std::move(key), entries_.begin());
    bytes_ += bytes;
    Evict();
    return texture;
}

Texture TextCache::Render(const Key& key, FontStyle style) {
    ++renders_;
    if (Font::Resolve(key.font).empty()) {
        Log::Warn("font not found: " + (key.font.empty() ? std::string(Font::kDefaultName) : key.font));
        return {};
    }
    auto font = Font::ForText(key.font, key.text, key.pixelSize, style);
    if (!font) return {};
    // Alignment is a setting of the font, not an argument of the render call, so it is set before
    // each render.
    TTF_SetFontWrappedAlign(font->Native(), key.align);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font->Native(), key.text.c_str(), white,
                                                          static_cast<Uint32>(key.wrapPixels));
    if (!surface) {
        Log::Warn(std::string("text not rendered: ") + TTF_GetError());
        return {};
    }
    Texture texture = renderer_.CreateTexture(surface);
    SDL_FreeSurface(surface);
    return texture;
}

void TextCache::Evict() {
    // The newest entry stays even when it alone exceeds the byte limit.
    while (entries_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
        auto& last = entries_.back();
        bytes_ -= last.bytes;
        // Must come before the pop, since last.key lives in the entry being removed.
        index_.erase(last.key);
        entries_.pop_back();
    }
}

void TextCache::SetLimits(std::size_t maxEntries, std::size_t maxBytes) {
    maxEntries_ = maxEntries < 1 ? 1 : maxEntries;
    maxBytes_ = maxBytes;
    Evict();
}

void TextCache::Clear() {
    index_.clear();
    entries_.clear();
    bytes_ = 0;
}

} // namespace qg
