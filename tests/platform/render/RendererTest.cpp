#include "RenderTestSupport.h"
#include "platform/core/LogCapture.h"

#include "platform/render/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

using namespace qg;
using namespace rendertest;

namespace {

// Red upper half, green lower half.
Texture RedOverGreen(Renderer& r, int size = 1) {
    auto pixels = Pixels(size, 2 * size, [size](int, int y) { return y < size ? kRed : kGreen; });
    return r.CreateTextureFromRgba(size, 2 * size, pixels);
}

Texture White(Renderer& r) {
    auto pixels = Pixels(4, 4, [](int, int) { return kWhite; });
    return r.CreateTextureFromRgba(4, 4, pixels);
}

// 64 x 48 texels of changing colour; translucent ones fade from the left edge to opaque.
Texture Pattern(Renderer& r, bool opaque) {
    auto pixels = Pixels(64, 48, [opaque](int x, int y) {
        auto a = static_cast<std::uint8_t>(opaque ? 255 : std::min(255, 20 + x * 5));
        return Pixel{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(255 - x * 3), a};
    });
    return r.CreateTextureFromRgba(64, 48, pixels);
}

// The largest difference of one channel between two read-backs of the same size.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

} // namespace

TEST(RendererTest, HeadlessRunsWithoutDisplayOrVideoSubsystem) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->IsHeadless());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(Renderer::Current(), r.get());
    EXPECT_EQ(r->OutputSize(), (PixelSize{108, 192}));
    EXPECT_FLOAT_EQ(r->CanvasScale(), 0.1f);
    r->FillRect({0, 0, 100, 100}, Color::White());
    EXPECT_PIXEL(*r, 55, 95, kWhite);
    r.reset();
    EXPECT_EQ(Renderer::Current(), nullptr);

    LogCapture log;
    EXPECT_FALSE(Renderer::CreateHeadless(0, 10));
    EXPECT_FALSE(Renderer::CreateHeadless(10, 100000));
}

