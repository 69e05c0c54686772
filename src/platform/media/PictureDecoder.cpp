/*
 * Checks and decodes PNG and JPEG bytes, then makes textures from them. Both routes start with the
 * same header checks, so a picture announcing too large a size is refused before its pixels are
 * decoded. DecodeToRgba tries the JPEG library for JPEGs and uses SDL for PNGs and for the JPEG
 * colour spaces left over; DecodeNow uses SDL alone and skips the RGBA copy. DecodeAsync runs
 * DecodeToRgba in the background and uploads once it resumes. Failures are logged where they occur
 * and come back as null or an empty texture.
 */
#include "platform/media/PictureDecoder.h"

#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/render/SdlLibraries.h"

#include <SDL.h>
#include <SDL_image.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <string>

namespace qg {
namespace {

// Each byte is widened to 32 unsigned bits before the shift, as shifting a promoted int by 24
// could reach the sign bit. Bytes 00 00 02 80 give 640.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
int BigEndian16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

bool IsPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}
bool IsJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }

std::string Dimensions(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The checks every picture passes before decoding; false (and a log line) on bad input.
bool HeaderAcceptable(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        Log::Warn("picture not decoded: no bytes");
        return false;
    }
    if (!IsPng(bytes) && !IsJpeg(bytes)) {
        Log::Warn("picture not decoded: not a PNG or JPEG (" + std::to_string(bytes.size()) + " bytes)");
        return false;
    }
    // SDL_RWFromConstMem takes the length as an int, so a larger count could not be passed on.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        Log::Warn("picture not decoded: too many bytes");
        return false;
    }
    auto size = PictureDecoder::ProbeSize(bytes);
    if (!size) {
        Log::Warn("picture not decoded: header unreadable");
        return false;
    }
    // ProbeSize reports sides of zero as they stand; they are refused here along with those above
    // kMaxSide.
    if (size->width < 1 || size->height < 1 || size->width > PictureDecoder::kMaxSide ||
        size->height > PictureDecoder::kMaxSide) {
        Log::Warn("picture refused: " + Dimensions(size->width, size->height));
        return false;
    }
    return true;
}

// Decodes to an SDL surface after the header checks; null (and a log line) on bad input.
SDL_Surface* DecodeSurface(std::span<const std::uint8_t> bytes) {
    // From here the caller owns a returned surface and must free it.
    if (!HeaderAcceptable(bytes)) return nullptr;
    SdlLibraries::EnsureImage();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        Log::Warn(std::string("picture not decoded: ") + SDL_GetError());
        return nullptr;
    }
    // The 1 makes SDL_image close rw whether or not decoding succeeds, so no path here closes it.
    SDL_Surface* surface = IMG_Load_RW(rw, 1);
    if (!surface) {
        Log::Warn(std::string("picture not decoded: ") + IMG_GetError());
        return nullptr;
    }
    // The header check relied on ProbeSize's own reading; this one tests the size the decoder
    // really produced.
    if (surface->w < 1 || surface->h < 1 || surface->w > PictureDecoder::kMaxSide || surface->h > PictureDecoder::kMaxSide) {
        Log::Warn("picture refused: " + Dimensions(surface->w, surface->h));
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

// Destroys the decompressor on every return from DecodeJpegToRgba. Copying is deleted because two
// owners would destroy the same handle twice.
struct JpegHandle {
    tjhandle handle = tjInitDecompress();
    ~JpegHandle() {
        if (handle) tjDestroy(handle);
    }
    JpegHandle() = default;
    JpegHandle(const JpegHandle&) = delete;
    JpegHandle& operator=(const JpegHandle&) = delete;
};

// Failed ends the decode with null, while NotHandled sends the same bytes on to the SDL path.
enum class JpegOutcome { Decoded, Failed, NotHandled };

// JPEG straight into RGBA with the JPEG library: one pass into the picture's own buffer,
// where the SDL path decodes to RGB, converts to a second surface and copies a third time.
// CMYK and YCCK pictures are left to the SDL path, which converts them.
JpegOutcome DecodeJpegToRgba(std::span<const std::uint8_t> bytes, PictureDecoder::Picture& picture) {
    JpegHandle jpeg;
    if (!jpeg.handle) {
        Log::Warn(std::string("picture not decoded: ") + tjGetErrorStr2(nullptr));
        return JpegOutcome::Failed;
    }
    auto* data = const_cast<unsigned char*>(bytes.data());  // the library does not write to it
    auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(jpeg.handle, data, size, &width, &height, &subsampling, &colourspace) != 0) {
        Log::Warn(std::string("picture not decoded: ") + tjGetErrorStr2(jpeg.handle));
        return JpegOutcome::Failed;
    }
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) return JpegOutcome::NotHandled;
    // Tested on the JPEG library's own reading of the header, before the buffer is sized from it.
    // At the limit, 8192 x 8192 x 4 bytes is 256 MiB.
    if (width < 1 || height < 1 || width > PictureDecoder::kMaxSide || height > PictureDecoder::kMaxSide) {
        Log::Warn("picture refused: " + Dimensions(width, height));
        return JpegOutcome::Failed;
    }
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Pitch 0 means rows packed at width x 4 bytes, which matches the buffer sized above.
    if (tjDecompress2(jpeg.handle, data, size, picture.rgba.data(), width, 0, height, TJPF_RGBA, 0) != 0) {
        // A warning (a file cut short, say) still leaves a whole picture, grey where data was
        // missing, as the SDL path gives it.
        if (tjGetErrorCode(jpeg.handle) != TJERR_WARNING) {
            Log::Warn(std::string("picture not decoded: ") + tjGetErrorStr2(jpeg.handle));
            return JpegOutcome::Failed;
        }
        Log::Warn(std::string("picture decoded with a warning: ") + tjGetErrorStr2(jpeg.handle));
    }
    return JpegOutcome::Decoded;
}

} // namespace

