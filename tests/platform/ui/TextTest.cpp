/*
 * Draws one text label through a headless renderer and judges it by the box around its lit pixels,
 * since the exact glyph shapes depend on the font. The fixture sets up a white "Hello" at size 80;
 * a test changes the label, calls Draw and compares the box with the rect, with an earlier box or
 * with the preferred size the text reports. Ten canvas units are one pixel, and bounds are loose
 * wherever glyph outlines play a part.
 */
#include "platform/render/RenderTestSupport.h"

#include "platform/core/Loop.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/UiRenderer.h"

#include <gtest/gtest.h>

using namespace qg;
using namespace rendertest;

namespace {

// A white text in a 600 x 300 rect at the centre of a canvas over the 108 x 192 output:
// canvas -300..300 x -150..150 are pixels 24..83 x 81..110.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(renderer_);
        ui_.SetClearColor(Color::Black());
        canvas_ = GameObject::Create("Canvas");
        canvas_->AddComponent<Canvas>();
        canvas_->transform()->SetSizeDelta(Renderer::kReferenceSize);
        GameObject* o = GameObject::Create("Label", canvas_->transform());
        o->transform()->SetSizeDelta({600, 300});
        text_ = o->AddComponent<Text>();
        text_->SetColor(Color::White());
        text_->SetFontSize(80);
        text_->SetText("Hello");
    }
    // Returns the number of lit pixels and their box. The ends are inclusive, so a width is x1 -
    // x0 + 1.
    LitPixels Draw() {
        ui_.Draw(*renderer_);
        return FindLit(*renderer_);
    }

    std::unique_ptr<Renderer> renderer_ = MakeHeadless();
    Loop loop_;
    UiRenderer ui_;
    GameObject* canvas_ = nullptr;
    Text* text_ = nullptr;
};

} // namespace

TEST_F(TextTest, DrawsInsideItsRectWhereItsAlignmentSays) {
    struct Case {
        TextAnchor anchor;
        int column;  // -1 left, 0 centre, 1 right
        int row;     // -1 top, 0 middle, 1 bottom
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, -1, -1}, {TextAnchor::MiddleCenter, 0, 0}, {TextAnchor::LowerRight, 1, 1},
        {TextAnchor::UpperRight, 1, -1}, {TextAnchor::LowerCenter, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        text_->SetAlignment(c.anchor);
        LitPixels lit = Draw();
        // Makes sure something was drawn before the box is used.
        ASSERT_GT(lit.count, 10);
        EXPECT_GE(lit.x0, 24);
        EXPECT_LE(lit.x1, 83);
        EXPECT_GE(lit.y0, 81);
        EXPECT_LE(lit.y1, 110);
        int cx = (lit.x0 + lit.x1) / 2, cy = (lit.y0 + lit.y1) / 2;
        // The rect's middle is at 53.5 across and 95.5 down. A text centre within about eight
        // pixels of the first and five of the second counts as centred, so uneven glyphs do not
        // upset the result.
        EXPECT_EQ(cx < 46 ? -1 : cx > 61 ? 1 : 0, c.column) << cx;
        EXPECT_EQ(cy < 91 ? -1 : cy > 100 ? 1 : 0, c.row) << cy;
    }
}

TEST_F(TextTest, WrapsIntoItsWidthUnlessItOverflows) {
    text_->SetText("one two three four five six");
    LitPixels wrapped = Draw();
    EXPECT_GE(wrapped.x0, 24);
    EXPECT_LE(wrapped.x1, 83);
    EXPECT_GT(text_->preferredHeight(), 100.0f);  // more than one line at 600 wide

    text_->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
    LitPixels overflow = Draw();
    EXPECT_GT(overflow.x1, 90);  // one long line, over the rect's right side
    // Fewer lines give a lower box, though the text is the same.
    EXPECT_LT(overflow.y1 - overflow.y0, wrapped.y1 - wrapped.y0);
    EXPECT_GT(text_->preferredWidth(), 900.0f);
    EXPECT_LT(text_->preferredHeight(), 120.0f);
}