// Canvas origin at the output centre, y up, the reference canvas letterboxed in the middle.
TEST(RendererTest, CanvasMapsToCentredLetterboxedPixels) {
    struct Case {
        int width, height;
        float scale;
        Rect canvasInPixels;
    };
    const Case cases[] = {
        {108, 192, 0.1f, {0, 0, 108, 192}},
        {300, 192, 0.1f, {96, 0, 108, 192}},   // bars left and right
        {108, 400, 0.1f, {0, 104, 108, 192}},  // bars above and below
        {216, 384, 0.2f, {0, 0, 216, 384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto r = MakeHeadless(c.width, c.height);
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->CanvasScale(), c.scale);
        Rect px = r->CanvasRectInPixels();
        EXPECT_NEAR(px.x, c.canvasInPixels.x, 1e-3);
        EXPECT_NEAR(px.y, c.canvasInPixels.y, 1e-3);
        EXPECT_NEAR(px.width, c.canvasInPixels.width, 1e-3);
        EXPECT_NEAR(px.height, c.canvasInPixels.height, 1e-3);

        const float cx = c.width / 2.0f, cy = c.height / 2.0f;
        Vec2 p = r->CanvasToPixel({100, 200});
        EXPECT_NEAR(p.x, cx + 100 * c.scale, 1e-3);
        EXPECT_NEAR(p.y, cy - 200 * c.scale, 1e-3);
        Vec2 back = r->PixelToCanvas({3, 7});
        Vec2 again = r->CanvasToPixel(back);
        EXPECT_NEAR(again.x, 3, 1e-3);
        EXPECT_NEAR(again.y, 7, 1e-3);
        Rect visible = r->VisibleCanvasRect();
        EXPECT_NEAR(visible.width, c.width / c.scale, 1e-2);
        EXPECT_NEAR(visible.center().x, 0, 1e-3);

        // A rect right of and above the origin, then the whole reference canvas.
        const int ix = c.width / 2, iy = c.height / 2;
        r->FillRect({0, 0, 200, 100}, Color(1, 0, 0));
        EXPECT_PIXEL(*r, ix + static_cast<int>(100 * c.scale), iy - static_cast<int>(50 * c.scale), kRed);
        EXPECT_PIXEL(*r, ix - 3, iy - 2, kBlack);  // left of the origin
        EXPECT_PIXEL(*r, ix + 3, iy + 2, kBlack);  // below the origin
        EXPECT_PIXEL(*r, ix + static_cast<int>(200 * c.scale) + 2, iy - 2, kBlack);
        EXPECT_PIXEL(*r, ix + 3, iy - static_cast<int>(100 * c.scale) - 2, kBlack);

        r->Clear(Color::Black());
        r->FillRect({-540, -960, 1080, 1920}, Color::White());
        int left = static_cast<int>(c.canvasInPixels.x), top = static_cast<int>(c.canvasInPixels.y);
        EXPECT_PIXEL(*r, left, top, kWhite);
        EXPECT_PIXEL(*r, left + static_cast<int>(c.canvasInPixels.width) - 1, top + static_cast<int>(c.canvasInPixels.height) - 1, kWhite);
        if (left > 0) EXPECT_PIXEL(*r, left - 1, iy, kBlack);
        if (top > 0) EXPECT_PIXEL(*r, ix, top - 1, kBlack);
    }
}

TEST(RendererTest, DrawTextureKeepsTheImageUprightTintsAndPicksPartOfIt) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    Texture t = RedOverGreen(*r);
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(t.Width(), 1);
    EXPECT_EQ(t.Height(), 2);

    // 200 x 400 canvas units at the centre: pixels 44..63 x 76..115, red on top.
    r->DrawTexture(t, {-100, -200, 200, 400}, Color::White());
    EXPECT_PIXEL(*r, 54, 78, kRed);
    EXPECT_PIXEL(*r, 54, 113, kGreen);
    EXPECT_PIXEL(*r, 42, 96, kBlack);
    EXPECT_PIXEL(*r, 65, 96, kBlack);

    // The upper half of the picture (texture coordinates have y up) fills the whole rect.
    r->Clear(Color::Black());
    r->DrawTexture(t, {-100, -200, 200, 400}, Color::White(), 0, {0.5f, 0.5f}, Rect{0, 0.5f, 1, 0.5f});
    EXPECT_PIXEL(*r, 54, 78, kRed);
    EXPECT_PIXEL(*r, 54, 113, kRed);

    // Tint multiplies; its alpha blends with what is below.
    r->Clear(Color::Black());
    Texture w = White(*r);
    r->DrawTexture(w, {-100, -100, 200, 200}, Color(0, 0, 1));
    EXPECT_PIXEL(*r, 54, 96, kBlue);
    r->DrawTexture(w, {-100, -100, 200, 200}, Color(1, 1, 1, 0.5f));
    Pixel half = r->PixelAt(54, 96);
    EXPECT_NEAR(half.r, 128, 3);
    EXPECT_NEAR(half.b, 255, 3);
}

// Opaque textures are copied without blending; whatever makes them translucent still blends.
TEST(RendererTest, OpaqueTexturesBlendOnlyWhenFadedAndOpacityIsFoundOnce) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    auto solid = Pixels(4, 4, [](int, int) { return kRed; });
    Texture red = r->CreateTextureFromRgba(4, 4, solid);
    EXPECT_TRUE(red.IsOpaque());
    auto holed = solid;
    holed[4 * 5 + 3] = 254;  // one texel not quite opaque
    EXPECT_FALSE(r->CreateTextureFromRgba(4, 4, holed).IsOpaque());
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(r->CreateTexture(rgb).IsOpaque());  // no alpha at all
    SDL_FreeSurface(rgb);
    Texture stream = r->CreateStreamingTexture(4, 4);
    EXPECT_FALSE(stream.IsOpaque());
    ASSERT_TRUE(stream.UpdatePixels(solid));
    EXPECT_TRUE(stream.IsOpaque());
    ASSERT_TRUE(stream.UpdatePixels(holed));
    EXPECT_FALSE(stream.IsOpaque());

    const Rect everything{-2000, -2000, 4000, 4000}, square{-100, -100, 200, 200};
    r->FillRect(everything, Color(0, 0, 1));
    r->DrawTexture(red, square, Color(1, 1, 1, 0.5f));  // faded
    EXPECT_PIXEL(*r, 54, 96, (Pixel{128, 0, 127, 255}));
    r->DrawTexture(red, square, Color(0.5f, 1, 1));  // tinted, still opaque
    EXPECT_PIXEL(*r, 54, 96, (Pixel{128, 0, 0, 255}));
    r->FillRect(square, Color(0, 1, 0, 0.5f));  // a translucent fill blends too
    EXPECT_PIXEL(*r, 54, 96, (Pixel{64, 128, 0, 255}));
    r->FillRect(square, Color(0, 1, 0));
    EXPECT_PIXEL(*r, 54, 96, kGreen);
}