std::optional<PictureDecoder::Size> PictureDecoder::ProbeSize(std::span<const std::uint8_t> b) {
    if (IsPng(b)) {
        // Signature, then the IHDR chunk: length, type, width, height.
        if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        // After the 8-byte signature come 4 bytes of length and 4 of type, so width is at 16 and
        // height at 20. That is why 24 bytes are required.
        std::uint32_t w = BigEndian32(b.data() + 16), h = BigEndian32(b.data() + 20);
        // A side above INT_MAX would not fit the int fields. Reporting INT_MAX keeps it positive
        // and far above kMaxSide, so HeaderAcceptable refuses it.
        if (w > INT_MAX || h > INT_MAX) return Size{INT_MAX, INT_MAX};
        return Size{static_cast<int>(w), static_cast<int>(h)};
    }
    if (IsJpeg(b)) {
        // Walks the segments after the two-byte start marker until a frame header gives the size.
        // With FF E0 00 10 at offset 2, i moves to 4, the length reads 16, and the next marker is
        // expected at 20.
        std::size_t i = 2;
        while (i + 1 < b.size()) {
            if (b[i] != 0xff) return std::nullopt;
            std::uint8_t marker = b[i + 1];
            if (marker == 0xff) {  // fill byte
                // Moves one byte only, so the second 0xff can serve as the start of the next
                // marker.
                ++i;
                continue;
            }
            i += 2;
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length
            if (marker == 0xd9 || marker == 0xda) return std::nullopt;             // no frame header
            if (i + 2 > b.size()) return std::nullopt;
            int length = BigEndian16(b.data() + i);
            // The length counts its own two bytes, so a smaller value is malformed.
            if (length < 2) return std::nullopt;
            // Frame headers lie in 0xc0 to 0xcf, but 0xc4, 0xc8 and 0xcc in that range are other
            // segments and carry no size.
            bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame) {
                // Seven bytes are read from i: length (2), precision (1), height (2) and width
                // (2).
                if (length < 7 || i + 7 > b.size()) return std::nullopt;
                // Height comes before width in the file. For 00 11 08 01 E0 02 80 the height is
                // 0x01E0 = 480 and the width 0x0280 = 640.
                return Size{BigEndian16(b.data() + i + 5), BigEndian16(b.data() + i + 3)};
            }
            // A length reaching past the end stops the loop, and the result is nullopt.
            i += static_cast<std::size_t>(length);
        }
    }
    return std::nullopt;
}

