#pragma once
#include "platform/core/Math.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <span>

namespace qg {

// Pixel layout a render texture is asked for. Every format is stored as 8-bit RGBA here; the
// value is kept so that code written for other layouts reads the same.
enum class RenderTextureFormat { Default, ARGB32, RGBA32 };
// Colour space a render texture is asked for; kept, not applied.
enum class RenderTextureReadWrite { Default, Linear, sRGB };

// A picture that is drawn into again and again (a video's frames), shown by a RawImage through
// texture(). Holds one streaming texture of a fixed size, made by Create (or by the first
// frame) and dropped by Release; nothing else is kept, so idle ones are cheap to keep in a pool
// and hand to the next video of the same size. Main loop only.
class RenderTexture {
public:
    // `depth` (bits of a depth buffer) is kept but has no use here.
    RenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::ARGB32,
                  RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default);
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    // Makes the streaming texture with the current renderer, cleared to transparent black.
    // True when it exists afterwards (at once when it exists already); false, with a warning,
    // without a renderer or for a size the renderer refuses.
    bool Create();
    // Drops the texture; the next Create (or frame) makes a new one.
    void Release();
    // True while the texture exists and its renderer is alive.
    bool IsCreated() const { return texture_.Valid(); }
    // The texture to show (a null handle until created).
    const Texture& texture() const { return texture_; }

    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    RenderTextureFormat format() const { return format_; }
    RenderTextureReadWrite readWrite() const { return readWrite_; }
    // A new size; a texture of the old size is released.
    void SetSize(int width, int height);

    // Replaces the whole picture with width() x height() RGBA pixels (rows top to bottom),
    // creating the texture first if needed, and asks for a redraw. False (and a warning) for a
    // buffer of another size or when the texture cannot be made.
    bool UpdatePixels(std::span<const std::uint8_t> rgba);
    // The same with pixels of the 32-bit SDL pixel format `format`: copied as they are when it
    // is the texture's (Renderer::TextureFormat), else converted.
    bool UpdatePixels(std::span<const std::uint8_t> pixels, std::uint32_t format);
    // Fills the whole picture with one colour.
    bool Clear(Color color = Color::Clear());
    // Pictures written into it since it was made (UpdatePixels and Clear that succeeded).
    std::uint64_t updateCount() const { return updateCount_; }

private:
    bool MakeTexture();

    int width_;
    int height_;
    int depth_;
    RenderTextureFormat format_;
    RenderTextureReadWrite readWrite_;
    Texture texture_;
    std::uint64_t updateCount_ = 0;
};

} // namespace qg
