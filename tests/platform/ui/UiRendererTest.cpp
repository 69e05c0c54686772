/*
 * Draws small scenes into a headless 108 x 192 output and checks them by reading pixels back,
 * counting draws or decoding a saved PNG. A test builds objects under canvas_, calls Draw for a
 * whole frame or DrawIfNeeded for one that may be skipped or partial, then probes points in canvas
 * units. Canvas x runs -540..540 and y -960..960 from the centre with y up, while pixels count
 * from the top left, so canvas (x, y) lands at (54 + x/10, 96 - y/10). The damage tests also
 * compare a partial frame byte for byte with a whole redraw.
 */
#include "platform/render/RenderTestSupport.h"

#include "platform/core/Loop.h"
#include "platform/media/PictureDecoder.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/UiRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qg;
using namespace rendertest;

namespace {

// Counts its Draw calls.
class CountingGraphic : public Graphic {
public:
    // Counted per component and not reset between frames, so a test can tell which graphic was
    // reached, where graphicsDrawn() gives just a total.
    int draws = 0;
    void Draw(UiDrawContext&) override { ++draws; }
};

// A canvas over the whole 108 x 192 output (a tenth of the reference size), cleared to black.
class UiRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // renderer_ without checking it again.
        ASSERT_TRUE(renderer_);
        ui_.SetClearColor(Color::Black());
        canvas_ = MakeCanvas("Canvas", 0);
    }
    // Creates a root object of the reference size, whose centre is canvas point (0, 0). Children
    // with default anchors are therefore placed relative to the middle of the screen.
    GameObject* MakeCanvas(const char* name, int sortingOrder) {
        GameObject* c = GameObject::Create(name);
        c->AddComponent<Canvas>()->sortingOrder = sortingOrder;
        c->transform()->SetSizeDelta(Renderer::kReferenceSize);
        return c;
    }
    // With the default anchors and pivot, pos is the image's centre relative to the parent's: pos
    // {350, 350} with size {100, 100} covers 300..400 both ways. The returned pointer owns nothing
    // and is dead once the object is destroyed or the scene is cleared.
    Image* AddImage(const char* name, GameObject* parent, Vec2 pos, Vec2 size, Color color) {
        GameObject* o = GameObject::Create(name, parent->transform());
        o->transform()->SetAnchoredPosition(pos);
        o->transform()->SetSizeDelta(size);
        auto* image = o->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
    // The output pixel under a canvas point.
    Pixel At(Vec2 canvasPoint) {
        // Floor picks the pixel that contains the point. A bare cast would pull a slightly
        // negative coordinate into the picture: -0.5 would become 0 instead of -1.
        Vec2 p = renderer_->CanvasToPixel(canvasPoint);
        return renderer_->PixelAt(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }
    ::testing::AssertionResult Shows(Vec2 canvasPoint, Pixel expected) {
        // Returns a result rather than asserting here, so a failure is reported at the calling
        // test's own EXPECT_TRUE, with the point and both colours.
        Pixel actual = At(canvasPoint);
        if (Near(actual, expected)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "at (" << canvasPoint.x << "," << canvasPoint.y << ") "
                                             << Describe(actual) << ", expected " << Describe(expected);
    }

    // Declared first so that it is destroyed last: members go in reverse order, so ui_ and loop_
    // are gone before the renderer.
    std::unique_ptr<Renderer> renderer_ = MakeHeadless();
    Loop loop_;
    UiRenderer ui_;
    // Not owned. It has to be set again after Scene::Current().Clear(), which removes the canvas
    // made in SetUp.
    GameObject* canvas_ = nullptr;
};

} // namespace

// The probes sit where the overlap differs: red spans -200..200 and green -100..100, so (0, 0) is
// under both, (150, 0) under red alone and (300, 0) under neither.
TEST_F(UiRendererTest, LastSiblingAndHigherSortingOrderDrawOnTop) {
    Image* red = AddImage("Red", canvas_, {0, 0}, {400, 400}, Color(1, 0, 0));
    Image* green = AddImage("Green", canvas_, {0, 0}, {200, 200}, Color(0, 1, 0));
    ui_.Draw(*renderer_);
    EXPECT_TRUE(Shows({0, 0}, kGreen));
    EXPECT_TRUE(Shows({150, 0}, kRed));
    EXPECT_TRUE(Shows({300, 0}, kBlack));

    // Green was created after red but now lies below it, so the order follows the sibling list and
    // not creation.
    green->transform()->SetAsFirstSibling();
    ui_.Draw(*renderer_);
    EXPECT_TRUE(Shows({0, 0}, kRed));

    // A canvas made later but sorted lower is drawn first; raising it puts it on top.
    GameObject* overlay = MakeCanvas("Overlay", -1);
    // Blue reaches -400..400, past red's edge at 200, so it still shows at (300, 0) while it lies
    // beneath.
    AddImage("Blue", overlay, {0, 0}, {800, 800}, Color(0, 0, 1));
    ui_.Draw(*renderer_);
    EXPECT_TRUE(Shows({0, 0}, kRed));
    EXPECT_TRUE(Shows({300, 0}, kBlue));
    // A plain field assignment with no call to the renderer, so Draw has to read the order afresh
    // for this frame.
    overlay->GetComponent<Canvas>()->sortingOrder = 1;
    ui_.Draw(*renderer_);
    EXPECT_TRUE(Shows({0, 0}, kBlue));
    (void)red;
}

TEST_F(UiRendererTest, InactiveObjectsDisabledGraphicsAndInvisibleGroupsAreSkipped) {
    GameObject* panel = GameObject::Create("Panel", canvas_->transform());
    auto* inPanel = GameObject::Create("A", panel->transform())->AddComponent<CountingGraphic>();
    auto* disabled = GameObject::Create("B", canvas_->transform())->AddComponent<CountingGraphic>();
    disabled->SetEnabled(false);
    GameObject* faded = GameObject::Create("Faded", canvas_->transform());
    auto* group = faded->AddComponent<CanvasGroup>();
    group->SetAlpha(0);
    // The extra object between the group and the graphic makes alpha 0 carry down through a level
    // that has no group of its own.
    auto* underGroup = GameObject::Create("C", GameObject::Create("Deep", faded->transform())->transform())
                           ->AddComponent<CountingGraphic>();

    ui_.Draw(*renderer_);
    EXPECT_EQ(inPanel->draws, 1);
    EXPECT_EQ(disabled->draws, 0);
    EXPECT_EQ(underGroup->draws, 0);
    // Skipped graphics are left out of the total too, so it is 1, from the panel's child.
    EXPECT_EQ(ui_.graphicsDrawn(), 1u);

    panel->SetActive(false);
    // At 0.5 the group is drawn again and the counter below it goes from 0 to 1, while the one
    // under the inactive panel stays at its earlier 1.
    group->SetAlpha(0.5f);
    ui_.Draw(*renderer_);
    EXPECT_EQ(inPanel->draws, 1);
    EXPECT_EQ(underGroup->draws, 1);

    // A canvas root that is inactive, or whose canvas is disabled, draws nothing.
    canvas_->GetComponent<Canvas>()->SetEnabled(false);
    // The count belongs to the last frame and is not a running sum, so it falls back to 0 here.
    ui_.Draw(*renderer_);
    EXPECT_EQ(ui_.graphicsDrawn(), 0u);
}

// Runs one layout with three kinds of mask. The bar is 800 wide in a frame 400 wide, so the mask
// cuts it at x 200: (150, 0) stays and (300, 0), though on the bar, goes.
TEST_F(UiRendererTest, MasksClipTheirChildrenToTheirRect) {
    enum class Kind { RectMask, MaskShown, MaskHidden };
    for (Kind kind : {Kind::RectMask, Kind::MaskShown, Kind::MaskHidden}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Removes the previous round's objects along with SetUp's canvas; otherwise the older
        // images would still be in the picture.
        Scene::Current().Clear();
        canvas_ = MakeCanvas("Canvas", 0);
        Image* frame = AddImage("Frame", canvas_, {0, 0}, {400, 400}, Color(0, 0, 1));
        // RectMask2D leaves the frame's own image visible. With Mask, showMaskGraphic decides
        // whether that image is painted or serves just as the clip shape.
        if (kind == Kind::RectMask) frame->gameObject()->AddComponent<RectMask2D>();
        else frame->gameObject()->AddComponent<Mask>()->showMaskGraphic = kind == Kind::MaskShown;
        AddImage("Bar", frame->gameObject(), {0, 0}, {800, 100}, Color(1, 0, 0));
        AddImage("After", canvas_, {350, 350}, {100, 100}, Color(0, 1, 0));

        ui_.Draw(*renderer_);
        EXPECT_TRUE(Shows({150, 0}, kRed));
        EXPECT_TRUE(Shows({300, 0}, kBlack));  // the bar outside the mask
        // This point is in the frame but above the bar, whose top is at y 50, so it shows the
        // frame's image or, when that is hidden, the clear colour.
        EXPECT_TRUE(Shows({0, 150}, kind == Kind::MaskHidden ? kBlack : kBlue));
        EXPECT_TRUE(Shows({350, 350}, kGreen));  // a sibling after the mask is not clipped
        // The mask's clip must be popped by the end of the frame, or it would go on cutting what
        // is drawn later.
        EXPECT_EQ(renderer_->ClipDepth(), 0u);
    }
}

// The outer mask covers x -200..200 and the inner one, shifted by 200, x 0..400, so they share x
// 0..200. Both frames are fully clear, so the lit pixels come from the white fill alone and their
// bounds are those of the clip.
TEST_F(UiRendererTest, ANestedClipIsTheIntersectionOfBothMasks) {
    Image* outer = AddImage("Outer", canvas_, {0, 0}, {400, 400}, Color::Clear());
    outer->gameObject()->AddComponent<RectMask2D>();
    Image* inner = AddImage("Inner", outer->gameObject(), {200, 0}, {400, 400}, Color::Clear());
    inner->gameObject()->AddComponent<RectMask2D>();
    AddImage("Fill", inner->gameObject(), {0, 0}, {1000, 1000}, Color(1, 1, 1));
    ui_.Draw(*renderer_);
    LitPixels lit = FindLit(*renderer_);
    // Canvas x 0..200, y -200..200: pixels 54..73 x 76..115.
    EXPECT_EQ(lit.x0, 54);
    // The bounds name the last lit pixel: canvas x 200 is pixel edge 74 and y -200 is edge 116,
    // which gives 73 and 115.
    EXPECT_EQ(lit.x1, 73);
    EXPECT_EQ(lit.y0, 76);
    EXPECT_EQ(lit.y1, 115);
}

// Runs the same geometry with a plain colour and with an opaque white texture. Both must give the
// same picture, which holds the two ways of drawing to one transform.
TEST_F(UiRendererTest, RotatedGraphicsTurnAroundTheirPivot) {
    std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    Texture picture = renderer_->CreateTextureFromRgba(4, 4, white);
    ASSERT_TRUE(picture.Valid());
    for (bool textured : {false, true}) {
        SCOPED_TRACE(textured ? "texture" : "plain");
        Scene::Current().Clear();
        canvas_ = MakeCanvas("Canvas", 0);
        // Two turns of 45 degrees, parent and child: a 100 x 400 bar standing on its lower-left
        // corner ends up lying to the left of it.
        GameObject* arm = GameObject::Create("Arm", canvas_->transform());
        arm->transform()->SetLocalRotationZ(45);
        Image* bar = AddImage("Bar", arm, {0, 0}, {100, 400}, Color(1, 1, 1));
        // With the pivot at this corner, the quarter turn takes (x, y) to (-y, x): x 0..100, y
        // 0..400 becomes x -400..0, y 0..100.
        bar->rectTransform()->SetPivot({0, 0});
        bar->transform()->SetLocalRotationZ(45);
        if (textured) bar->SetTexture(picture);

        ui_.Draw(*renderer_);
        EXPECT_TRUE(Shows({-200, 50}, kWhite));
        EXPECT_TRUE(Shows({-450, 50}, kBlack));
        // Here the bar would be if it were not turned at all.
        EXPECT_TRUE(Shows({50, 200}, kBlack));
        // With a centre pivot the turned bar would cover x -200..200, y -50..50, and so this
        // point.
        EXPECT_TRUE(Shows({150, 20}, kBlack));  // turned around its corner, not its centre
        LitPixels lit = FindLit(*renderer_);
        // Both bounds are inclusive, hence the + 1. The slack of 2 pixels allows for how the
        // turned edges fall on the pixel grid.
        EXPECT_NEAR(lit.x1 - lit.x0 + 1, 40, 2);  // 400 canvas units wide
        EXPECT_NEAR(lit.y1 - lit.y0 + 1, 10, 2);
    }
}

// Compares the drawn pixels with WorldRect() rather than with fixed numbers, so the layout and the
// renderer have to agree on anchors, offsets, scale and pivots taken together.
TEST_F(UiRendererTest, NestedAnchorsScaleAndPivotsLandWhereTheWorldRectSays) {
    GameObject* panel = GameObject::Create("Panel", canvas_->transform());
    auto* pt = panel->transform();
    pt->SetAnchorMin({0, 0});
    pt->SetAnchorMax({1, 1});
    // With anchors stretched over the canvas the offsets act as insets: the panel is 1080 - 100 -
    // 200 = 780 wide and 1920 - 300 - 100 = 1520 high before scaling.
    pt->SetOffsetMin({100, 300});
    pt->SetOffsetMax({-200, -100});
    pt->SetLocalScale({0.5f, 0.5f, 1});
    pt->SetPivot({0.25f, 0.75f});
    Image* corner = AddImage("Corner", panel, {-40, -60}, {300, 200}, Color(1, 1, 1));
    auto* ct = corner->rectTransform();
    // Pins the image by its top-right corner to the panel's, 40 left and 60 down in panel units.
    // The panel's scale halves those distances on the canvas and makes the 300 x 200 image 150 x
    // 100, or 15 x 10 pixels.
    ct->SetAnchorMin({1, 1});
    ct->SetAnchorMax({1, 1});
    ct->SetPivot({1, 1});

    ui_.Draw(*renderer_);
    Rect world = ct->WorldRect();
    // World y points up and pixel y down, so the top left pairs xMin with yMax.
    Vec2 topLeft = renderer_->CanvasToPixel({world.xMin(), world.yMax()});
    Vec2 bottomRight = renderer_->CanvasToPixel({world.xMax(), world.yMin()});
    LitPixels lit = FindLit(*renderer_);
    ASSERT_GT(lit.count, 0);
    EXPECT_NEAR(lit.x0, topLeft.x, 1);
    EXPECT_NEAR(lit.y0, topLeft.y, 1);
    // x1 is the last lit pixel while the rect's edge lies just past it, hence the + 1.
    EXPECT_NEAR(lit.x1 + 1, bottomRight.x, 1);
    EXPECT_NEAR(lit.y1 + 1, bottomRight.y, 1);
}

// Steps through what does and does not call for a new frame. Six are drawn in the end: the first,
// the recolour, the move, the hiding, the request and the new clear colour.
TEST_F(UiRendererTest, RedrawsOnlyWhenSomethingChanged) {
    Image* image = AddImage("Dot", canvas_, {0, 0}, {200, 200}, Color(1, 0, 0));
    EXPECT_TRUE(ui_.DrawIfNeeded(*renderer_));
    EXPECT_TRUE(Shows({0, 0}, kRed));
    EXPECT_FALSE(ui_.DrawIfNeeded(*renderer_));
    loop_.RunFrames(3);  // frames that change nothing
    EXPECT_FALSE(ui_.DrawIfNeeded(*renderer_));
    EXPECT_EQ(ui_.framesDrawn(), 1u);

    image->SetColor(Color(1, 0, 0));  // the same colour again
    EXPECT_FALSE(ui_.DrawIfNeeded(*renderer_));
    image->SetColor(Color(0, 1, 0));
    EXPECT_TRUE(ui_.DrawIfNeeded(*renderer_));
    EXPECT_TRUE(Shows({0, 0}, kGreen));

    image->rectTransform()->SetAnchoredPosition({300, 0});
    EXPECT_TRUE(ui_.DrawIfNeeded(*renderer_));
    image->gameObject()->SetActive(false);
    EXPECT_TRUE(ui_.DrawIfNeeded(*renderer_));
    // Nothing in the scene changed here, so DrawIfNeeded has to ask the renderer as well as the
    // scene.
    renderer_->RequestRedraw();
    EXPECT_TRUE(ui_.DrawIfNeeded(*renderer_));
    ui_.SetClearColor(Color(0, 0, 1));
    EXPECT_TRUE(ui_.DrawIfNeeded(*renderer_));
    // The dot is inactive by now, so the centre shows the new clear colour.
    EXPECT_TRUE(Shows({0, 0}, kBlue));
    EXPECT_FALSE(ui_.DrawIfNeeded(*renderer_));
    EXPECT_EQ(ui_.framesDrawn(), 6u);
}

// Goes from template text to a PNG file and back through the decoder, so the row and channel order
// of the saved picture are checked along with the drawing.
TEST_F(UiRendererTest, HeadlessScreenshotOfATemplate) {
    // Comes before Build because the template names its components by text, such as Image.
    RegisterUiGraphics();
    GameObject* popup = Templates::Build(Templates::Json::parse(R"({
      "name": "Popup",
      "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
      "components": [{"type": "Image", "color": "#202040"}],
      "children": [
        {"name": "Card", "rect": {"size": [800, 600]},
         "components": [{"type": "Image", "color": "#FFFFFF"}, {"type": "RectMask2D"}],
         "children": [
           {"name": "Title", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [0, 200]},
            "components": [{"type": "Text", "text": "Well done", "fontSize": 90, "alignment": "MiddleCenter",
                            "color": "#000000"}]},
           {"name": "Ribbon", "rect": {"pos": [0, -200], "size": [1200, 100]},
            "components": [{"type": "Image", "color": "#FF0000"}]}]},
        {"name": "Hidden", "active": false, "rect": {"size": [1080, 1920]},
         "components": [{"type": "Image", "color": "#00FF00"}]}]})"),
                                          canvas_->transform());
    // Hidden is the last child and as large as the canvas, so if inactive objects were drawn it
    // would turn the colour checks below green.
    ASSERT_NE(popup, nullptr);
    TempDir dir;
    auto file = dir.Path() / "popup.png";
    ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
    ASSERT_TRUE(renderer_->SavePng(file));

    auto picture = PictureDecoder::DecodeToRgba(ReadBytes(file));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 108);
    ASSERT_EQ(picture->height, 192);
    auto png = [&](Vec2 canvasPoint) {
        Vec2 p = renderer_->CanvasToPixel(canvasPoint);
        // Rows run from the top with four bytes a pixel. Canvas (0, 800) is pixel (54, 16), so its
        // red byte is at (16 * 108 + 54) * 4 = 7128.
        std::size_t i = (static_cast<std::size_t>(p.y) * 108 + static_cast<std::size_t>(p.x)) * 4;
        return Pixel{picture->rgba[i], picture->rgba[i + 1], picture->rgba[i + 2], picture->rgba[i + 3]};
    };
    EXPECT_TRUE(Near(png({0, 800}), Pixel{0x20, 0x20, 0x40, 255}));  // the backdrop
    EXPECT_TRUE(Near(png({0, -100}), kWhite));                       // the card
    EXPECT_TRUE(Near(png({0, -200}), kRed));                         // the ribbon, inside the card
    EXPECT_TRUE(Near(png({450, -200}), Pixel{0x20, 0x20, 0x40, 255}));  // and clipped by it
    // The title's dark letters sit in the top band of the card (canvas y 100..300), and only there.
    auto darkPixels = [&](int y0, int y1) {
        // Columns 14..93 are the card's width, which keeps the dark backdrop out of the count. The
        // test is on the red channel, so the white card and the red ribbon, both at 255, do not
        // count as dark.
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 14; x < 94; ++x) dark += renderer_->PixelAt(x, y).r < 100;
        return dark;
    };
    // A low bar of 10 pixels leaves the exact letter shapes free. The second range, rows 86..115,
    // reaches into the ribbon, which starts at row 111.
    EXPECT_GT(darkPixels(66, 86), 10);
    EXPECT_EQ(darkPixels(86, 116), 0);
}

