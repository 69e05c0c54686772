/*
 * Checks text drawing from the layout a caller fills in to the pixels that come out, using SDL_ttf
 * fonts and a renderer without a window. A test draws or measures a TextLayout, then reads the
 * pixels back through FindLit or ReadPixels, or asks the TextCache how many renders it took.
 * Expected pixel positions follow from the canvas scale, with the canvas origin at the middle of
 * the image. The font tests go below the renderer and compare Font objects with faces opened
 * directly through SDL_ttf, byte for byte.
 */
#include "RenderTestSupport.h"
#include "platform/core/LogCapture.h"

#include "platform/render/Font.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextLayout.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace qg;
using namespace rendertest;

namespace {

// The size is in canvas units, not pixels: the default 200 becomes a 20 pixel font at the scale of
// 0.1 that MakeHeadless() gives without arguments.
TextLayout Label(std::string text, TextAnchor anchor = TextAnchor::MiddleCenter, float size = 200) {
    TextLayout t;
    t.text = std::move(text);
    t.fontSize = size;
    t.alignment = anchor;
    return t;
}

} // namespace

TEST(TextTest, DrawsInsideItsRectAndNowhereElse) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    // Canvas rect -400..400 x -200..200: pixels 14..93 x 76..115.
    r->DrawText(Label("Hig"), {-400, -200, 800, 400}, Color::White());
    // The last two bounds are exclusive, so 94 and 116 take in pixels 93 and 115. Passing false as
    // the last argument counts the lit pixels outside the same box instead.
    LitPixels inside = FindLit(*r, 14, 76, 94, 116);
    LitPixels outside = FindLit(*r, 14, 76, 94, 116, false);
    EXPECT_GT(inside.count, 20);
    EXPECT_EQ(outside.count, 0);

    // Coloured by tinting: the same rendering, another colour.
    r->Clear(Color::Black());
    // The clear before this matters: white pixels left from the first draw would count as green
    // and blue below.
    r->DrawText(Label("Hig"), {-400, -200, 800, 400}, Color(1, 0, 0));
    EXPECT_EQ(r->Texts().RenderCount(), 1u);
    auto pixels = r->ReadPixels();
    int red = 0, other = 0;
    // Four bytes per pixel, red first. Smooth edges give dim reds, so only values above 100 count
    // as red, while green and blue may hardly show at all.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] > 100) ++red;
        if (pixels[i + 1] > 10 || pixels[i + 2] > 10) ++other;
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

TEST(TextTest, AlignmentPlacesTheTextInTheRect) {
    struct Case {
        TextAnchor anchor;
        int column;  // -1 left, 0 centre, 1 right
        int row;     // -1 upper, 0 middle, 1 lower (in pixels, y down)
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, -1, -1},  {TextAnchor::UpperCenter, 0, -1}, {TextAnchor::UpperRight, 1, -1},
        {TextAnchor::MiddleLeft, -1, 0},  {TextAnchor::MiddleCenter, 0, 0}, {TextAnchor::MiddleRight, 1, 0},
        {TextAnchor::LowerLeft, -1, 1},   {TextAnchor::LowerCenter, 0, 1},  {TextAnchor::LowerRight, 1, 1},
    };
    // At this scale the 150 unit font is 30 pixels high, large enough to tell the nine positions
    // apart.
    auto r = MakeHeadless(216, 384);  // scale 0.2
    ASSERT_TRUE(r);
    const Rect box{-500, -800, 1000, 1600};  // pixels 8..207 x 32..351
    const float midX = 108, midY = 192;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        // Without this the lit bounds would span the texts of all anchors drawn so far.
        r->Clear(Color::Black());
        r->DrawText(Label("ab", c.anchor, 150), box, Color::White());
        LitPixels lit = FindLit(*r);
        ASSERT_GT(lit.count, 0);
        EXPECT_EQ(FindLit(*r, 8, 32, 208, 352, false).count, 0);
        // The middle of the lit bounds, which is the middle of the ink and not of the line box.
        float x = (lit.x0 + lit.x1) / 2.0f, y = (lit.y0 + lit.y1) / 2.0f;
        if (c.column < 0) {
            // The box starts at pixel 8, so the ink has to begin within 12 pixels of it. The right
            // edge gets the same slack: above 195, with the last pixel at 207.
            EXPECT_LT(lit.x0, 20);
        } else if (c.column > 0) {
            EXPECT_GT(lit.x1, 195);
        } else {
            EXPECT_NEAR(x, midX, 6);
        }
        if (c.row < 0) {
            // More slack than sideways, since a line keeps some room above its glyphs: the box
            // starts at 32 and the ink may start as late as 49.
            EXPECT_LT(lit.y0, 50);
        } else if (c.row > 0) {
            EXPECT_GT(lit.y1, 330);
        } else {
            // Wider than the 6 allowed across, because "ab" rises above the baseline but has
            // nothing below it, so its ink need not sit at the middle of the line.
            EXPECT_NEAR(y, midY, 10);
        }
    }
}

