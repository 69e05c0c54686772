/*
 * Keeps one SDL texture behind a shared owner and decides when it may still be touched. Wrap
 * builds the owner with a weak reference to its renderer, and Valid, Native and the destructor
 * check that reference first, since the texture dies with the renderer. Size, format and flags are
 * stored in the owner, so they can still be read afterwards. UpdatePixels replaces the content of
 * a streaming texture and brings its scaled copies, version and opaque flag in line.
 */
#include "platform/render/Texture.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/render/ScaledCopies.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace qg {

struct Texture::Owner {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    std::uint64_t version = 0;
    bool streaming = false;
    bool opaque = false;
    // Made by the first call of Copies(); until then UpdatePixels has nothing to clear.
    std::unique_ptr<ScaledCopies> copies;
    std::weak_ptr<const void> rendererAlive;
    std::uint64_t rendererId = 0;

    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    bool Alive() const { return texture && !rendererAlive.expired(); }

    ~Owner() {
        if (!Alive()) return;  // the renderer took its textures with it
        if (Loop::Current() && !Loop::IsMainThread()) {
            // The owner is gone by the time the task runs, so the task gets its own copies of the
            // pointer and the weak reference.
            SDL_Texture* t = texture;
            std::weak_ptr<const void> alive = rendererAlive;
            Loop::Post([t, alive] {
                // Asked again because the renderer, and the texture with it, may have gone between
                // posting and running.
                if (!alive.expired()) SDL_DestroyTexture(t);
            });
            return;
        }
        SDL_DestroyTexture(texture);
    }
};

Texture Texture::Wrap(SDL_Texture* texture, int width, int height, std::uint32_t format, bool streaming, bool opaque,
                      std::weak_ptr<const void> rendererAlive, std::uint64_t rendererId) {
    Texture t;
    // Without an SDL texture the handle gets no owner, so it reads as not Valid with size 0.
    if (!texture) return t;
    t.owner_ = std::make_shared<Owner>();
    t.owner_->texture = texture;
    t.owner_->width = width;
    t.owner_->height = height;
    t.owner_->format = format;
    t.owner_->streaming = streaming;
    t.owner_->opaque = opaque;
    t.owner_->rendererAlive = std::move(rendererAlive);
    t.owner_->rendererId = rendererId;
    return t;
}

bool Texture::Valid() const { return owner_ && owner_->Alive(); }
int Texture::Width() const { return owner_ ? owner_->width : 0; }
int Texture::Height() const { return owner_ ? owner_->height : 0; }
bool Texture::IsStreaming() const { return owner_ && owner_->streaming; }
bool Texture::IsOpaque() const { return owner_ && owner_->opaque; }
SDL_Texture* Texture::Native() const { return Valid() ? owner_->texture : nullptr; }
std::uint64_t Texture::RendererId() const { return owner_ ? owner_->rendererId : 0; }
std::uint32_t Texture::Format() const { return owner_ ? owner_->format : 0; }
std::uint64_t Texture::PixelsVersion() const { return owner_ ? owner_->version : 0; }

ScaledCopies* Texture::Copies() const {
    if (!owner_) return nullptr;
    if (!owner_->copies) owner_->copies = std::make_unique<ScaledCopies>();
    return owner_->copies.get();
}

bool Texture::OpaqueRows(const std::uint8_t* pixels, int width, int height, int pitch, int alphaByte) {
    for (int y = 0; y < height; ++y) {
        // Points at the alpha byte of the row's first pixel; y is widened first so that the
        // product with pitch is not computed in int.
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch + alphaByte;
        // No early exit inside a row, so that the loop vectorises; a translucent row ends it.
        std::uint8_t all = 255;
        // The AND stays 255 only if every alpha is 255: 255 and 254 give 254, and later pixels
        // cannot bring the lost bit back.
        for (int x = 0; x < width; ++x) all &= row[4 * x];
        if (all != 255) return false;
    }
    return true;
}

bool Texture::UpdatePixels(std::span<const std::uint8_t> rgba) { return UpdatePixels(rgba, SDL_PIXELFORMAT_RGBA32); }

bool Texture::UpdatePixels(std::span<const std::uint8_t> pixels, std::uint32_t from) {
    if (!Valid() || !owner_->streaming) {
        Log::Warn("texture update refused: not a live streaming texture");
        return false;
    }
    std::size_t expected = static_cast<std::size_t>(owner_->width) * static_cast<std::size_t>(owner_->height) * 4;
    // The size must match exactly, because the code below reads full rows without checking again:
    // 64x32 needs 8192 bytes.
    if (pixels.size() != expected) {
        Log::Warn("texture update refused: " + std::to_string(pixels.size()) + " bytes for " +
                  std::to_string(owner_->width) + "x" + std::to_string(owner_->height));
        return false;
    }
    // Copies scaled from the old pixels are stale now, whatever happens below.
    if (owner_->copies) owner_->copies->Clear();
    ++owner_->version;
    void* locked = nullptr;
    int pitch = 0;
    bool ok = SDL_LockTexture(owner_->texture, nullptr, &locked, &pitch) == 0;
    if (ok) {
        int width = owner_->width, height = owner_->height;
        if (from == owner_->format) {
            // Copied row by row because the locked pitch may exceed width times 4, while the
            // source rows have no padding.
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(locked) + static_cast<std::ptrdiff_t>(y) * pitch,
                            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4,
                            static_cast<std::size_t>(width) * 4);
        } else {
            ok = SDL_ConvertPixels(width, height, from, pixels.data(), width * 4, owner_->format, locked, pitch) == 0;
        }
        SDL_UnlockTexture(owner_->texture);
    }
    if (!ok) {
        Log::Warn(std::string("texture update failed: ") + SDL_GetError());
        // The content is uncertain after a failure, so the texture is no longer drawn as opaque.
        owner_->opaque = false;
        return false;
    }
    // Alpha is the fourth byte of a pixel in RGBA bytes and in the 32-bit formats with alpha
    // on top (ARGB8888, ABGR8888) alike.
    owner_->opaque = OpaqueRows(pixels.data(), owner_->width, owner_->height, owner_->width * 4, 3);
    return true;
}

} // namespace qg