namespace {

// Damage tracking on the standard output: each change is drawn with DrawIfNeeded (only what
// changed), and the pixels must equal those of a whole redraw of the same scene.
class DamageTest : public UiRendererTest {
protected:
    // Pixel rect of a canvas rect (its centre and size).
    PixelRect Px(Vec2 centre, Vec2 size) const {
        // Point a is the top left and b the bottom right. Centre {200, 0} with size {200, 200} is
        // canvas x 100..300, y -100..100, so pixels 64..84 by 86..106. Rounding absorbs float
        // error in edges meant to be whole, where a cast could lose a pixel.
        Vec2 a = renderer_->CanvasToPixel({centre.x - size.x / 2, centre.y + size.y / 2});
        Vec2 b = renderer_->CanvasToPixel({centre.x + size.x / 2, centre.y - size.y / 2});
        return {static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)), static_cast<int>(std::lround(b.x)),
                static_cast<int>(std::lround(b.y))};
    }
    // The union of what the last frame redrew.
    PixelRect Damaged() const {
        // Grows into one bounding box, so a gap between two damaged rects counts as damaged here.
        PixelRect all;
        for (const PixelRect& r : ui_.lastDamage()) all = all.Union(r);
        return all;
    }
    // Draws the change in part and checks it against a whole redraw.
    void DrawPartAndCompare() {
        // A fatal assertion returns from this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
        EXPECT_FALSE(ui_.lastFrameWasWhole());
        // The partial frame has to be copied out before Draw paints over it. The whole redraw then
        // doubles as the starting point for the caller's next change.
        std::vector<std::uint8_t> part = renderer_->ReadPixels();
        ui_.Draw(*renderer_);
        std::vector<std::uint8_t> whole = renderer_->ReadPixels();
        ASSERT_EQ(part.size(), whole.size());
        std::size_t differ = 0;
        // Exact, with no tolerance: a leftover edge or a blend done twice shows up as differing
        // bytes.
        for (std::size_t i = 0; i < part.size(); ++i) differ += part[i] != whole[i];
        EXPECT_EQ(differ, 0u) << "bytes that differ from a whole redraw";
    }
    void Settle() {
        // Brings the output up to date, so that the next change is the one source of damage. The
        // second call drawing nothing shows that no change was left pending.
        ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
        ASSERT_FALSE(ui_.DrawIfNeeded(*renderer_));
    }
};

} // namespace