TEST_F(TextTest, PreferredSizeFollowsTheTextAndSize) {
    // Read before the first Draw: measuring does not need one.
    float shortWidth = text_->preferredWidth();
    float lineHeight = text_->preferredHeight();
    LitPixels lit = Draw();
    // Four pixels of slack, as the measured width may include space beside the glyphs and the box
    // is rounded to whole pixels.
    EXPECT_NEAR(shortWidth, (lit.x1 - lit.x0 + 1) * 10, 40);  // 10 canvas units a pixel
    EXPECT_GT(lineHeight, 60.0f);
    text_->SetFontSize(160);
    EXPECT_NEAR(text_->preferredHeight(), lineHeight * 2, lineHeight * 0.2f);
    EXPECT_NEAR(text_->preferredWidth(), shortWidth * 2, shortWidth * 0.2f);
    // Back to 80, so that the longer text is compared with shortWidth at the same size.
    text_->SetFontSize(80);
    text_->SetText("Hello, world");
    EXPECT_GT(text_->preferredWidth(), shortWidth * 1.5f);
    text_->SetText("");
    EXPECT_EQ(text_->preferredWidth(), 0.0f);
    EXPECT_EQ(Draw().count, 0);
}

TEST_F(TextTest, TurnsAndScalesWithItsObjectAndFadesWithItsGroup) {
    text_->SetAlignment(TextAnchor::MiddleCenter);
    text_->SetText("Hello world");
    // Keeps the text on one line, so that its box is clearly wider than high.
    text_->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
    LitPixels upright = Draw();
    int width = upright.x1 - upright.x0, height = upright.y1 - upright.y0;
    // If both sides were alike, swapping them by a turn would prove nothing.
    ASSERT_GT(width, height);

    text_->transform()->SetLocalRotationZ(90);
    LitPixels turned = Draw();
    // A quarter turn swaps the sides of the box; two pixels allow for rounding.
    EXPECT_NEAR(turned.x1 - turned.x0, height, 2);
    EXPECT_NEAR(turned.y1 - turned.y0, width, 2);
    EXPECT_NEAR((turned.x0 + turned.x1) / 2, 54, 2);  // still around the centre
    EXPECT_NEAR((turned.y0 + turned.y1) / 2, 96, 2);

    // Turned back first, so the scaled width can be compared with the upright one.
    text_->transform()->SetLocalRotationZ(0);
    // Scaling the canvas checks that the label takes on its parent's scale.
    canvas_->transform()->SetLocalScale({0.5f, 0.5f, 1});
    LitPixels scaled = Draw();
    EXPECT_NEAR(scaled.x1 - scaled.x0, width / 2, 2);

    // The text is white, so the red channel stands for its brightness. The box from the scaled
    // drawing stays valid, as fading moves nothing.
    auto brightest = [&] {
        int most = 0;
        for (int y = scaled.y0; y <= scaled.y1; ++y)
            for (int x = scaled.x0; x <= scaled.x1; ++x) most = std::max<int>(most, renderer_->PixelAt(x, y).r);
        return most;
    };
    // Measured rather than taken as 255, because thin strokes at this size may not fill a pixel.
    int full = brightest();
    canvas_->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    Draw();
    EXPECT_NEAR(brightest(), full / 2, 3);
}

TEST_F(TextTest, DefaultsAndTemplateFields) {
    Text plain;
    EXPECT_EQ(plain.color(), Text::kDefaultColor);
    EXPECT_TRUE(plain.raycastTarget);
    EXPECT_EQ(plain.horizontalOverflow(), Text::HorizontalWrapMode::Wrap);

    RegisterUiGraphics();
    GameObject* o = Templates::Build(Templates::Json::parse(R"({"name": "Title", "components": [
        {"type": "Text", "text": "Niveau 3 \u2605", "font": "DejaVuSans-Bold", "fontSize": 64, "fontStyle": "Bold",
         "alignment": "LowerRight", "color": "#FFCC00", "raycastTarget": false, "horizontalOverflow": "Overflow",
         "lineSpacing": 1.2}]})"),
                                     canvas_->transform());
    auto* t = o->GetComponent<Text>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), "Niveau 3 \xE2\x98\x85");
    EXPECT_EQ(t->font(), "DejaVuSans-Bold");
    EXPECT_EQ(t->fontSize(), 64.0f);
    EXPECT_EQ(t->fontStyle(), FontStyle::Bold);
    EXPECT_EQ(t->alignment(), TextAnchor::LowerRight);
    // CC is 204 of 255, exactly 0.8.
    EXPECT_NEAR(t->color().g, 0.8f, 1e-6);
    EXPECT_FALSE(t->raycastTarget);
    EXPECT_EQ(t->horizontalOverflow(), Text::HorizontalWrapMode::Overflow);
    EXPECT_FLOAT_EQ(t->lineSpacing(), 1.2f);
    // Measured without a Draw, straight from the template's values.
    EXPECT_GT(t->preferredWidth(), 200.0f);
}
