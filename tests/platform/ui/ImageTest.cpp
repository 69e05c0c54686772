/*
 * Draws UI graphics through a headless renderer and checks the pixels that come out, along with
 * the sizes, sprite names and preload counts the components report. The fixture writes two small
 * pictures, points the resource lookup at them and builds a canvas; a test then adds a graphic
 * with Add, calls Draw and reads single pixels back through Shows or Lit. Test points are canvas
 * units from the centre, y upwards, and ten units make one output pixel. A change shows in the
 * output only once Draw has run again, so pixels are read after a fresh Draw.
 */
#include "platform/core/LogCapture.h"
#include "platform/render/RenderTestSupport.h"

#include "platform/core/Loop.h"
#include "platform/media/Resources.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/MeshGraphic.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/UiRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace qg;
using namespace rendertest;

namespace {

// Resources of its own ("dot": 4 x 2 green; "halves": 4 x 2, red left half, blue right half)
// and a canvas over the whole 108 x 192 output, cleared to black.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto root = dir_.Path() / "resources";
        ASSERT_TRUE(WritePicture(root / "Sprites" / "dot.png", 4, 2, [](int, int) { return kGreen; }));
        ASSERT_TRUE(WritePicture(root / "Sprites" / "halves.png", 4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; }));
        ::setenv("QUENBY_RESOURCES_DIR", root.c_str(), 1);
        // Cleared after the variable is set, so that lookups start from the pictures just written
        // and not from sprites an earlier test left in the cache.
        Resources::ClearCache();
        ASSERT_TRUE(renderer_);
        ui_.SetClearColor(Color::Black());
        canvas_ = GameObject::Create("Canvas");
        canvas_->AddComponent<Canvas>();
        canvas_->transform()->SetSizeDelta(Renderer::kReferenceSize);
    }
    // Undoes both process-wide changes, the cached sprites and the environment variable; a later
    // test in the same process would otherwise still see this fixture's resources.
    void TearDown() override {
        Resources::ClearCache();
        ::unsetenv("QUENBY_RESOURCES_DIR");
    }
    // Puts a new object under parent and returns its component, an Image unless another type is
    // named as in Add<RawImage>. The default 400 x 400 units at the centre cover 40 x 40 pixels,
    // columns 34..73.
    template <class G = Image>
    G* Add(GameObject* parent, Vec2 size = {400, 400}, Vec2 pos = {0, 0}) {
        GameObject* o = GameObject::Create("G", parent->transform());
        o->transform()->SetSizeDelta(size);
        o->transform()->SetAnchoredPosition(pos);
        return o->AddComponent<G>();
    }
    // Rounds down to the pixel that holds the point: canvas x = 0 lies at 54.0 and so reads column
    // 54, the first one right of the centre line.
    Pixel At(Vec2 canvasPoint) {
        Vec2 p = renderer_->CanvasToPixel(canvasPoint);
        return renderer_->PixelAt(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }
    // The channels add up as int, so three bytes cannot overflow. A faint fringe stays dark: 20 +
    // 20 + 20 is 60 and not lit, 61 is.
    bool Lit(Vec2 canvasPoint) {
        Pixel p = At(canvasPoint);
        return p.r + p.g + p.b > 60;
    }
    ::testing::AssertionResult Shows(Vec2 canvasPoint, Pixel expected) {
        // Returns a result with text instead of a bool, so a failed EXPECT_TRUE names the point
        // and both colours.
        Pixel actual = At(canvasPoint);
        if (Near(actual, expected)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "at (" << canvasPoint.x << "," << canvasPoint.y << ") "
                                             << Describe(actual) << ", expected " << Describe(expected);
    }
    void Draw() { ui_.Draw(*renderer_); }

    TempDir dir_;
    // Members are destroyed in reverse order: ui_ and loop_ go before the renderer they were used
    // with, and the picture folder goes last.
    std::unique_ptr<Renderer> renderer_ = MakeHeadless();
    Loop loop_;
    UiRenderer ui_;
    GameObject* canvas_ = nullptr;
};

// A dim layer over its whole rect with a square hole; taps pass through the hole only.
class HoleOverlay : public MeshGraphic {
public:
    // In the overlay's local coordinates, and meant to lie inside its rect: the bands are plain
    // differences, so a hole past an edge would give one a negative width or height. Assigning it
    // does not rebuild the mesh; SetVerticesDirty has to follow.
    Rect hole{-100, -100, 200, 200};
    // Going to local space first makes the answer follow the overlay when it moves. With a 1080 x
    // 1920 rect, (300, 300) hits, (0, 0) falls into the hole and (600, 0) is past the edge at 540.
    bool IsRaycastLocationValid(Vec2 worldPoint) const override {
        Vec2 local = rectTransform()->InverseTransformPoint(worldPoint);
        return rectTransform()->rect().Contains(local) && !hole.Contains(local);
    }
    // Counts the runs of PopulateMesh, which tells a kept mesh from a rebuilt one.
    int builds = 0;

protected:
    void PopulateMesh(std::vector<Vertex>& vertices, std::vector<int>& indices) override {
        ++builds;
        // The bands must not overlap, or a half transparent colour would be blended twice there.
        // With the default hole in a 1080 x 1920 rect, the lower and upper bands are 1080 x 860
        // and the side ones 440 x 200.
        Rect r = meshRect();
        // Four bands around the hole: below, above, left, right.
        Rect bands[4] = {{r.x, r.y, r.width, hole.y - r.y},
                         {r.x, hole.yMax(), r.width, r.yMax() - hole.yMax()},
                         {r.x, hole.y, hole.x - r.x, hole.height},
                         {hole.xMax(), hole.y, r.xMax() - hole.xMax(), hole.height}};
        for (const Rect& b : bands) {
            // Indices count from the start of the whole list, so each quad is offset by the
            // vertices before it: the second band starts at 4 and adds 4, 5, 6 and 4, 6, 7.
            int first = static_cast<int>(vertices.size());
            vertices.push_back({{b.xMin(), b.yMin()}, color(), {}});
            vertices.push_back({{b.xMin(), b.yMax()}, color(), {}});
            vertices.push_back({{b.xMax(), b.yMax()}, color(), {}});
            vertices.push_back({{b.xMax(), b.yMin()}, color(), {}});
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
};

} // namespace

TEST_F(ImageTest, TintIsTheColourTimesTheCanvasGroupsAlpha) {
    struct Case {
        float imageAlpha;
        float outer;  // < 0: no group
        float inner;
        bool innerIgnoresParents;
        int red;
    };
    // Red over black makes the red channel show the product of the alphas: 0.5 * 0.5 * 255 is
    // 63.75, so 64. Where the inner group ignores its parents the outer alpha drops out: 0.25
    // outside and 0.5 inside still give 128.
    const Case cases[] = {
        {1, -1, -1, false, 255}, {0.5f, -1, -1, false, 128}, {1, 0.5f, -1, false, 128},
        {0.5f, 0.5f, -1, false, 64}, {1, 0.5f, 0.5f, false, 64}, {1, 0.5f, 1, true, 255},
        {1, 0.25f, 0.5f, true, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.imageAlpha << " " << c.outer << " " << c.inner);
        // Each case starts from an empty scene. That also removes the canvas from SetUp, so
        // canvas_ has to be replaced before anything is added to it.
        Scene::Current().Clear();
        canvas_ = GameObject::Create("Canvas");
        canvas_->AddComponent<Canvas>();
        canvas_->transform()->SetSizeDelta(Renderer::kReferenceSize);
        GameObject* outer = GameObject::Create("Outer", canvas_->transform());
        GameObject* inner = GameObject::Create("Inner", outer->transform());
        if (c.outer >= 0) outer->AddComponent<CanvasGroup>()->SetAlpha(c.outer);
        if (c.inner >= 0) {
            auto* g = inner->AddComponent<CanvasGroup>();
            g->SetAlpha(c.inner);
            g->ignoreParentGroups = c.innerIgnoresParents;
        }
        Image* image = Add(inner);
        image->SetColor(Color(1, 0, 0, c.imageAlpha));
        Draw();
        EXPECT_TRUE(Shows({0, 0}, Pixel{static_cast<std::uint8_t>(c.red), 0, 0, 255}));
    }
}

TEST_F(ImageTest, SpriteByNameTextureOrPlainColour) {
    Image* image = Add(canvas_);
    image->SetColor(Color(0.5f, 0.5f, 0.5f));
    Draw();
    EXPECT_TRUE(Shows({0, 0}, Pixel{128, 128, 128, 255}));  // no sprite: a plain rect of its colour

    // The colour set above still applies and multiplies the picture: green at half strength gives
    // 128.
    image->SetSprite("dot");
    EXPECT_EQ(image->sprite(), "dot");
    Draw();
    EXPECT_TRUE(Shows({0, 0}, Pixel{0, 128, 0, 255}));
    image->SetNativeSize();
    EXPECT_EQ(image->rectTransform()->size(), (Vec2{4, 2}));
    // Back to the large size, as the 4 x 2 units of the picture are less than one pixel and could
    // not be checked.
    image->rectTransform()->SetSizeDelta({400, 400});

    {
        LogCapture log;
        image->SetSprite("missing");
        Draw();
        EXPECT_EQ(image->sprite(), "missing");
        EXPECT_FALSE(Lit({0, 0}));  // nothing rather than a plain rect
        EXPECT_TRUE(log.Contains("sprite not found: missing"));
        // Without a picture there is no native size to take, so the rect keeps its 400 x 400.
        image->SetNativeSize();
        EXPECT_EQ(image->rectTransform()->size(), (Vec2{400, 400}));
    }

    std::vector<std::uint8_t> bluePixels = Pixels(2, 2, [](int, int) { return kBlue; });
    // A texture given directly takes the place of the sprite, which is why the name is empty
    // afterwards.
    image->SetTexture(renderer_->CreateTextureFromRgba(2, 2, bluePixels));
    image->SetColor(Color::White());
    EXPECT_TRUE(image->sprite().empty());
    Draw();
    EXPECT_TRUE(Shows({0, 0}, kBlue));

    // A sprite loaded for one renderer is loaded again for the next one.
    image->SetSprite("dot");
    Draw();
    // Reset first so that the old renderer is gone before the next is made; a plain assignment
    // would create the new one while the old still lived.
    renderer_.reset();
    renderer_ = MakeHeadless();
    Draw();
    EXPECT_TRUE(Shows({0, 0}, kGreen));
}

TEST_F(ImageTest, ImagesOnScreenHaveTheirSpritesDecodedAhead) {
    // Naming a sprite on an active image is enough to count it as preloaded; no Draw has run yet.
    Add(canvas_, {200, 200}, {-300, 0})->SetSprite("dot");
    GameObject* hidden = GameObject::Create("Hidden", canvas_->transform());
    hidden->SetActive(false);
    Add(hidden, {200, 200}, {300, 0})->SetSprite("halves");
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 1u);  // not the hidden one
    hidden->SetActive(true);
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 2u);

    Draw();
    // Drawing uses up what was decoded ahead, so the count falls back to zero.
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 0u);
    EXPECT_TRUE(Shows({-300, 0}, kGreen));
    // This image spans x 200..400, so its picture changes from red to blue at 300.
    EXPECT_TRUE(Shows({250, 0}, kRed));
    EXPECT_TRUE(Shows({350, 0}, kBlue));
}