TEST_F(DamageTest, AMoveRedrawsItsOldAndNewPlaceOnly) {
    Image* dot = AddImage("Dot", canvas_, {-200, 0}, {200, 200}, Color(1, 0, 0));
    Image* far = AddImage("Far", canvas_, {0, 700}, {200, 200}, Color(0, 0, 1));
    Settle();
    dot->rectTransform()->SetAnchoredPosition({200, 0});
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    // The first frame drew in part; the comparison redrew all since.
    dot->rectTransform()->SetAnchoredPosition({-100, -100});
    ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
    // The old place is pixels 64..84 by 86..106 and the new one 34..54 by 96..116. Together they
    // make 34..84 by 86..116, clear of Far at rows 16..36.
    EXPECT_EQ(Damaged(), Px({200, 0}, {200, 200}).Union(Px({-100, -100}, {200, 200})));
    EXPECT_EQ(ui_.graphicsDrawn(), 1u);  // the far one is left as it is
    EXPECT_TRUE(Shows({-100, -100}, kRed));
    EXPECT_TRUE(Shows({200, 0}, kBlack));
    EXPECT_TRUE(Shows({0, 700}, kBlue));
    (void)far;

    // The same place again, or a frame with nothing new, draws nothing at all.
    dot->rectTransform()->SetAnchoredPosition({-100, -100});
    EXPECT_FALSE(ui_.DrawIfNeeded(*renderer_));
    // MarkDirty still redraws everything.
    Scene::MarkDirty();
    // The mark names no object and so gives no area to limit the frame to; both graphics are drawn
    // although neither changed.
    ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
    EXPECT_TRUE(ui_.lastFrameWasWhole());
    EXPECT_EQ(ui_.graphicsDrawn(), 2u);
}

