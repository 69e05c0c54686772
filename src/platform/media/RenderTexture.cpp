/*
 * Keeps a streaming texture that is made on demand and overwritten as a whole. Create, Clear and
 * both forms of UpdatePixels share MakeTexture, and every write ends in the UpdatePixels that
 * takes a format, which checks the size, counts the update and marks the scene changed. Release
 * and SetSize only drop the texture, leaving the next write or Create to make another.
 */
#include "platform/media/RenderTexture.h"

#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"

#include <SDL_pixels.h>

#include <string>
#include <vector>

namespace qg {

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format,
                             RenderTextureReadWrite readWrite)
    : width_(width), height_(height), depth_(depth), format_(format), readWrite_(readWrite) {}

bool RenderTexture::Create() {
    if (IsCreated()) return true;
    return MakeTexture() && Clear();
}

bool RenderTexture::MakeTexture() {
    // Dropped first, so a failure leaves a null handle and not one from a renderer that is gone.
    texture_ = {};
    Renderer* renderer = Renderer::Current();
    if (!renderer) {
        Log::Warn("render texture not created: no renderer");
        return false;
    }
    texture_ = renderer->CreateStreamingTexture(width_, height_);
    return texture_.Valid();  // the renderer said why when not
}

void RenderTexture::Release() { texture_ = {}; }

void RenderTexture::SetSize(int width, int height) {
    // The same size keeps the texture and its pixels.
    if (width == width_ && height == height_) return;
    Release();
    width_ = width;
    height_ = height;
}

bool RenderTexture::UpdatePixels(std::span<const std::uint8_t> rgba) { return UpdatePixels(rgba, SDL_PIXELFORMAT_RGBA32); }

bool RenderTexture::UpdatePixels(std::span<const std::uint8_t> rgba, std::uint32_t format) {
    // Negative sides count as 0 so the product cannot wrap to a huge number. A 4 x 2 texture
    // expects 32 bytes.
    std::size_t expected = static_cast<std::size_t>(width_ > 0 ? width_ : 0) * static_cast<std::size_t>(height_ > 0 ? height_ : 0) * 4;
    if (rgba.size() != expected) {
        Log::Warn("render texture update refused: " + std::to_string(rgba.size()) + " bytes for " +
                  std::to_string(width_) + "x" + std::to_string(height_));
        return false;
    }
    // MakeTexture and not Create, which would first upload and count a cleared picture that this
    // one replaces at once.
    if (!IsCreated() && !MakeTexture()) return false;
    if (!texture_.UpdatePixels(rgba, format)) return false;
    ++updateCount_;
    // A graphic showing it sees the texture's new pixels version and is redrawn.
    Scene::MarkChanged();
    return true;
}

bool RenderTexture::Clear(Color color) {
    if (!IsCreated() && !MakeTexture()) return false;
    // Bytes in R, G, B, A order, as the UpdatePixels without a format expects.
    const std::uint8_t px[4] = {Color::ToByte(color.r), Color::ToByte(color.g), Color::ToByte(color.b), Color::ToByte(color.a)};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) pixels[i + c] = px[c];
    return UpdatePixels(pixels);
}

} // namespace qg
