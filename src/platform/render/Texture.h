#pragma once
#include <cstdint>
#include <memory>
#include <span>

struct SDL_Texture;

namespace qg {

class Renderer;
class ScaledCopies;

// A picture on the graphics side: a cheap, shared, null-able handle. Copies share one SDL
// texture, which is destroyed when the last copy goes.
//
// Textures are made by the current Renderer and belong to it. Once that renderer is gone
// (destroying a renderer destroys its textures), remaining handles read as not Valid and
// dropping them is harmless. Use them on the main loop; a handle released on another thread
// hands the destruction to the main loop.
class Texture {
public:
    Texture() = default;

    // True while it holds a texture whose renderer still exists.
    bool Valid() const;
    explicit operator bool() const { return Valid(); }
    int Width() const;
    int Height() const;
    // True for textures made by CreateStreamingTexture.
    bool IsStreaming() const;
    // True when every pixel is fully opaque: worked out when the picture is made, and again
    // whenever a streaming texture takes new pixels. The renderer draws such a texture without
    // blending when nothing makes it translucent.
    bool IsOpaque() const;
    // The SDL texture, or null when not Valid.
    SDL_Texture* Native() const;
    // Id of the renderer that made it (0 for a null handle).
    std::uint64_t RendererId() const;

    // The SDL pixel format its pixels are kept in: its renderer's TextureFormat().
    std::uint32_t Format() const;

    // Replaces the whole content of a streaming texture with Width() x Height() RGBA pixels
    // (4 bytes each, rows top to bottom, no padding), converted to Format(). False (and a
    // warning) for a texture that is not streaming or not valid, or a buffer of the wrong size.
    bool UpdatePixels(std::span<const std::uint8_t> rgba);
    // The same with pixels of the 32-bit SDL pixel format `format`: copied as they are when it
    // is Format(), else converted.
    bool UpdatePixels(std::span<const std::uint8_t> pixels, std::uint32_t format);
    // How many times its pixels were replaced.
    std::uint64_t PixelsVersion() const;

    // Same underlying texture (two null handles compare equal).
    bool operator==(const Texture& other) const { return owner_ == other.owner_; }

private:
    friend class Renderer;
    struct Owner;
    static Texture Wrap(SDL_Texture* texture, int width, int height, std::uint32_t format, bool streaming, bool opaque,
                        std::weak_ptr<const void> rendererAlive, std::uint64_t rendererId);
    // The renderer's scaled copies of this texture (made on first use); null for a null handle.
    ScaledCopies* Copies() const;
    // Whether every pixel of `height` rows of `width` 4-byte pixels, `pitch` bytes apart, has
    // 255 in its byte `alphaByte` (0..3).
    static bool OpaqueRows(const std::uint8_t* pixels, int width, int height, int pitch, int alphaByte);

    std::shared_ptr<Owner> owner_;
};

} // namespace qg