TEST_F(DamageTest, HidingReorderingAndRecolouringRedrawWhatTheyTouch) {
    Image* back = AddImage("Back", canvas_, {0, 0}, {400, 400}, Color(1, 0, 0));
    Image* front = AddImage("Front", canvas_, {100, 0}, {200, 200}, Color(0, 1, 0));
    Image* other = AddImage("Other", canvas_, {0, -600}, {200, 200}, Color(0, 0, 1));
    Settle();

    front->transform()->SetAsFirstSibling();  // now under the red one
    ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
    // Read before the whole redraw below, which counts as a new last frame. Contains, not
    // equality, leaves room for redrawing more of the red image, whose rect is larger.
    EXPECT_TRUE(Damaged().Contains(Px({100, 0}, {200, 200})));
    EXPECT_FALSE(Damaged().Intersects(Px({0, -600}, {200, 200})));
    EXPECT_TRUE(Shows({100, 0}, kRed));
    ui_.Draw(*renderer_);

    // Front now lies under Back, so hiding Back must bring out green where they overlapped and
    // black elsewhere: (-150, 0) is outside Front's x 0..200.
    back->gameObject()->SetActive(false);
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    EXPECT_TRUE(Shows({100, 0}, kGreen));
    EXPECT_TRUE(Shows({-150, 0}, kBlack));

    other->SetColor(Color(1, 1, 1));
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    front->SetEnabled(false);
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    // The object is gone before the frame is drawn, so the area to clear has to be known from an
    // earlier frame. The pointer must not be used after this.
    GameObject::DestroyImmediate(other->gameObject());
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    EXPECT_TRUE(Shows({0, -600}, kBlack));
}