// A clear waits for what is drawn next; an opaque texture over the whole output replaces it.
TEST(RendererTest, AClearIsDoneUnlessAnOpaqueTextureCoversTheOutput) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    Texture blue = r->CreateTextureFromRgba(4, 4, Pixels(4, 4, [](int, int) { return kBlue; }));
    Texture seeThrough = r->CreateTextureFromRgba(4, 4, Pixels(4, 4, [](int, int) { return Pixel{0, 0, 255, 128}; }));
    const Rect everything{-2000, -2000, 4000, 4000};

    r->Clear(Color(1, 0, 0));
    EXPECT_PIXEL(*r, 5, 5, kRed);  // reading back does it
    r->Clear(Color(0, 1, 0));
    r->DrawTexture(blue, everything);
    EXPECT_PIXEL(*r, 5, 5, kBlue);
    r->Clear(Color(1, 0, 0));
    r->DrawTexture(seeThrough, everything);
    EXPECT_PIXEL(*r, 5, 5, (Pixel{127, 0, 128, 255}));
    r->Clear(Color(1, 0, 0));
    r->DrawTexture(blue, everything, Color(1, 1, 1, 0.5f));
    EXPECT_PIXEL(*r, 5, 5, (Pixel{127, 0, 128, 255}));
    // Under a clip the texture covers only part of the output: the rest is cleared.
    r->Clear(Color(0, 1, 0));
    r->PushClip({-200, -200, 400, 400});
    r->DrawTexture(blue, everything);
    r->PopClip();
    EXPECT_PIXEL(*r, 54, 96, kBlue);
    EXPECT_PIXEL(*r, 5, 5, kGreen);
}

