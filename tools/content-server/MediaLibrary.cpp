/*
 * Fills a media folder with generated pictures, posters, videos, sounds, icons and tile faces,
 * making only what is absent, empty or outdated. Ensure turns the plan into a list of jobs, and
 * several threads, the calling one among them, take jobs by a shared index until the list ends or
 * one fails. Pictures and videos are drawn from a Style computed from a number and a
 * photo-or-video flag, so a poster matches its video. Videos, sounds, icons and tile faces are
 * made under a temporary name and renamed once complete. The version stamp comes last, so a failed
 * remake is begun again in full next time.
 */
#include "content-server/MediaLibrary.h"

#include "content-server/AudioTranscoder.h"
#include "content-server/PhotoCatalog.h"
#include "content-server/VideoEncoder.h"
#include "platform/core/Log.h"
#include "platform/render/SdlLibraries.h"
#include "platform/storage/Files.h"

#include <SDL.h>
#include <SDL_image.h>

extern "C" {
#include <libavutil/log.h>
}

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace qg {
namespace {

using Rgb = ArtCanvas::Rgb;
constexpr double kPi = 3.14159265358979323846;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The first three colours form the sky gradient, and middle and bottom also tint the hills. The
// accent colours the sun and the progress bar and, mixed with white, the stars and bubbles.
struct Palette {
    Rgb top, middle, bottom, accent;
};
// Sunset, ocean, mint, lavender, gold, rose, night, citrus, berry, sky, autumn, aurora.
constexpr Palette kPalettes[] = {
    {{255, 183, 130}, {255, 122, 122}, {106, 76, 156}, {255, 236, 179}},
    {{127, 219, 218}, {56, 149, 211}, {18, 52, 110}, {230, 250, 255}},
    {{200, 240, 210}, {110, 200, 160}, {30, 90, 80}, {255, 255, 220}},
    {{230, 210, 255}, {170, 140, 230}, {70, 50, 130}, {255, 240, 250}},
    {{255, 236, 170}, {250, 190, 90}, {170, 90, 40}, {255, 250, 230}},
    {{255, 214, 224}, {240, 140, 170}, {120, 50, 90}, {255, 245, 250}},
    {{40, 50, 110}, {70, 60, 140}, {15, 15, 40}, {250, 240, 200}},
    {{250, 255, 190}, {190, 230, 90}, {60, 140, 70}, {255, 255, 240}},
    {{255, 190, 210}, {200, 80, 140}, {60, 20, 70}, {255, 220, 235}},
    {{210, 240, 255}, {140, 200, 250}, {60, 110, 190}, {255, 255, 255}},
    {{255, 220, 170}, {230, 130, 70}, {110, 50, 40}, {255, 240, 200}},
    {{20, 40, 70}, {40, 160, 140}, {20, 30, 60}, {200, 255, 230}},
};
constexpr int kPaletteCount = static_cast<int>(sizeof kPalettes / sizeof kPalettes[0]);

// Everything of a picture's look, in fractions of the canvas so that every size shows the same.
struct Style {
    Palette palette;
    // Used for photos only; in videos and posters DrawVideoMoment works out the sun's place from
    // the time.
    double sunX = 0.5, sunY = 0.3;
    struct Star {
        double x, y, radius;
        int alpha;
    };
    // x and radius are fractions of the width, y of the height, so stars stay round on a canvas
    // that is not square.
    std::vector<Star> stars;
    struct Layer {
        double base;
        std::vector<ArtCanvas::Wave> waves;  // amplitude: fraction of the height; frequency: cycles a width
        Rgb colour;
    };
    std::vector<Layer> hills;
    // speed is the number of rises in a whole video, 0.3 to 0.8 here. phase sets both the starting
    // height and the offset of the sideways swing.
    struct Bubble {
        double x, radius, speed, phase;
    };
    std::vector<Bubble> bubbles;
};

// The look follows from the arguments alone, because the generator is seeded from them. The order
// of the draws is part of the result: a new draw in the middle changes everything after it, and
// files already made keep the old look until kArtVersion changes. number must be at least 1, since
// the palette index starts from number - 1.
Style MakeStyle(int number, bool video) {
    Style style;
    // Videos start six palettes further on, so photo 1 takes entry 0 and video 1 entry 6. Numbers
    // past the end wrap round: photo 13 is back at entry 0.
    style.palette = kPalettes[(number - 1 + (video ? 6 : 0)) % kPaletteCount];
    // Photos get even seeds and videos odd ones, so photo 1 (seed 2) and video 1 (seed 3) share no
    // sequence.
    std::mt19937 random(static_cast<std::uint32_t>(number * 2 + (video ? 1 : 0)));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    style.sunX = 0.25 + 0.5 * unit(random);
    style.sunY = 0.24 + 0.12 * unit(random);
    for (int i = 0; i < 26; ++i) {
        // A braced list is evaluated from left to right, which keeps the order of these draws
        // fixed. Function arguments in parentheses would not promise that.
        style.stars.push_back({unit(random), 0.05 + 0.55 * unit(random), 0.003 + 0.007 * unit(random),
                               60 + static_cast<int>(90 * unit(random))});
    }
    const Palette& p = style.palette;
    const double bases[] = {0.68, 0.77, 0.87};
    for (int i = 0; i < 3; ++i) {
        Style::Layer layer;
        layer.base = bases[i];
        for (int w = 0; w < 3; ++w) {
            // Later waves are lower and may be faster: the amplitude is at most 0.03 of the height
            // for the first and 0.01 for the third, while the frequency reaches 1.7 cycles for the
            // first and 4.1 for the third.
            layer.waves.push_back({(0.008 + 0.022 * unit(random)) / (w + 1), 0.5 + (w + 1) * unit(random) * 1.2,
                                   2 * kPi * unit(random)});
        }
        // The mix weights rise from layer to layer, 0.45, 0.70, 0.95 towards the bottom colour and
        // 0, 0.08, 0.16 for black, so that the nearer hills stand out from those behind.
        layer.colour = ArtCanvas::Mix(ArtCanvas::Mix(p.middle, p.bottom, 0.45 + 0.25 * i), kBlack, 0.08 * i);
        style.hills.push_back(std::move(layer));
    }
    for (int i = 0; i < 16; ++i) {
        style.bubbles.push_back({unit(random), 0.008 + 0.022 * unit(random), 0.3 + 0.5 * unit(random), unit(random)});
    }
    return style;
}

// Only the last two digits are kept, so 7 gives "07" and 107 gives "07" as well.
std::string TwoDigits(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number % 100);
    return text;
}

void DrawBackground(ArtCanvas& canvas, const Style& style, bool withStars) {
    const double w = canvas.Width(), h = canvas.Height();
    const Palette& p = style.palette;
    canvas.VerticalGradient(p.top, p.bottom, p.middle);
    if (withStars) {
        for (const Style::Star& star : style.stars)
            canvas.Disc(star.x * w, star.y * h, star.radius * w, ArtCanvas::Mix(p.accent, kWhite, 0.5), star.alpha);
    }
    // The layers run from the highest base to the lowest on the canvas, so nearer hills are
    // painted over farther ones.
    for (const Style::Layer& layer : style.hills) {
        std::vector<ArtCanvas::Wave> waves;
        // Turns fractions into pixels, and cycles per width into radians per pixel: 2 cycles on a
        // width of 1000 become 2 * 2 * pi / 1000, about 0.0126.
        for (const ArtCanvas::Wave& wave : layer.waves)
            waves.push_back({wave.amplitude * h, wave.frequency * 2 * kPi / w, wave.phase});
        canvas.Hills(layer.base * h, waves, layer.colour);
    }
}

void DrawSun(ArtCanvas& canvas, const Style& style, double cx, double cy, int number) {
    const double w = canvas.Width();
    const double r = 0.16 * w;
    const Palette& p = style.palette;
    // The halos go from large to small and overlap, so the glow gets denser towards the sun; the
    // solid disc must come last to cover them.
    canvas.Disc(cx, cy, r * 1.9, p.accent, 26);
    canvas.Disc(cx, cy, r * 1.5, p.accent, 38);
    canvas.Disc(cx, cy, r * 1.2, p.accent, 56);
    canvas.Disc(cx, cy, r, p.accent);
    const std::string digits = TwoDigits(number);
    // Text is built from square cells, so its size follows the width: 900 pixels give cells of 20.
    // The lower limit keeps the digits visible on tiny canvases.
    const int cell = std::max(2, canvas.Width() / 45);
    canvas.Text(digits, static_cast<int>(cx) - ArtCanvas::TextWidth(digits, cell) / 2,
                static_cast<int>(cy) - ArtCanvas::TextHeight(cell) / 2, cell, ArtCanvas::Mix(p.middle, p.bottom, 0.4), 230);
}

// yFraction places the top of the text, not of the box, which begins three cells higher.
void DrawLabel(ArtCanvas& canvas, std::string_view text, double yFraction) {
    const int cell = std::max(1, canvas.Width() / 90);
    const int width = ArtCanvas::TextWidth(text, cell);
    const int pad = cell * 3;
    const int x = (canvas.Width() - width) / 2;
    const int y = static_cast<int>(yFraction * canvas.Height());
    canvas.RoundedRect(x - pad, y - pad, x + width + pad, y + ArtCanvas::TextHeight(cell) + pad, pad, kBlack, 90);
    canvas.Text(text, x, y, cell, kWhite);
}

void DrawPlayBadge(ArtCanvas& canvas, double cx, double cy) {
    const double r = 0.09 * canvas.Width();
    canvas.Disc(cx, cy, r, kBlack, 110);
    const double half = r * 0.5, width = r * 0.85;
    // A triangle's centre of mass lies a third of its width from the upright side, so this shift
    // makes the arrow look centred in the disc.
    const double left = cx - width / 3;
    for (int y = static_cast<int>(cy - half); y <= static_cast<int>(cy + half); ++y) {
        // The row is measured at its pixel centre. The reach is the full width at cy and falls
        // evenly to 0 at half above and below; rows at the very ends can come out negative and are
        // skipped.
        double reach = width * (1.0 - std::abs(y + 0.5 - cy) / half);
        if (reach > 0) canvas.Span(y, static_cast<int>(left), static_cast<int>(left + reach), kWhite, 235);
    }
}

// One moment t in [0, 1] of a video: the sun crosses the sky, bubbles rise, the bar fills.
void DrawVideoMoment(ArtCanvas& canvas, const Style& style, int number, double t, bool progressBar) {
    const double w = canvas.Width(), h = canvas.Height();
    const Palette& p = style.palette;
    // The sun runs in an arc: (0.22, 0.34) of the canvas at t = 0, (0.50, 0.26) at t = 0.5 and
    // (0.78, 0.34) at t = 1.
    DrawSun(canvas, style, w * (0.22 + 0.56 * t), h * (0.34 - 0.08 * std::sin(kPi * t)), number);
    for (const Style::Bubble& bubble : style.bubbles) {
        // A bubble that reaches the top starts again below: phase 0.9 and speed 0.5 at t = 0.4
        // give 1.1, hence 0.1. The jump does not show, because the centre goes from 1.05 of the
        // height, under the lower edge, to -0.10, over the upper one.
        double rise = std::fmod(bubble.phase + bubble.speed * t, 1.0);
        double x = w * (bubble.x + 0.02 * std::sin(2 * kPi * (t * 2 + bubble.phase)));
        canvas.Disc(x, h * (1.05 - rise * 1.15), bubble.radius * w, ArtCanvas::Mix(p.accent, kWhite, 0.6), 80);
    }
    DrawLabel(canvas, "VIDEO " + TwoDigits(number), 0.86);
    if (progressBar) {
        const int x0 = static_cast<int>(w * 0.2), x1 = static_cast<int>(w * 0.8);
        const int y0 = static_cast<int>(h * 0.94), y1 = y0 + std::max(2, canvas.Height() / 160);
        canvas.RoundedRect(x0, y0, x1, y1, (y1 - y0) / 2, kBlack, 70);
        canvas.RoundedRect(x0, y0, x0 + static_cast<int>((x1 - x0) * t), y1, (y1 - y0) / 2, p.accent);
    }
}

// The process id separates processes and the atomic counter separates threads, so two makers of
// one file do not share a temporary. The name stays in the target's folder, because a rename
// cannot cross file systems. The suffix hides the real extension, so a writer cannot tell the
// format from the name.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
    static std::atomic<int> counter{0};
    return path.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

bool WriteJpeg(const std::filesystem::path& path, const ArtCanvas& canvas) {
    std::vector<std::uint8_t> jpeg = canvas.ToJpeg(88);
    // An empty buffer counts as a failed encoding, so no empty file is written for it.
    return !jpeg.empty() && Files::WriteAllBytes(path, jpeg);
}

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Draws an SVG sprite fitted into a side x side square, centred on a transparent ground, and
// writes it as PNG to `to` in place (callers write to a temporary name).
bool WriteIcon(const std::filesystem::path& from, const std::filesystem::path& to, int side, std::string& error) {
    SDL_RWops* rw = SDL_RWFromFile(from.string().c_str(), "rb");
    if (!rw) {
        error = "cannot read " + from.string() + ": " + SDL_GetError();
        return false;
    }
    Surface art(IMG_LoadSizedSVG_RW(rw, side, side), &SDL_FreeSurface);
    // The loader leaves the stream open, so it is closed here, before the result is looked at, to
    // cover failure too.
    SDL_RWclose(rw);
    if (!art) {
        error = "cannot draw " + from.string() + ": " + IMG_GetError();
        return false;
    }
    Surface canvas(SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32), &SDL_FreeSurface);
    if (!canvas) {
        error = std::string("cannot make a picture: ") + SDL_GetError();
        return false;
    }
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
    // Copies the pixels with their alpha as they are, instead of blending them into the
    // transparent ground.
    SDL_SetSurfaceBlendMode(art.get(), SDL_BLENDMODE_NONE);
    // The loader keeps the proportions, so one side may be shorter than the square: art of 256 x
    // 128 in a side of 256 is placed at y = 64.
    SDL_Rect at{(side - art->w) / 2, (side - art->h) / 2, art->w, art->h};
    if (SDL_BlitSurface(art.get(), nullptr, canvas.get(), &at) != 0 || IMG_SavePNG(canvas.get(), to.string().c_str()) != 0) {
        error = "cannot write " + to.string() + ": " + SDL_GetError();
        return false;
    }
    return true;
}