TEST_F(DamageTest, AChildFollowsItsMovedParentAndAMaskCutsItsDamage) {
    GameObject* holder = GameObject::Create("Holder", canvas_->transform());
    Image* child = AddImage("Child", holder, {0, 0}, {200, 200}, Color(1, 1, 0));
    Image* frame = AddImage("Frame", canvas_, {0, -500}, {300, 300}, Color(0, 0, 1));
    frame->gameObject()->AddComponent<RectMask2D>();
    // Centred on the mask's right edge at x 150: it spans x 50..250, of which 50..150 shows.
    Image* clipped = AddImage("Clipped", frame->gameObject(), {150, 0}, {200, 200}, Color(0, 1, 0));
    Settle();

    holder->transform()->SetAnchoredPosition({0, 300});  // the parent has no graphic of its own
    ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
    // The child moved without a call on it. The box is pixels 44..64 by 56..106: both places and
    // the gap between them.
    EXPECT_EQ(Damaged(), Px({0, 0}, {200, 200}).Union(Px({0, 300}, {200, 200})));
    EXPECT_TRUE(Shows({0, 300}, Pixel{255, 255, 0, 255}));
    ui_.Draw(*renderer_);

    // Half of it outside the mask: only what showed and shows is redrawn.
    clipped->rectTransform()->SetAnchoredPosition({150, 50});
    ASSERT_TRUE(ui_.DrawIfNeeded(*renderer_));
    PixelRect mask = Px({0, -500}, {300, 300});
    EXPECT_TRUE(mask.Contains(Damaged()));
    // The two places span x 50..250, y -600..-350. Cut at the mask's edge, x 150, that is pixels
    // 59..69 by 131..156.
    EXPECT_EQ(Damaged(), Px({150, -500}, {200, 200}).Union(Px({150, -450}, {200, 200})).Intersection(mask));
    ui_.Draw(*renderer_);

    // The mask moving moves what it cuts away too.
    frame->rectTransform()->SetAnchoredPosition({-100, -500});
    // Clipped keeps its place within the frame but moves on the canvas, so two images and the clip
    // edge change in one partial frame.
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    (void)child;
}