TEST_F(ImageTest, TemplateFieldsSetTheImage) {
    RegisterUiGraphics();
    GameObject* o = Templates::Build(Templates::Json::parse(R"({"name": "Bar", "components": [
        {"type": "Image", "sprite": "halves", "color": "#FF000080", "raycastTarget": false, "imageType": "Filled",
         "fillMethod": "Horizontal", "fillAmount": 1.5, "preserveAspect": true}]})"),
                                     canvas_->transform());
    auto* image = o->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite(), "halves");
    // The last two hex digits are the alpha: 80 is 128 of 255.
    EXPECT_NEAR(image->color().a, 128 / 255.0f, 1e-6);
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_EQ(image->type(), Image::Type::Filled);
    EXPECT_EQ(image->fillMethod(), Image::FillMethod::Horizontal);
    EXPECT_EQ(image->fillAmount(), 1.0f);  // clamped
    EXPECT_TRUE(image->preserveAspect());
    // No Draw has run here: asking for the texture is enough to load the sprite.
    EXPECT_TRUE(image->texture().Valid());
}

TEST_F(ImageTest, FilledImagesShowTheirPart) {
    using M = Image::FillMethod;
    struct Case {
        M method;
        // The number depends on the method. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1
        // top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
        int origin;
        float amount;
        bool clockwise;
        std::vector<Vec2> lit, dark;
    };
    // The rect spans -200..200 both ways, so a vertical 0.25 from the bottom ends at y = -100:
    // -150 is lit and -50 dark. An eighth clockwise from the right sweeps 45 degrees downwards,
    // which takes in (180, -40) but neither (100, -150) nor (180, 40).
    const Case cases[] = {
        {M::Horizontal, 0, 0.5f, true, {{-100, 0}, {-190, 190}}, {{100, 0}, {10, 0}}},
        {M::Horizontal, 1, 0.5f, true, {{100, 0}}, {{-100, 0}}},
        {M::Vertical, 0, 0.25f, true, {{0, -150}}, {{0, -50}, {0, 150}}},
        {M::Vertical, 1, 0.5f, true, {{0, 100}}, {{0, -100}}},
        // Clockwise from the bottom: a quarter reaches the left.
        {M::Radial360, 0, 0.25f, true, {{-100, -100}}, {{100, -100}, {-100, 100}, {100, 100}}},
        {M::Radial360, 0, 0.75f, true, {{-100, -100}, {-100, 100}, {100, 100}}, {{100, -100}}},
        {M::Radial360, 2, 0.5f, false, {{-100, 100}, {-100, -100}}, {{100, 100}, {100, -100}}},
        {M::Radial360, 1, 0.125f, true, {{180, -40}}, {{100, -150}, {180, 40}}},
        {M::Radial360, 3, 0, true, {}, {{-100, 0}, {100, 0}}},
        {M::Radial360, 3, 1, true, {{-150, 150}, {150, -150}}, {}},
    };
    Image* image = Add(canvas_);
    image->SetType(Image::Type::Filled);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.method) << " origin " << c.origin << " amount " << c.amount);
        // One image serves all cases, so each sets all four properties and leaves nothing over
        // from the case before.
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillAmount(c.amount);
        image->SetFillClockwise(c.clockwise);
        Draw();
        for (Vec2 p : c.lit) EXPECT_TRUE(Lit(p)) << p.x << "," << p.y;
        for (Vec2 p : c.dark) EXPECT_FALSE(Lit(p)) << p.x << "," << p.y;
    }

    // Half covers half, and crops the picture rather than squeezing it.
    image->SetType(Image::Type::Simple);
    Draw();
    int whole = FindLit(*renderer_).count;
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(M::Horizontal);
    image->SetFillOrigin(0);
    image->SetFillAmount(0.5f);
    Draw();
    // Exact, because the fill ends at x = 0, on the border between two pixel columns.
    EXPECT_EQ(FindLit(*renderer_).count * 2, whole);
    image->SetSprite("halves");
    Draw();
    EXPECT_TRUE(Shows({-150, 0}, kRed));
    // Tells cropping from squeezing: a picture squeezed into -200..0 would turn blue at -100,
    // while the cropped one is red up to 0.
    EXPECT_TRUE(Shows({-50, 0}, kRed));
    EXPECT_FALSE(Lit({50, 0}));
}