TEST(TextTest, WrapsIntoTheWidthAndMeasures) {
    auto r = MakeHeadless(216, 384);
    ASSERT_TRUE(r);
    TextLayout wrapped = Label("many small words wrap onto several lines", TextAnchor::UpperLeft, 60);
    TextLayout single = wrapped;
    single.wrap = false;

    Vec2 line = r->MeasureText(single);
    Vec2 block = r->MeasureText(wrapped, 400);
    EXPECT_GT(line.x, 400);
    // Measured sizes are in canvas units, and the half unit allows for rounding. A height above
    // 2.5 lines means that the text broke into at least three.
    EXPECT_LE(block.x, 400.5f);
    EXPECT_GT(block.y, line.y * 2.5f);
    EXPECT_EQ(r->MeasureText(Label("")), Vec2{});

    // Drawn wrapped, it keeps within the rect's width (pixels 58..137).
    r->DrawText(wrapped, {-250, -400, 400, 1200}, Color::White());
    LitPixels lit = FindLit(*r);
    EXPECT_GT(lit.count, 0);
    // From -250 to 150 at scale 0.2 is 50 pixels left of the centre at 108 to 30 right of it,
    // hence 58 up to and including 137.
    EXPECT_GE(lit.x0, 58);
    EXPECT_LE(lit.x1, 137);
    // The 60 unit font is 12 pixels high here, so the ink must be taller than 36 pixels, which a
    // single line cannot reach.
    EXPECT_GT(lit.y1 - lit.y0, 3 * 60 * 0.2f);

    // An explicit line break starts a new line without wrapping.
    TextLayout twoLines = Label("ab\ncd", TextAnchor::UpperLeft, 60);
    twoLines.wrap = false;
    Vec2 two = r->MeasureText(twoLines);
    EXPECT_GT(two.y, 1.8f * r->MeasureText(Label("ab", TextAnchor::UpperLeft, 60)).y);
}

TEST(TextTest, CacheRendersOncePerLookAndRerendersOnScaleChange) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    TextCache& cache = r->Texts();
    const Rect box{-400, -200, 800, 400};
    // Only the alpha differs between the five draws, from 0 to 0.8. Colour is applied when drawing
    // and is no part of what the cache looks up, so a fade costs one render.
    for (int frame = 0; frame < 5; ++frame) r->DrawText(Label("Score"), box, Color(1, 1, 0, frame / 5.0f));
    EXPECT_EQ(cache.RenderCount(), 1u);

    r->DrawText(Label("Score", TextAnchor::MiddleRight), box, Color::White());  // other line alignment
    r->DrawText(Label("Score!"), box, Color::White());
    EXPECT_EQ(cache.RenderCount(), 3u);

    // Twice the scale: rendered afresh at twice the pixel size, so it stays sharp.
    Texture small = cache.Get(Label("Score"), 20, 80);
    // Halving the reference size doubles the scale from 0.1 to 0.2. The same label now needs a
    // font of 200 * 0.2 = 40 pixels and a width of 800 * 0.2 = 160, which are the numbers passed
    // to Get below.
    r->SetReferenceSize({540, 960});
    r->DrawText(Label("Score"), box, Color::White());
    EXPECT_EQ(cache.RenderCount(), 4u);
    Texture large = cache.Get(Label("Score"), 40, 160);
    // Still 4, so Get found the entry that DrawText had made. Other numbers here would have caused
    // a fifth render.
    EXPECT_EQ(cache.RenderCount(), 4u);
    EXPECT_NEAR(large.Height(), 2 * small.Height(), 2);

    // Empty text is neither rendered nor cached.
    std::size_t size = cache.Size();
    r->DrawText(Label(""), box, Color::White());
    EXPECT_EQ(cache.Size(), size);
    EXPECT_EQ(cache.RenderCount(), 4u);
}

