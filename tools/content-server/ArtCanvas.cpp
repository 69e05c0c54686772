/*
 * Paints simple art into three byte planes, one of luma at full size and two of chroma at half
 * size, and can compress them to a JPEG with TurboJPEG. The constructor fixes the size and the
 * colour range, and the shapes then break themselves into horizontal runs that go to Span, text by
 * way of Rect. Span does the column clipping, the colour conversion and the blending, so a new
 * shape needs to work out no more than its runs. Later drawing covers or blends with what is
 * already in the planes.
 */
#include "content-server/ArtCanvas.h"

#include "platform/core/Log.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qg {
namespace {

// Clamping comes before the cast, since narrowing 256 directly would wrap to 0; 255.4 rounds to
// 255 and -0.7 ends as 0.
std::uint8_t Clamp8(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Adding 127 makes the integer division round to nearest. With under 0, over 255 and alpha 128 the
// sum is 32640 + 127, which gives 128; alpha 0 returns `under` and 255 returns `over` exactly.
std::uint8_t Blend(std::uint8_t under, std::uint8_t over, int alpha) {
    return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

// 5 x 7 blocks a character, one row a byte, bit 4 the leftmost block.
struct Glyph {
    char c;
    std::uint8_t rows[7];
};
// A row of 0x11 is binary 10001, so it lights the two outer blocks, and 0x0E lights the middle
// three.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.c == c) return &glyph;
    // A space ends here too, as it has no entry; Text then draws nothing but still moves on.
    return nullptr;
}

} // namespace

// The byte operands are promoted to int, so a falling channel gives a negative difference and not
// a wrapped one: from 200 to 0 at t = 0.25 gives 150.
ArtCanvas::Rgb ArtCanvas::Mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t), Clamp8(a.b + (b.b - a.b) * t)};
}

// Clearing the lowest bit rounds an odd size down, 641 to 640, so that chroma is exactly half of
// luma both ways. The minimum of 2 keeps at least one chroma sample, even for a zero or negative
// size.
ArtCanvas::ArtCanvas(int width, int height, bool fullRange)
    : width_(std::max(2, width & ~1)), height_(std::max(2, height & ~1)), fullRange_(fullRange) {
    // Chroma 128 means no colour, so the canvas starts out black.
    planes_[0].assign(static_cast<std::size_t>(width_) * height_, 0);
    planes_[1].assign(static_cast<std::size_t>(width_ / 2) * (height_ / 2), 128);
    planes_[2].assign(planes_[1].size(), 128);
}

void ArtCanvas::CopyFrom(const ArtCanvas& other) {
    if (other.width_ != width_ || other.height_ != height_) return;
    for (int i = 0; i < 3; ++i) planes_[i] = other.planes_[i];
}

