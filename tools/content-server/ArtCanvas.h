#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qg {

// A picture in planar YUV 4:2:0 for the content server's generated art, drawn with row spans
// only (a span is a memset, so even an unoptimised build draws a frame in a few milliseconds).
// JPEG wants full-range colours, video the limited range; the canvas converts every colour it is
// given with the range it was made for. Chroma is written for the pixel pair a span touches, so
// edges are as sharp as 4:2:0 allows and no sharper.
class ArtCanvas {
public:
    struct Rgb {
        std::uint8_t r = 0, g = 0, b = 0;
    };
    static Rgb Mix(Rgb a, Rgb b, double t);  // t = 0 gives a, 1 gives b

    // Even width and height.
    ArtCanvas(int width, int height, bool fullRange);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::uint8_t* Plane(int index) const { return planes_[index].data(); }
    int Stride(int index) const { return index == 0 ? width_ : width_ / 2; }
    // Takes another canvas's pixels (same size and range), e.g. a background drawn once.
    void CopyFrom(const ArtCanvas& other);

    // Colour `top` at the first row to `bottom` at the last, through `middle` half-way when given.
    void VerticalGradient(Rgb top, Rgb bottom, std::optional<Rgb> middle = std::nullopt);
    // Pixels [x0, x1) of row y; clipped to the canvas. `alpha` 255 paints, less blends.
    void Span(int y, int x0, int x1, Rgb colour, int alpha = 255);
    void Rect(int x0, int y0, int x1, int y1, Rgb colour, int alpha = 255);
    void RoundedRect(int x0, int y0, int x1, int y1, int radius, Rgb colour, int alpha = 255);
    void Disc(double cx, double cy, double radius, Rgb colour, int alpha = 255);
    // Everything below the curve y = base + sum of amplitude * sin(x * frequency + phase).
    struct Wave {
        double amplitude, frequency, phase;
    };
    void Hills(double base, const std::vector<Wave>& waves, Rgb colour);
    // Text in a 5 x 7 block font, `cell` pixels a block, its top left corner at (x, y). Knows
    // digits, space, '-' and the capitals of "PHOTO VIDEO QUENBY"; other characters are blank.
    void Text(std::string_view text, int x, int y, int cell, Rgb colour, int alpha = 255);
    static int TextWidth(std::string_view text, int cell);
    static int TextHeight(int cell) { return 7 * cell; }

    // Encodes the canvas as a baseline JPEG (full-range canvases only); empty on failure.
    std::vector<std::uint8_t> ToJpeg(int quality) const;

private:
    struct Yuv {
        std::uint8_t y, u, v;
    };
    Yuv Convert(Rgb colour) const;

    int width_;
    int height_;
    bool fullRange_;
    std::vector<std::uint8_t> planes_[3];
};

} // namespace qg