TEST(TextTest, CacheEvictsTheLeastRecentlyUsed) {
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    TextCache& cache = r->Texts();
    // Two entries at most; the 64 MiB byte limit is far too high to matter for single letters, so
    // the count alone decides what goes.
    cache.SetLimits(2, 64u << 20);
    const Rect box{-400, -200, 800, 400};
    auto draw = [&](const char* text) { r->DrawText(Label(text), box, Color::White()); };
    draw("A");
    draw("B");
    draw("A");  // A is now the most recent
    draw("C");  // evicts B
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.RenderCount(), 3u);
    // A cached text leaves the render count alone, while an evicted one raises it when drawn
    // again. That is how the test tells that A stayed and B went.
    draw("A");
    EXPECT_EQ(cache.RenderCount(), 3u);
    draw("B");
    EXPECT_EQ(cache.RenderCount(), 4u);

    // A byte bound: a budget below two entries keeps only the newest.
    std::size_t one = cache.Bytes() / cache.Size();
    // Two entries take twice the average and the budget is one and a half times it, so one must
    // go. It goes when the limit is set, without waiting for another draw.
    cache.SetLimits(10, one + one / 2);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_LE(cache.Bytes(), one + one / 2);
}

TEST(TextTest, FontsResolveByNameAndRefuseEscapes) {
    auto def = Font::Resolve("");
    ASSERT_FALSE(def.empty());
    EXPECT_EQ(def.filename(), "DejaVuSans.ttf");
    EXPECT_EQ(Font::Resolve("DejaVuSans-Bold").filename(), "DejaVuSans-Bold.ttf");
    auto font = Font::Get(def, 24);
    ASSERT_TRUE(font);
    // The same file, size and style give back the same Font object; a change in any of the three
    // asks for another one.
    EXPECT_EQ(Font::Get(def, 24), font);
    EXPECT_NE(Font::Get(def, 25), font);
    EXPECT_NE(Font::Get(def, 24, FontStyle::Bold), font);
    EXPECT_GT(font->LineHeight(), 20);

    LogCapture log;
    EXPECT_TRUE(Font::Resolve("../../etc/passwd").empty());
    EXPECT_TRUE(Font::Resolve("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").empty());
    EXPECT_TRUE(Font::Resolve("NoSuchFont").empty());
    EXPECT_EQ(Font::Get("no/such/file.ttf", 20), nullptr);

    // Text in an unknown font draws nothing and says so, without failing again every frame.
    auto r = MakeHeadless();
    TextLayout missing = Label("x");
    missing.font = "NoSuchFont";
    r->DrawText(missing, {-400, -200, 800, 400}, Color::White());
    r->DrawText(missing, {-400, -200, 800, 400}, Color::White());
    EXPECT_EQ(FindLit(*r).count, 0);
    // The failed attempt counts as a render, and its result is remembered, so the second draw does
    // not try again.
    EXPECT_EQ(r->Texts().RenderCount(), 1u);
    EXPECT_TRUE(log.Contains("font not found: NoSuchFont"));
}

// Bytes of a rendered text, or empty when it did not render.
std::vector<std::uint8_t> RenderedBytes(TTF_Font* font, const char* text, int wrap) {
    TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text, SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrap));
    std::vector<std::uint8_t> out;
    if (!s) return out;
    // Eight bytes in front hold the width and height. Without them, images of 2 x 6 and 3 x 4
    // pixels, both 48 bytes, could compare as equal.
    out.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4 + 8);
    std::memcpy(out.data(), &s->w, 4);
    std::memcpy(out.data() + 4, &s->h, 4);
    // Copied row by row because a surface's pitch may be larger than its width times 4, and the
    // padding bytes have no defined content to compare.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + 8 + static_cast<std::size_t>(y) * s->w * 4, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch,
                    static_cast<std::size_t>(s->w) * 4);
    SDL_FreeSurface(s);
    return out;
}