// On the software renderer a texture drawn at another size is drawn from a copy scaled once;
// every kind of draw gives the pixels of the stretch, and a copy never outlives its pixels.
TEST(RendererTest, ScaledCopiesGiveTheStretchedPixels) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->UsesScaledCopies());
    Texture translucent = Pattern(*r, false), opaque = Pattern(*r, true);
    // `made`: copies it makes; a copy is one per part, size and pixel format of a texture,
    // whatever the tint (blended upright draws get one in the texture's format, the others in the
    // renderer's texture format, which is the same).
    struct Case {
        const char* name;
        const Texture& texture;
        Rect dst;
        int made;
        Color tint = Color::White();
        float rotation = 0;
        std::optional<Rect> uv = {};
        std::optional<Rect> clip = {};
    };
    const Rect box{-310, -230, 470, 330}, smallClip{-100, -100, 200, 200};
    const Case cases[] = {
        {"smaller", translucent, box, 1},
        {"larger", translucent, {-500, -800, 1000, 1500}, 1},
        {"another size", translucent, {-310, -230, 520, 330}, 1},
        {"part of it", translucent, {-300, -300, 600, 600}, 1, Color::White(), 0, Rect{0.25f, 0.25f, 0.5f, 0.5f}},
        {"tinted", translucent, box, 0, Color(0.5f, 1, 0.25f)},
        {"faded", translucent, box, 0, Color(1, 1, 1, 0.6f)},
        // Textures are kept in the output's format, which turned and unblended draws get their
        // copies in too: one copy of a size serves every kind of draw.
        {"turned", translucent, box, 0, Color::White(), 30},
        {"opaque", opaque, box, 1},
        {"opaque tinted", opaque, box, 0, Color(0.5f, 1, 0.25f)},
        {"opaque faded", opaque, box, 0, Color(1, 1, 1, 0.5f)},  // the opaque one's copy again
        {"opaque turned", opaque, box, 0, Color::White(), -20},
        {"opaque over everything", opaque, {-600, -1000, 1200, 2000}, 1},
        {"past the output", translucent, {-700, -300, 800, 600}, 1},
        {"inside the clip", translucent, box, 0, Color::White(), 0, {}, Rect{-400, -400, 800, 800}},
        {"cut by the clip", translucent, {-310, -230, 480, 330}, 0, Color::White(), 0, {}, smallClip},
        {"turned in a clip", translucent, box, 0, Color::White(), 45, {}, smallClip},
    };
    // Over a background with a translucent band, so that blending shows.
    auto drawn = [&](const Case& c, bool copies, int times) {
        r->SetUsesScaledCopies(copies);
        r->Clear(Color(0.2f, 0.4f, 0.6f));
        r->FillRect({-540, -200, 1080, 300}, Color(1, 0, 0, 0.5f));
        if (c.clip) r->PushClip(*c.clip);
        for (int i = 0; i < times; ++i) r->DrawTexture(c.texture, c.dst, c.tint, c.rotation, {0.5f, 0.5f}, c.uv);
        if (c.clip) r->PopClip();
        return r->ReadPixels();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stretched = drawn(c, false, 2);
        std::uint64_t before = r->ScaledCopiesMade();
        // The second draw at a size makes the copy; the third draws from it.
        EXPECT_LE(MaxDifference(drawn(c, true, 2), stretched), 2);
        EXPECT_EQ(r->ScaledCopiesMade(), before + static_cast<std::uint64_t>(c.made));
        EXPECT_LE(MaxDifference(drawn(c, true, 1), drawn(c, false, 1)), 2);
        EXPECT_EQ(r->ScaledCopiesMade(), before + static_cast<std::uint64_t>(c.made));
    }

    // Making a copy inside a clip leaves the clip in force.
    r->SetUsesScaledCopies(true);
    r->Clear(Color::Black());
    r->PushClip({-100, -100, 200, 200});  // pixels 44..63 x 86..105
    for (int i = 0; i < 2; ++i) r->DrawTexture(opaque, {-90, -90, 170, 170});
    r->FillRect({-2000, -2000, 4000, 4000}, Color::White());
    r->PopClip();
    EXPECT_PIXEL(*r, 45, 87, kWhite);
    EXPECT_PIXEL(*r, 43, 96, kBlack);
    EXPECT_PIXEL(*r, 54, 106, kBlack);

    // New pixels in a streaming texture drop the copies of the old ones.
    Texture stream = r->CreateStreamingTexture(8, 8);
    ASSERT_TRUE(stream.UpdatePixels(Pixels(8, 8, [](int, int) { return kRed; })));
    const Rect square{-100, -100, 200, 200};
    std::uint64_t before = r->ScaledCopiesMade();
    for (int i = 0; i < 2; ++i) r->DrawTexture(stream, square);
    EXPECT_EQ(r->ScaledCopiesMade(), before + 1);
    ASSERT_TRUE(stream.UpdatePixels(Pixels(8, 8, [](int, int) { return kGreen; })));
    r->DrawTexture(stream, square);
    EXPECT_PIXEL(*r, 54, 96, kGreen);
}