TEST_F(DamageTest, TurnedFadedAndTexturedGraphicsMatchAWholeRedraw) {
    // Texels where x + y divides by three have alpha 120, the others are opaque. Translucent
    // pixels expose a partial frame that paints over old output without first restoring what lay
    // beneath, since they would be blended twice.
    std::vector<std::uint8_t> rgba = Pixels(8, 8, [](int x, int y) {
        return Pixel{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 30), 200,
                     static_cast<std::uint8_t>((x + y) % 3 ? 255 : 120)};
    });
    Texture picture = renderer_->CreateTextureFromRgba(8, 8, rgba);
    ASSERT_TRUE(picture.Valid());
    // Opaque and as large as the canvas, so a damaged area has to be rebuilt from this image up,
    // not from the clear colour alone.
    Image* bg = AddImage("Backdrop", canvas_, {0, 0}, {1080, 1920}, Color(0.2f, 0.3f, 0.4f));
    Image* tile = AddImage("Tile", canvas_, {-100, 100}, {330, 330}, Color(1, 1, 1));
    tile->SetTexture(picture);
    // Drawn after Tile and overlapping it: Tile starts at x -265..65, this one spans x -65..265.
    // When Tile moves, this one must be blended again over the damaged part although it did not
    // change itself.
    Image* under = AddImage("Under", canvas_, {100, 100}, {330, 330}, Color(1, 1, 1, 0.7f));
    under->SetTexture(picture);
    auto* group = GameObject::Create("Group", canvas_->transform())->AddComponent<CanvasGroup>();
    // Its look changes through the group's alpha below, with no call on the image.
    Image* faded = AddImage("Faded", group->gameObject(), {0, -300}, {500, 250}, Color(1, 0.5f, 0));
    Settle();

    // At t of about 0.4 the tile is turned 36 degrees, scaled by 1.4 and centred at x -20, and the
    // group's alpha is 0.6. The damage has to cover both the old and the new turned outline.
    for (float t = 0.1f; t < 1; t += 0.3f) {
        SCOPED_TRACE(t);
        tile->transform()->SetLocalRotationZ(90 * t);
        tile->transform()->SetLocalScale({1 + t, 1 + t, 1});
        tile->rectTransform()->SetAnchoredPosition({-100 + 200 * t, 100});
        group->SetAlpha(1 - t);
        ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    }
    // From a turned outline back to an upright one with the scale kept, so the corners that stuck
    // out have to be cleared.
    tile->transform()->SetLocalRotationZ(0);
    ASSERT_NO_FATAL_FAILURE(DrawPartAndCompare());
    (void)bg;
    (void)faded;
}