TEST_F(ImageTest, PreserveAspectFitsThePictureInTheRect) {
    Image* image = Add(canvas_);
    image->SetSprite("dot");  // 2:1
    image->SetPreserveAspect(true);
    // The width limits the size here: 400 x 200, so the picture covers y -100..100 and leaves the
    // rest of the rect empty.
    Draw();
    EXPECT_TRUE(Shows({0, 50}, kGreen));
    EXPECT_TRUE(Shows({190, -90}, kGreen));
    EXPECT_FALSE(Lit({0, 150}));
    EXPECT_FALSE(Lit({0, -150}));
    image->rectTransform()->SetSizeDelta({100, 400});  // taller than wide
    Draw();
    // Now 100 x 50, which covers y -25..25.
    EXPECT_TRUE(Shows({0, 20}, kGreen));
    EXPECT_FALSE(Lit({0, 50}));
}

TEST_F(ImageTest, RawImageShowsItsUvRectOfATextureOrNothing) {
    RawImage* raw = Add<RawImage>(canvas_);
    Draw();
    // Unlike an Image without a sprite, which draws a plain rect, a RawImage without a texture
    // draws nothing.
    EXPECT_FALSE(Lit({0, 0}));
    std::vector<std::uint8_t> halves = Pixels(4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
    raw->SetTexture(renderer_->CreateTextureFromRgba(4, 2, halves));
    Draw();
    EXPECT_TRUE(Shows({-150, 0}, kRed));
    EXPECT_TRUE(Shows({150, 0}, kBlue));
    // Given as x, y, width and height in shares of the texture: its right half, stretched over the
    // whole rect.
    raw->SetUvRect({0.5f, 0, 0.5f, 1});
    Draw();
    EXPECT_TRUE(Shows({-150, 0}, kBlue));
    EXPECT_TRUE(Shows({150, 0}, kBlue));
    raw->SetNativeSize();
    // The native size counts the shown part only: 4 * 0.5 by 2 * 1.
    EXPECT_EQ(raw->rectTransform()->size(), (Vec2{2, 2}));
}

TEST_F(ImageTest, CustomGeometryDrawsItsMeshAndDecidesItsOwnHits) {
    auto* overlay = Add<HoleOverlay>(canvas_, {1080, 1920});
    overlay->SetColor(Color(1, 1, 1, 0.5f));
    Draw();
    EXPECT_TRUE(Shows({300, 300}, Pixel{128, 128, 128, 255}));
    EXPECT_TRUE(Shows({0, 0}, kBlack));
    EXPECT_FALSE(overlay->IsRaycastLocationValid({0, 0}));
    EXPECT_TRUE(overlay->IsRaycastLocationValid({300, 300}));
    EXPECT_FALSE(overlay->IsRaycastLocationValid({600, 0}));  // outside the overlay

    Draw();
    EXPECT_EQ(overlay->builds, 1);  // nothing changed: the mesh is kept
    overlay->hole = {200, 200, 200, 200};
    overlay->SetVerticesDirty();
    EXPECT_TRUE(Scene::IsDirty());
    Draw();
    EXPECT_EQ(overlay->builds, 2);
    EXPECT_TRUE(Shows({300, 300}, kBlack));
    EXPECT_TRUE(Shows({0, 0}, Pixel{128, 128, 128, 255}));

    // Moving or fading the object needs no rebuild; a new colour does.
    overlay->rectTransform()->SetAnchoredPosition({-100, 0});
    overlay->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    Draw();
    EXPECT_EQ(overlay->builds, 2);
    EXPECT_TRUE(Shows({150, 300}, kBlack));
    EXPECT_TRUE(Shows({0, 0}, Pixel{64, 64, 64, 255}));
    // PopulateMesh writes the colour into the vertices, so the mesh has to be built again. The
    // group's alpha of 0.5 still applies on top, hence 128.
    overlay->SetColor(Color(1, 0, 0, 1));
    Draw();
    EXPECT_EQ(overlay->builds, 3);
    EXPECT_TRUE(Shows({0, 0}, Pixel{128, 0, 0, 255}));
}