TEST(RendererTest, RotationIsCounterClockwiseAroundThePivot) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    Texture t = RedOverGreen(*r);

    // A tall quad turned a quarter about its centre lies flat, its top (red) now on the left.
    r->DrawTexture(t, {-100, -200, 200, 400}, Color::White(), 90);
    EXPECT_PIXEL(*r, 37, 96, kRed);
    EXPECT_PIXEL(*r, 71, 96, kGreen);
    EXPECT_PIXEL(*r, 54, 80, kBlack);
    EXPECT_PIXEL(*r, 54, 112, kBlack);

    // A flat quad with its lower-left corner at the origin, turned about that corner: it now
    // rises from the origin and reaches to the left (canvas x -200..0, y 0..400).
    r->Clear(Color::Black());
    r->DrawTexture(White(*r), {0, 0, 400, 200}, Color::White(), 90, {0, 0});
    EXPECT_PIXEL(*r, 44, 60, kWhite);
    EXPECT_PIXEL(*r, 44, 93, kWhite);
    EXPECT_PIXEL(*r, 70, 90, kBlack);
    EXPECT_PIXEL(*r, 58, 80, kBlack);
    EXPECT_PIXEL(*r, 30, 80, kBlack);
}

TEST(RendererTest, GeometryColoursTexturesAndRefusesBadIndices) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    const Color blue(0, 0, 1);
    Vertex quad[] = {
        {{-100, -100}, blue, {0, 0}},
        {{100, -100}, blue, {1, 0}},
        {{100, 100}, blue, {1, 1}},
        {{-100, 100}, blue, {0, 1}},
    };
    const int indices[] = {0, 1, 2, 0, 2, 3};
    r->DrawGeometry(Texture{}, quad, indices);
    EXPECT_PIXEL(*r, 54, 96, kBlue);
    EXPECT_PIXEL(*r, 41, 96, kBlack);

    r->Clear(Color::Black());
    for (auto& v : quad) v.color = Color::White();
    // (SDL's software triangles sample up to a texel off: a picture of a few texels shows it.)
    r->DrawGeometry(RedOverGreen(*r, 4), quad, indices);
    EXPECT_PIXEL(*r, 54, 88, kRed);  // v = 1 is the top of the picture
    EXPECT_PIXEL(*r, 54, 104, kGreen);

    r->Clear(Color::Black());
    LogCapture log;
    const int bad[] = {0, 1, 7};
    r->DrawGeometry(Texture{}, quad, bad);
    const int partial[] = {0, 1};
    r->DrawGeometry(Texture{}, quad, partial);
    EXPECT_PIXEL(*r, 54, 96, kBlack);
    EXPECT_EQ(log.Count(Log::Level::Warn), 2);
}

TEST(RendererTest, ClipStackIntersectsAndUnwinds) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    const Rect everything{-2000, -2000, 4000, 4000};
    r->PushClip({-200, -200, 400, 400});  // pixels 34..73 x 76..115
    r->PushClip({0, 0, 400, 400});        // pixels 54..93 x 56..95
    EXPECT_EQ(r->ClipDepth(), 2u);
    r->FillRect(everything, Color::White());
    EXPECT_PIXEL(*r, 60, 90, kWhite);
    EXPECT_PIXEL(*r, 54, 76, kWhite);
    EXPECT_PIXEL(*r, 73, 95, kWhite);
    EXPECT_PIXEL(*r, 53, 90, kBlack);
    EXPECT_PIXEL(*r, 60, 96, kBlack);
    EXPECT_PIXEL(*r, 74, 90, kBlack);
    EXPECT_PIXEL(*r, 60, 75, kBlack);

    r->PopClip();
    r->DrawTexture(White(*r), everything, Color(1, 0, 0));
    EXPECT_PIXEL(*r, 40, 110, kRed);
    EXPECT_PIXEL(*r, 30, 110, kBlack);

    // Disjoint rects leave nothing to draw into.
    r->PushClip({-500, -500, 100, 100});
    r->PushClip({400, 400, 100, 100});
    r->FillRect(everything, Color(0, 0, 1));
    r->PopClip();
    r->PopClip();
    EXPECT_PIXEL(*r, 60, 90, kRed);
    EXPECT_PIXEL(*r, 5, 5, kBlack);

    r->PopClip();
    EXPECT_EQ(r->ClipDepth(), 0u);
    r->FillRect(everything, Color(0, 0, 1));
    EXPECT_PIXEL(*r, 5, 5, kBlue);

    LogCapture log;
    r->PopClip();
    EXPECT_TRUE(log.Contains("clip stack is empty"));
}

