#pragma once
#include "platform/core/Task.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qg {

// Turns PNG or JPEG bytes (downloaded photos, cached files) into textures. Bad input — corrupt,
// truncated, another format, or larger than kMaxSide on a side — gives a null texture and a
// log line; nothing here throws.
class PictureDecoder {
public:
    PictureDecoder() = delete;

    static constexpr int kMaxSide = 8192;

    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
    };
    struct Size {
        int width = 0;
        int height = 0;
    };

    // Decodes on a worker thread, then makes the texture with the current renderer on the
    // main loop. Without a main loop it decodes at once.
    static Task<Texture> DecodeAsync(std::vector<std::uint8_t> bytes);
    // Decodes and uploads at once, on the main loop: for small pictures.
    static Texture DecodeNow(std::span<const std::uint8_t> bytes);
    // Decodes to RGBA pixels; any thread. Null on bad input.
    static std::shared_ptr<const Picture> DecodeToRgba(std::span<const std::uint8_t> bytes);
    // The size a PNG or JPEG header announces, read without decoding; nullopt for anything
    // else or a header cut short.
    static std::optional<Size> ProbeSize(std::span<const std::uint8_t> bytes);
    // Makes a texture of decoded pixels with the current renderer (null without one).
    static Texture Upload(const Picture& picture);
};

} // namespace qg