std::shared_ptr<const PictureDecoder::Picture> PictureDecoder::DecodeToRgba(std::span<const std::uint8_t> bytes) {
    if (IsJpeg(bytes)) {
        if (!HeaderAcceptable(bytes)) return nullptr;
        auto picture = std::make_shared<Picture>();
        switch (DecodeJpegToRgba(bytes, *picture)) {
        case JpegOutcome::Decoded: return picture;
        case JpegOutcome::Failed: return nullptr;
        // The picture made here is dropped, and the SDL path below starts afresh from the bytes.
        case JpegOutcome::NotHandled: break;
        }
    }
    SDL_Surface* surface = DecodeSurface(bytes);
    if (!surface) return nullptr;
    // RGBA32 names the byte order in memory, R, G, B, A, on little- and big-endian machines alike.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) {
        Log::Warn(std::string("picture not converted: ") + SDL_GetError());
        return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    picture->width = rgba->w;
    picture->height = rgba->h;
    std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    picture->rgba.resize(row * static_cast<std::size_t>(rgba->h));
    SDL_LockSurface(rgba);
    const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
    // Copied row by row because a surface's pitch may be larger than width x 4, while the
    // picture's rows are packed.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(picture->rgba.data() + row * static_cast<std::size_t>(y), src + static_cast<std::size_t>(rgba->pitch) * y, row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return picture;
}

Texture PictureDecoder::Upload(const Picture& picture) {
    Renderer* renderer = Renderer::Current();
    if (!renderer) {
        Log::Warn("picture not uploaded: no renderer");
        return {};
    }
    return renderer->CreateTextureFromRgba(picture.width, picture.height, picture.rgba);
}

Texture PictureDecoder::DecodeNow(std::span<const std::uint8_t> bytes) {
    // Looked up before decoding, so no work is spent on a picture that could not become a texture.
    Renderer* renderer = Renderer::Current();
    if (!renderer) {
        Log::Warn("picture not decoded: no renderer");
        return {};
    }
    SDL_Surface* surface = DecodeSurface(bytes);
    if (!surface) return {};
    Texture texture = renderer->CreateTexture(surface);
    SDL_FreeSurface(surface);
    return texture;
}

Task<Texture> PictureDecoder::DecodeAsync(std::vector<std::uint8_t> bytes) {
    if (!Loop::Current()) co_return DecodeNow(bytes);
    // The work is set up in its own statements: temporaries inside a co_await expression
    // are not safe with every compiler we build with.
    auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    Task<std::shared_ptr<const Picture>> work;
    try {
        // The lambda holds its own reference to the bytes, so they live as long as the background
        // work needs them.
        work = RunInBackground([data]() -> std::shared_ptr<const Picture> {
            // SDL keeps its error text per thread and frees it only for threads of its own.
            struct ThreadCleanup {
                ~ThreadCleanup() { SDL_TLSCleanup(); }
            } cleanup;
            try {
                // Exceptions become null on the worker itself; the handlers outside cover starting
                // the work and awaiting it.
                return DecodeToRgba(*data);
            } catch (const std::exception& e) {
                Log::Warn(std::string("picture not decoded: ") + e.what());
                return nullptr;
            }
        });
    } catch (const std::exception& e) {
        Log::Warn(std::string("picture not decoded: ") + e.what());
        co_return Texture{};
    }
    std::shared_ptr<const Picture> picture;
    try {
        picture = co_await work;
    } catch (const std::exception& e) {
        Log::Warn(std::string("picture not decoded: ") + e.what());
    }
    if (!picture) co_return Texture{};
    // Upload looks up the renderer now, after the wait, so one that has gone meanwhile gives an
    // empty texture and a warning.
    co_return Upload(*picture);
}

} // namespace qg