TEST(RendererTest, ScreenshotIsAReadablePng) {
    TempDir dir;
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    r->FillRect({0, 0, 200, 100}, Color(1, 0, 0));
    auto path = dir.Path() / "shot.png";
    ASSERT_TRUE(r->SavePng(path));

    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 108);
    EXPECT_EQ(rgba->h, 192);
    auto at = [&](int x, int y) {
        const auto* p = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(Near(at(60, 90), kRed));
    EXPECT_TRUE(Near(at(5, 5), kBlack));
    SDL_FreeSurface(rgba);

    LogCapture log;
    EXPECT_FALSE(r->SavePng(dir.Path() / "missing-folder" / "shot.png"));
    EXPECT_EQ(log.Count(Log::Level::Warn), 1);
}

TEST(RendererTest, TexturesOutlivingTheirRendererAreHarmless) {
    Texture kept;
    {
        auto first = MakeHeadless();
        ASSERT_TRUE(first);
        {
            auto second = MakeHeadless();
            EXPECT_EQ(Renderer::Current(), second.get());
            kept = White(*second);
            EXPECT_TRUE(kept.Valid());
            EXPECT_EQ(kept.RendererId(), second->Id());
        }
        EXPECT_EQ(Renderer::Current(), first.get());
        EXPECT_FALSE(kept.Valid());
        EXPECT_EQ(kept.Native(), nullptr);
        EXPECT_EQ(kept.Width(), 4);
        // Someone else's texture is not drawn.
        first->DrawTexture(kept, {-100, -100, 200, 200});
        EXPECT_PIXEL(*first, 54, 96, kBlack);
        Texture copy = kept;
        kept = White(*first);
        EXPECT_TRUE(kept.Valid());
    }
    EXPECT_FALSE(kept.Valid());
    kept = Texture{};
    EXPECT_FALSE(kept.Valid());
}

TEST(RendererTest, StreamingTextureTakesNewFrames) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    Texture t = r->CreateStreamingTexture(2, 1);
    ASSERT_TRUE(t.Valid());
    EXPECT_TRUE(t.IsStreaming());
    const Rect dst{-100, -100, 200, 200};
    ASSERT_TRUE(t.UpdatePixels(Pixels(2, 1, [](int x, int) { return x == 0 ? kRed : kBlue; })));
    r->DrawTexture(t, dst);
    EXPECT_PIXEL(*r, 46, 96, kRed);
    EXPECT_PIXEL(*r, 62, 96, kBlue);
    ASSERT_TRUE(t.UpdatePixels(Pixels(2, 1, [](int, int) { return kGreen; })));
    r->DrawTexture(t, dst);
    EXPECT_PIXEL(*r, 46, 96, kGreen);

    LogCapture log;
    EXPECT_FALSE(t.UpdatePixels(Pixels(1, 1, [](int, int) { return kGreen; })));
    Texture still = White(*r);
    EXPECT_FALSE(still.UpdatePixels(Pixels(4, 4, [](int, int) { return kGreen; })));
    EXPECT_FALSE(r->CreateStreamingTexture(0, 4).Valid());
    EXPECT_FALSE(r->CreateTextureFromRgba(2, 2, Pixels(1, 1, [](int, int) { return kGreen; })).Valid());
    EXPECT_EQ(log.Count(Log::Level::Warn), 4);
}

TEST(RendererTest, RedrawRequestsLastUntilPresent) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->NeedsRedraw());  // nothing shown yet
    r->Present();
    EXPECT_FALSE(r->NeedsRedraw());
    r->RequestRedraw();
    EXPECT_TRUE(r->NeedsRedraw());
    r->Present();
    r->SetReferenceSize({540, 960});
    EXPECT_TRUE(r->NeedsRedraw());
    EXPECT_FLOAT_EQ(r->CanvasScale(), 0.2f);
}