bool WriteTileFace(int kind, const std::filesystem::path& to, int side, std::string& error) {
    const std::string svg = MediaLibrary::TileFaceSvg(kind);
    // The stream reads straight from the string without copying it, so svg must outlive the
    // loading.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    Surface art(rw ? IMG_LoadSizedSVG_RW(rw, side, side) : nullptr, &SDL_FreeSurface);
    if (rw) SDL_RWclose(rw);
    // Also catches a stream that could not be opened, since art is null then. The drawing is
    // square by its viewBox, so it needs no centring canvas as in WriteIcon.
    if (!art) {
        error = "cannot draw the face of tile kind " + std::to_string(kind) + ": " + IMG_GetError();
        return false;
    }
    if (IMG_SavePNG(art.get(), to.string().c_str()) != 0) {
        error = "cannot write " + to.string() + ": " + SDL_GetError();
        return false;
    }
    return true;
}

bool Present(const std::filesystem::path& path) {
    std::error_code ec;
    // An empty file counts as missing. file_size returns the largest possible value on an error,
    // which would pass the size test, so ec has to be checked after it.
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec;
}

} // namespace

std::string MediaLibrary::TileFaceSvg(int kind) {
    // A faceted gem: 3 to 7 corners and a hue of its own per kind, a lighter table in the
    // middle and a white glint, on a soft shadow.
    const int corners = 3 + ((kind % 5) + 5) % 5;
    // Steps of 137.5 degrees put neighbouring kinds far apart on the colour wheel: kind 0 has hue
    // 10, kind 1 has 147.5, and kind 7 comes to 972.5, which wraps to 252.5.
    const double hue = std::fmod(kind * 137.5 + 10.0, 360.0);
    // Corner counts repeat every five kinds, so every second group of five is turned by half a
    // corner step to differ in outline as well.
    const double turn = (kind / 5) % 2 ? 3.14159265358979 / corners : 0.0;
    auto polygon = [&](double radius) {
        std::string points;
        for (int i = 0; i < corners; ++i) {
            // SVG's y axis points down, so the quarter turn back puts the first corner at the top:
            // radius 52 without a turn starts at 60.0,6.0.
            const double a = turn - 3.14159265358979 / 2 + i * 2 * 3.14159265358979 / corners;
            char point[40];
            std::snprintf(point, sizeof point, "%.1f,%.1f ", 60 + radius * std::cos(a), 58 + radius * std::sin(a));
            points += point;
        }
        return points;
    };
    // A colour of the kind's hue at saturation and lightness in percent, as #RRGGBB.
    auto colour = [hue](double saturation, double lightness) {
        const double S = saturation / 100.0, L = lightness / 100.0;
        const double c = (1 - std::fabs(2 * L - 1)) * S;
        const double x = c * (1 - std::fabs(std::fmod(hue / 60.0, 2) - 1));
        const double m = L - c / 2;
        double r = 0, g = 0, b = 0;
        if (hue < 60) r = c, g = x;
        else if (hue < 120) r = x, g = c;
        else if (hue < 180) g = c, b = x;
        else if (hue < 240) g = x, b = c;
        else if (hue < 300) r = x, b = c;
        else r = c, b = x;
        // Exactly room for '#', six digits and the end mark, so each channel must stay within two
        // hex digits.
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<int>((r + m) * 255 + 0.5),
                      static_cast<int>((g + m) * 255 + 0.5), static_cast<int>((b + m) * 255 + 0.5));
        return std::string(text);
    };
    std::string svg;
    svg += R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">)";
    svg += R"(<defs><linearGradient id="f" x1="0" y1="0" x2="0" y2="1">)";
    svg += "<stop offset=\"0\" stop-color=\"" + colour(80, 72) + "\"/>";
    svg += "<stop offset=\"1\" stop-color=\"" + colour(75, 38) + "\"/></linearGradient></defs>";
    svg += R"(<ellipse cx="60" cy="113" rx="42" ry="5" fill="#5A3E2B" fill-opacity="0.16"/>)";
    svg += "<polygon points=\"" + polygon(52) + "\" fill=\"url(#f)\" stroke=\"" + colour(70, 24) +
           "\" stroke-width=\"5\" stroke-linejoin=\"round\"/>";
    svg += "<polygon points=\"" + polygon(26) + "\" fill=\"" + colour(85, 82) + "\" fill-opacity=\"0.85\"/>";
    // The raw string needs its own delimiter, because the rotate(...) attribute contains a bracket
    // followed by a quote, which would end a plain one.
    svg += R"svg(<ellipse cx="42" cy="36" rx="11" ry="6" transform="rotate(-30 42 36)" fill="#FFFFFF" fill-opacity="0.7"/>)svg";
    svg += "</svg>";
    return svg;
}