// Both branches use the BT.601 weights. White becomes luma 255 in full range and 16 + 219 = 235 in
// limited range, with chroma 128 in both.
ArtCanvas::Yuv ArtCanvas::Convert(Rgb c) const {
    const double r = c.r, g = c.g, b = c.b;
    if (fullRange_) {
        return {Clamp8(0.299 * r + 0.587 * g + 0.114 * b), Clamp8(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
                Clamp8(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
    }
    return {Clamp8(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
            Clamp8(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
            Clamp8(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

// With five rows t runs 0, 0.25, 0.5, 0.75, 1. Given a middle colour, row 1 is half-way from top
// to middle, and row 2 is the middle itself because the second half starts there with 0.
void ArtCanvas::VerticalGradient(Rgb top, Rgb bottom, std::optional<Rgb> middle) {
    for (int y = 0; y < height_; ++y) {
        double t = height_ > 1 ? double(y) / (height_ - 1) : 0;
        Rgb c = middle ? (t < 0.5 ? Mix(top, *middle, t * 2) : Mix(*middle, bottom, t * 2 - 1)) : Mix(top, bottom, t);
        Span(y, 0, width_, c);
    }
}

void ArtCanvas::Span(int y, int x0, int x1, Rgb colour, int alpha) {
    if (y < 0 || y >= height_ || alpha <= 0) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (x0 >= x1) return;
    alpha = std::min(alpha, 255);
    const Yuv c = Convert(colour);
    std::uint8_t* luma = planes_[0].data() + static_cast<std::size_t>(y) * width_;
    // The chroma range rounds outwards to whole pixel pairs. Pixels 3 to 5 (x0 = 3, x1 = 6) give
    // samples 1 and 2, so pixel 2 takes on the new chroma as well while its luma stays.
    const int cx0 = x0 / 2, cx1 = (x1 + 1) / 2;
    const std::size_t chromaRow = static_cast<std::size_t>(y / 2) * (width_ / 2);
    std::uint8_t* u = planes_[1].data() + chromaRow;
    std::uint8_t* v = planes_[2].data() + chromaRow;
    // Painting may store the same chroma on both rows of a pair, since repeating it changes
    // nothing. Blending twice would double the effect, hence the separate path below.
    if (alpha == 255) {
        std::memset(luma + x0, c.y, static_cast<std::size_t>(x1 - x0));
        std::memset(u + cx0, c.u, static_cast<std::size_t>(cx1 - cx0));
        std::memset(v + cx0, c.v, static_cast<std::size_t>(cx1 - cx0));
        return;
    }
    for (int x = x0; x < x1; ++x) luma[x] = Blend(luma[x], c.y, alpha);
    // Each chroma sample covers two rows: blend it once, on the first of them that is drawn.
    if (y % 2 == 0) {
        for (int x = cx0; x < cx1; ++x) {
            u[x] = Blend(u[x], c.u, alpha);
            v[x] = Blend(v[x], c.v, alpha);
        }
    }
}

// The far edges x1 and y1 are excluded, so neighbouring rectangles can share a coordinate without
// overlapping, which matters when they blend.
void ArtCanvas::Rect(int x0, int y0, int x1, int y1, Rgb colour, int alpha) {
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) Span(y, x0, x1, colour, alpha);
}

// Expects x1 >= x0 and y1 >= y0, as std::clamp needs an upper bound that is not below 0. A radius
// over half the shorter side is cut to that half, so the corners cannot cross.
void ArtCanvas::RoundedRect(int x0, int y0, int x1, int y1, int radius, Rgb colour, int alpha) {
    radius = std::clamp(radius, 0, std::min(x1 - x0, y1 - y0) / 2);
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
        int inset = 0;
        // dy counts rows outwards from the straight part, 1 to radius, the same way at both ends.
        // With radius 4 the outermost row has dy 4 and inset 4; the innermost curved row has dy 1,
        // dx 3 after truncation and inset 1.
        int dy = y < y0 + radius ? y0 + radius - y : (y >= y1 - radius ? y - (y1 - radius - 1) : 0);
        if (dy > 0) {
            double dx = std::sqrt(std::max(0.0, double(radius) * radius - double(dy) * dy));
            inset = radius - static_cast<int>(dx);
        }
        Span(y, x0 + inset, x1 - inset, colour, alpha);
    }
}

void ArtCanvas::Disc(double cx, double cy, double radius, Rgb colour, int alpha) {
    if (radius <= 0) return;
    const int top = static_cast<int>(std::floor(cy - radius));
    const int bottom = static_cast<int>(std::ceil(cy + radius));
    for (int y = std::max(top, 0); y <= std::min(bottom, height_ - 1); ++y) {
        // Rows are measured at their centre. With cx = cy = 5 and radius 3, row 5 has dy 0.5 and
        // dx about 2.96, which draws pixels 2 to 7, six wide like the diameter.
        double dy = y + 0.5 - cy;
        double half = radius * radius - dy * dy;
        if (half <= 0) continue;
        double dx = std::sqrt(half);
        Span(y, static_cast<int>(std::lround(cx - dx)), static_cast<int>(std::lround(cx + dx)), colour, alpha);
    }
}

void ArtCanvas::Hills(double base, const std::vector<Wave>& waves, Rgb colour) {
    std::vector<int> top(static_cast<std::size_t>(width_));
    int highest = height_;
    for (int x = 0; x < width_; ++x) {
        double y = base;
        for (const Wave& w : waves) y += w.amplitude * std::sin(x * w.frequency + w.phase);
        // A top of 0 fills the whole column, and a top of height_ leaves it empty.
        top[static_cast<std::size_t>(x)] = std::clamp(static_cast<int>(std::lround(y)), 0, height_);
        highest = std::min(highest, top[static_cast<std::size_t>(x)]);
    }
    for (int y = highest; y < height_; ++y) {
        int x = 0;
        // Collects neighbouring columns that are filled at this row into one run. With tops 3, 1,
        // 1, 3 row 1 skips column 0 and draws columns 1 and 2 in a single Span.
        while (x < width_) {
            while (x < width_ && top[static_cast<std::size_t>(x)] > y) ++x;
            int start = x;
            while (x < width_ && top[static_cast<std::size_t>(x)] <= y) ++x;
            if (x > start) Span(y, start, x, colour);
        }
    }
}

// A character takes five blocks and a gap of one, and the last gap is dropped: two characters at
// cell 3 are 36 - 3 = 33 pixels wide.
int ArtCanvas::TextWidth(std::string_view text, int cell) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * cell - cell;
}

void ArtCanvas::Text(std::string_view text, int x, int y, int cell, Rgb colour, int alpha) {
    for (char c : text) {
        if (const Glyph* glyph = FindGlyph(c)) {
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (glyph->rows[row] & (0x10 >> col)) {
                        Rect(x + col * cell, y + row * cell, x + (col + 1) * cell, y + (row + 1) * cell, colour, alpha);
                    }
                }
            }
        }
        // Stands outside the glyph test so that characters without a glyph keep their place and
        // TextWidth still agrees.
        x += 6 * cell;
    }
}

std::vector<std::uint8_t> ArtCanvas::ToJpeg(int quality) const {
    std::vector<std::uint8_t> out;
    if (!fullRange_) {
        Log::Error("content server: a JPEG needs a full-range canvas");
        return out;
    }
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) {
        Log::Error("content server: JPEG encoder unavailable");
        return out;
    }
    const unsigned char* planes[3] = {planes_[0].data(), planes_[1].data(), planes_[2].data()};
    const int strides[3] = {Stride(0), Stride(1), Stride(2)};
    // A null buffer makes TurboJPEG allocate one of the right size, which has to go back through
    // tjFree. The planes already have the 4:2:0 layout, so they are passed as they are.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompressFromYUVPlanes(handle, planes, width_, strides, height_, TJSAMP_420, &jpeg, &size, quality, 0) == 0) {
        out.assign(jpeg, jpeg + size);
    } else {
        Log::Error(std::string("content server: JPEG encoding failed: ") + tjGetErrorStr2(handle));
    }
    // Reached after success and failure alike. The handle is destroyed last because the error text
    // above is read from it.
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

} // namespace qg