// A real window needs a video driver; SDL's dummy driver stands in for a display here.
TEST(RendererTest, WindowFollowsResizesAndReleasesVideo) {
    ForgetDisplay();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    {
        LogCapture log;
        auto r = Renderer::CreateWindowed("test", 300, 200, true, false);
        if (!r) GTEST_SKIP() << "no dummy video driver";
        EXPECT_FALSE(r->IsHeadless());
        EXPECT_EQ(r->OutputSize(), (PixelSize{300, 200}));
        r->Present();
        SDL_SetWindowSize(r->Window(), 120, 400);
        ASSERT_TRUE(r->OnResize(120, 400));
        EXPECT_EQ(r->OutputSize(), (PixelSize{120, 400}));
        EXPECT_TRUE(r->NeedsRedraw());
        EXPECT_NEAR(r->CanvasScale(), 120.0f / 1080, 1e-6);
        r->Clear(Color::Black());
        r->FillRect({-540, -960, 1080, 1920}, Color::White());
        EXPECT_PIXEL(*r, 60, 200, kWhite);
        EXPECT_PIXEL(*r, 60, 10, kBlack);  // the bar above the canvas
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);

    LogCapture log;
    auto headless = MakeHeadless();
    EXPECT_FALSE(headless->OnResize(50, 50));
}

// Every way of making a texture keeps it in the output's own format, and what is drawn from
// it reads back as the RGBA it was given, a colour key turning transparent.
TEST(RendererTest, TexturesAreKeptInTheOutputsFormatAndReadBackAsGiven) {
    auto r = MakeHeadless(4, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->TextureFormat(), static_cast<std::uint32_t>(SDL_PIXELFORMAT_ARGB8888));  // the off-screen surface's
    const Pixel colour{200, 120, 40, 255}, backdrop{10, 20, 30, 255};
    auto rgba = Pixels(4, 4, [&](int, int) { return colour; });
    Texture fromRgba = r->CreateTextureFromRgba(4, 4, rgba);
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(rgb, nullptr);
    SDL_FillRect(rgb, nullptr, SDL_MapRGB(rgb->format, colour.r, colour.g, colour.b));
    Texture fromSurface = r->CreateTexture(rgb);
    SDL_Rect corner{0, 0, 2, 2};
    SDL_FillRect(rgb, &corner, SDL_MapRGB(rgb->format, 1, 2, 3));
    SDL_SetColorKey(rgb, SDL_TRUE, SDL_MapRGB(rgb->format, 1, 2, 3));
    Texture keyed = r->CreateTexture(rgb);
    SDL_FreeSurface(rgb);
    Texture stream = r->CreateStreamingTexture(4, 4);
    ASSERT_TRUE(stream.UpdatePixels(rgba));
    Texture native = r->CreateStreamingTexture(4, 4);
    std::vector<std::uint8_t> argb(4 * 4 * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) {  // little-endian ARGB8888: B, G, R, A
        argb[i] = colour.b;
        argb[i + 1] = colour.g;
        argb[i + 2] = colour.r;
        argb[i + 3] = colour.a;
    }
    ASSERT_TRUE(native.UpdatePixels(argb, SDL_PIXELFORMAT_ARGB8888));

    const Rect everything{-2000, -2000, 4000, 4000};
    for (const Texture* t : {&fromRgba, &fromSurface, &keyed, &stream, &native}) {
        ASSERT_TRUE(t->Valid());
        EXPECT_EQ(t->Format(), r->TextureFormat());
        r->FillRect(everything, Color(backdrop.r / 255.0f, backdrop.g / 255.0f, backdrop.b / 255.0f));
        r->DrawTexture(*t, everything);
        EXPECT_PIXEL(*r, 3, 3, colour);
        EXPECT_PIXEL(*r, 0, 0, t == &keyed ? backdrop : colour);
    }
}