TEST(TextTest, SizesAndStylesOfOneFileDrawAsWithAFaceOfTheirOwn) {
    auto def = Font::Resolve("");
    ASSERT_FALSE(def.empty());
    struct Case {
        int size;
        FontStyle style;
        const char* text;
        int wrap;
    };
    // Switching back and forth, as the loading screen's title, percentage and tip do.
    const Case cases[] = {{60, FontStyle::Bold, "Quenby Glint", 0},  {20, FontStyle::Bold, "0%", 0},
                          {19, FontStyle::Normal, "Loading...", 0},  {60, FontStyle::Bold, "Quenby Glint", 0},
                          {23, FontStyle::Italic, "AVAWAY fi Tj", 0}, {19, FontStyle::Normal, "Two words\nand more words", 90},
                          {33, FontStyle::BoldItalic, "Level 12", 0}, {20, FontStyle::Bold, "0%", 0}};
    auto first = Font::Get(def, cases[0].size, cases[0].style);
    ASSERT_TRUE(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.text);
        auto font = Font::Get(def, c.size, c.style);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->Native(), first->Native());  // the file is opened once

        TTF_Font* own = TTF_OpenFont(def.c_str(), c.size);
        ASSERT_NE(own, nullptr);
        const int flags[] = {TTF_STYLE_NORMAL, TTF_STYLE_BOLD, TTF_STYLE_ITALIC, TTF_STYLE_BOLD | TTF_STYLE_ITALIC};
        // The table is indexed by the FontStyle value, so its order has to follow Normal, Bold,
        // Italic, BoldItalic, counted from 0.
        TTF_SetFontStyle(own, flags[static_cast<int>(c.style)]);
        // Hinting changes glyph shapes, so the reference face needs the same mode as the shared
        // one for the bytes to agree.
        TTF_SetFontHinting(own, TTF_HINTING_LIGHT);
        EXPECT_EQ(font->LineHeight(), TTF_FontLineSkip(own));
        auto expected = RenderedBytes(own, c.text, c.wrap);
        EXPECT_FALSE(expected.empty());
        // All eight cases draw through one TTF_Font, so a size or style left over from the case
        // before would show up here as different bytes.
        EXPECT_TRUE(RenderedBytes(font->Native(), c.text, c.wrap) == expected);
        TTF_CloseFont(own);
    }
}

TEST(TextTest, TextsTheFontLacksUseTheFallbackFace) {
    auto fallback = Font::FallbackPath();
    ASSERT_FALSE(fallback.empty()) << "the fallback face is installed by scripts/setup";
    auto def = Font::Resolve("");
    struct Case {
        const char* text;
        bool usesFallback;
    };
    // Accented Latin, Cyrillic and Greek stay with the default face; Japanese, Korean and Chinese
    // move to the fallback. The line break in the first text does not count as a missing glyph.
    for (const Case& c : {Case{"Niveau 12\nÉtape", false}, Case{"Уровень Επίπεδο Poziom ş", false},
                          Case{"レベル 12", true}, Case{"레벨", true}, Case{"關卡 {0}", true}}) {
        auto font = Font::ForText("", c.text, 24);
        ASSERT_TRUE(font) << c.text;
        EXPECT_EQ(font->File(), c.usesFallback ? fallback : def) << c.text;
        EXPECT_TRUE(font->Provides(c.text)) << c.text;
    }
    // The byte 0xff cannot occur in UTF-8, so no face can provide it.
    EXPECT_FALSE(Font::Get(def, 24)->Provides("\xff"));

    // Drawn, two orders of the same two characters differ: with missing glyphs both would be
    // the same pair of boxes.
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    auto draw = [&](const char* text) {
        r->Clear(Color::Black());
        r->DrawText(Label(text), {-400, -200, 800, 400}, Color::White());
        return r->ReadPixels();
    };
    EXPECT_NE(draw("日本"), draw("本日"));
}