// A poster takes the video style and the moment t = 0.35 without the bar, so it resembles a frame
// of the video with the same number.
ArtCanvas MediaLibrary::DrawPicture(int number, bool poster, int width, int height, bool fullRange) {
    ArtCanvas canvas(width, height, fullRange);
    const Style style = MakeStyle(number, poster);
    DrawBackground(canvas, style, true);
    if (poster) {
        DrawVideoMoment(canvas, style, number, 0.35, false);
        DrawPlayBadge(canvas, width * 0.5, height * 0.55);
    } else {
        DrawSun(canvas, style, style.sunX * width, style.sunY * height, number);
        DrawLabel(canvas, "PHOTO " + TwoDigits(number), 0.88);
    }
    return canvas;
}

// The background is the same in every frame, so it is drawn once and copied before each moment is
// painted. The target path appears only by the final rename, so a failed run leaves no
// half-written video there.
bool MediaLibrary::WriteVideo(const std::filesystem::path& path, int number, double seconds, std::string& error) {
    const Style style = MakeStyle(number, true);
    ArtCanvas background(kVideoWidth, kVideoHeight, false);
    DrawBackground(background, style, true);
    ArtCanvas frame(kVideoWidth, kVideoHeight, false);
    // At least one frame is made, even for a length of 0.
    const int frames = std::max(1, static_cast<int>(std::lround(seconds * kVideoFps)));
    const std::filesystem::path temporary = TemporaryName(path);
    VideoEncoder encoder;
    bool ok = encoder.Open(temporary, kVideoWidth, kVideoHeight, kVideoFps, error);
    for (int i = 0; ok && i < frames; ++i) {
        frame.CopyFrom(background);
        // Dividing by frames - 1 makes the last frame land exactly on t = 1: five frames show 0,
        // 0.25, 0.5, 0.75 and 1. A single frame would divide by zero, so it takes t = 0.
        DrawVideoMoment(frame, style, number, frames > 1 ? double(i) / (frames - 1) : 0.0, true);
        ok = encoder.Add(frame, error);
    }
    std::string finishError;
    // Finish stands before && so that it runs even after a failed Open or Add. Its message is used
    // only when no earlier error was recorded.
    ok = encoder.Finish(finishError) && ok;
    if (error.empty()) error = finishError;
    std::error_code ec;
    if (ok) std::filesystem::rename(temporary, path, ec);
    if (!ok || ec) {
        if (ec) error = "cannot rename " + temporary.string() + ": " + ec.message();
        // This call overwrites ec, so the rename message has to be taken before it.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// Returns the number of files written, 0 when nothing had to be made, or -1 after a logged
// failure. Files finished before a failure stay in place.
int MediaLibrary::Ensure(const std::filesystem::path& mediaDir, const Plan& plan) {
    const auto started = std::chrono::steady_clock::now();
    if (!Files::CreateDirectory(mediaDir / "photos") || !Files::CreateDirectory(mediaDir / "videos")) {
        Log::Error("content server: cannot create the media folder " + mediaDir.string());
        return -1;
    }
    const std::filesystem::path stamp = mediaDir / "art.json";
    // Everything is made anew unless the stamp proves the current art version. Text that is not
    // JSON yields a discarded value instead of an exception, fails the is_object test and so also
    // leads to a remake.
    bool remake = true;
    if (std::optional<std::string> text = Files::TryReadAllText(stamp)) {
        auto json = nlohmann::json::parse(*text, nullptr, false);
        remake = !(json.is_object() && json.value("version", 0) == kArtVersion);
    }

    std::vector<std::function<bool(std::string&)>> jobs;
    std::atomic<int> written{0};
    auto needs = [&](const std::string& file) { return remake || !Present(mediaDir / file); };
    // A picture (or a video's poster) number i + 1, in its large and its small size.
    auto addPictures = [&](int i, bool poster, const std::string& large, const std::string& small) {
        for (const auto& [file, isLarge] : {std::pair{large, true}, std::pair{small, false}}) {
            if (!needs(file)) continue;
            // The file name, size flag, index and poster flag are copied, because the job runs
            // after this loop has moved on. mediaDir and written are held by reference, which
            // holds because Ensure joins the workers before it returns.
            jobs.push_back([&, file = file, isLarge = isLarge, i, poster](std::string& error) {
                ArtCanvas canvas = DrawPicture(i + 1, poster, isLarge ? kLargeWidth : kSmallWidth,
                                               isLarge ? kLargeHeight : kSmallHeight, true);
                if (!WriteJpeg(mediaDir / file, canvas)) {
                    error = "cannot write " + file;
                    return false;
                }
                ++written;
                return true;
            });
        }
    };
    for (int i = 0; i < plan.pictures; ++i)
        addPictures(i, false, PhotoCatalog::PictureFile(i, true), PhotoCatalog::PictureFile(i, false));
    for (int i = 0; i < plan.videos; ++i) {
        addPictures(i, true, PhotoCatalog::PosterFile(i, true), PhotoCatalog::PosterFile(i, false));
        const std::string video = PhotoCatalog::VideoFile(i);
        if (needs(video)) {
            jobs.push_back([&, video, i](std::string& error) {
                if (!WriteVideo(mediaDir / video, i + 1, plan.videoSeconds, error)) {
                    error = video + ": " + error;
                    return false;
                }
                ++written;
                return true;
            });
        }
    }
    // A job that makes `file` with `make(temporary, error)` and renames it when complete.
    using Maker = std::function<bool(const std::filesystem::path&, std::string&)>;
    auto renamed = [&](const std::string& file, Maker make) {
        return [&, file, make = std::move(make)](std::string& error) {
            const std::filesystem::path path = mediaDir / file;
            const std::filesystem::path temporary = TemporaryName(path);
            std::error_code ec;
            // Only photos and videos were created above, and a planned file may lie in another
            // folder. If this fails and make fails after it, ec is still set and the message gives
            // the folder's error instead of make's.
            std::filesystem::create_directories(path.parent_path(), ec);
            bool ok = make(temporary, error);
            if (ok) std::filesystem::rename(temporary, path, ec);
            if (!ok || ec) {
                error = file + ": " + (ec ? ec.message() : error);
                std::filesystem::remove(temporary, ec);
                return false;
            }
            ++written;
            return true;
        };
    };
    for (const auto& [file, source] : plan.sounds) {
        if (!needs(file)) continue;
        jobs.push_back(renamed(file, [source = source](const std::filesystem::path& to, std::string& error) {
            return AudioTranscoder::ToMp3(source, to, error);
        }));
    }
    for (const auto& [file, source] : plan.icons) {
        if (!needs(file)) continue;
        jobs.push_back(renamed(file, [source = source](const std::filesystem::path& to, std::string& error) {
            return WriteIcon(source, to, kIconSide, error);
        }));
    }
    for (const auto& [file, kind] : plan.tileFaces) {
        if (!needs(file)) continue;
        jobs.push_back(renamed(file, [kind = kind](const std::filesystem::path& to, std::string& error) {
            return WriteTileFace(kind, to, kIconSide, error);
        }));
    }
    // With a stale stamp this is reached only by an empty plan, and the stamp then stays as it
    // was.
    if (jobs.empty()) return 0;
    // The PNG writer starts on first use, which is not safe on several threads at once.
    if (!plan.icons.empty() || !plan.tileFaces.empty()) SdlLibraries::EnsureImage();

    // The encoders talk at their info level; keep them to errors while we make our files.
    const int oldLevel = av_log_get_level();
    // A higher level means more output, so a caller's quieter setting is left alone. The level
    // belongs to the whole process, so it is put back only after the workers have been joined.
    if (oldLevel > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string firstError;
    auto work = [&] {
        // The atomic increment hands each job to one thread. After a failure no new job begins,
        // but those already running finish.
        for (std::size_t i = next++; i < jobs.size() && !failed; i = next++) {
            std::string error;
            if (!jobs[i](error)) {
                std::lock_guard lock(errorMutex);
                // Only the first failing thread gets false back from exchange, so later errors do
                // not replace its message.
                if (!failed.exchange(true)) firstError = error;
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the minimum of 2 covers that.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    // Three jobs on 16 cores use 3 threads, forty jobs use 8. The calling thread is one of them,
    // which is why the loop below starts at 1.
    const std::size_t threads = std::min<std::size_t>({jobs.size(), cores, 8});
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    if (oldLevel > AV_LOG_ERROR) av_log_set_level(oldLevel);

    // All workers have been joined, so firstError can be read without the mutex.
    if (failed) {
        Log::Error("content server: generating media failed: " + firstError);
        return -1;
    }
    // Written only after every job succeeded. An earlier stamp would make old files pass as
    // current after a remake that broke off.
    if (remake) Files::WriteAllText(stamp, nlohmann::json{{"version", kArtVersion}}.dump());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    Log::Info("content server: generated " + std::to_string(written.load()) + " media files in " + took + " s");
    return written.load();
}

} // namespace qg
