/*
 * Shared helpers for render tests: they create an off-screen renderer, make picture files and
 * compare what was drawn. A colour function is turned into RGBA bytes by Pixels(), which a test
 * can upload as a texture or WritePicture() can save to disk for ReadBytes() to load. Results are
 * read back from the renderer, one pixel at a time through EXPECT_PIXEL or as a whole in
 * FindLit().
 */
#pragma once
#include "platform/render/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace rendertest {

// No display at all: the off-screen renderer must not need one.
inline void ForgetDisplay() {
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

// The standard test output: 108 x 192 pixels, a tenth of the canvas, cleared to black.
inline std::unique_ptr<qg::Renderer> MakeHeadless(int width = 108, int height = 192) {
    // The environment has to be cleared before the renderer is created. A failed creation is
    // passed on as null, so callers check the result first.
    ForgetDisplay();
    auto r = qg::Renderer::CreateHeadless(width, height);
    if (r) r->Clear(qg::Color::Black());
    return r;
}

constexpr qg::Pixel kBlack{0, 0, 0, 255};
constexpr qg::Pixel kWhite{255, 255, 255, 255};
constexpr qg::Pixel kRed{255, 0, 0, 255};
constexpr qg::Pixel kGreen{0, 255, 0, 255};
constexpr qg::Pixel kBlue{0, 0, 255, 255};

// The tolerance applies to each channel separately, alpha included: 253 matches 255, 252 does not.
// Channels are promoted to int before subtracting, so a negative difference does not wrap.
inline bool Near(qg::Pixel a, qg::Pixel b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

inline std::string Describe(qg::Pixel p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a) + ")";
}

// The do/while makes this a single statement, usable after an if without braces. The pixel is read
// once, but the other arguments are evaluated again for a failure message. An expected value
// written with braces needs parentheses around it, or its commas split the macro arguments.
#define EXPECT_PIXEL(renderer, x, y, expected)                                                                      \
    do {                                                                                                            \
        qg::Pixel actual_ = (renderer).PixelAt((x), (y));                                                           \
        EXPECT_TRUE(rendertest::Near(actual_, (expected)))                                                          \
            << "pixel (" << (x) << "," << (y) << ") is " << rendertest::Describe(actual_) << ", expected "         \
            << rendertest::Describe(expected);                                                                      \
    } while (0)

// RGBA pixels of a `width` x `height` picture, coloured by `colour(x, y)` (y from the top).
inline std::vector<std::uint8_t> Pixels(int width, int height, const std::function<qg::Pixel(int, int)>& colour) {
    // Rows are stored without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            qg::Pixel p = colour(x, y);
            out.insert(out.end(), {p.r, p.g, p.b, p.a});
        }
    return out;
}

// Writes a picture as PNG (or JPEG when `jpeg`) through SDL_image.
inline bool WritePicture(const std::filesystem::path& path, int width, int height,
                         const std::function<qg::Pixel(int, int)>& colour, bool jpeg = false) {
    auto pixels = Pixels(width, height, colour);
    // The surface borrows the vector's memory instead of copying it, so `pixels` must live until
    // the surface is freed.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    std::filesystem::create_directories(path.parent_path());
    bool ok = (jpeg ? IMG_SaveJPG(s, path.c_str(), 95) : IMG_SavePNG(s, path.c_str())) == 0;
    SDL_FreeSurface(s);
    return ok;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte as it is, whitespace included. A file that cannot be
    // opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder under /tmp, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qg-render-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the name is only valid after the call. On failure
        // the path stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) path_ = pattern;
        else ADD_FAILURE() << "mkdtemp failed";
    }
    ~TempDir() {
        std::error_code ec;
        // The error code overload reports a failed removal without throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Lit (non-black) pixels of the output, and their bounding box.
struct LitPixels {
    int count = 0;
    // With nothing lit the box stays inverted (x0 > x1), so check count first. The first lit pixel
    // sets all four edges.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
};
// The region's right and bottom edges are exclusive, and a negative one means the edge of the
// output. With `inside` false only pixels outside the region count, which for the default region
// is none.
inline LitPixels FindLit(qg::Renderer& r, int rx0 = 0, int ry0 = 0, int rx1 = -1, int ry1 = -1, bool inside = true) {
    auto size = r.OutputSize();
    if (rx1 < 0) rx1 = size.width;
    if (ry1 < 0) ry1 = size.height;
    auto pixels = r.ReadPixels();
    LitPixels lit;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            bool in = x >= rx0 && x < rx1 && y >= ry0 && y < ry1;
            if (in != inside) continue;
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size.width + x) * 4];
            // Alpha is ignored: (20, 20, 19) sums to 59 and counts as dark, (20, 20, 20) as lit.
            if (p[0] + p[1] + p[2] < 60) continue;
            ++lit.count;
            lit.x0 = std::min(lit.x0, x);
            lit.y0 = std::min(lit.y0, y);
            lit.x1 = std::max(lit.x1, x);
            lit.y1 = std::max(lit.y1, y);
        }
    return lit;
}

} // namespace rendertest
