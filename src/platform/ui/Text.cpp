/*
 * Keeps a text's content and style in one layout and draws it at the size the object's transform
 * asks for. The setters call Changed only when a value really differs. Draw scales the font size,
 * then either leaves placement to the renderer's DrawText or, for a turned text, fetches the
 * rendered texture and places and rotates it itself. Measuring uses the unscaled layout and needs
 * a current renderer; without one the preferred sizes are 0.
 */
#include "platform/ui/Text.h"

#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace qg {
namespace {

bool IsCentre(TextAnchor a) {
    return a == TextAnchor::UpperCenter || a == TextAnchor::MiddleCenter || a == TextAnchor::LowerCenter;
}
bool IsRight(TextAnchor a) { return a == TextAnchor::UpperRight || a == TextAnchor::MiddleRight || a == TextAnchor::LowerRight; }
bool IsMiddle(TextAnchor a) { return a == TextAnchor::MiddleLeft || a == TextAnchor::MiddleCenter || a == TextAnchor::MiddleRight; }
bool IsLower(TextAnchor a) { return a == TextAnchor::LowerLeft || a == TextAnchor::LowerCenter || a == TextAnchor::LowerRight; }

} // namespace

void Text::SetText(std::string_view text) {
    if (text == layout_.text) return;
    layout_.text.assign(text);
    Changed();
}

void Text::SetFont(std::string_view font) {
    if (font == layout_.font) return;
    layout_.font.assign(font);
    Changed();
}

void Text::SetFontSize(float size) {
    // Written as a negation so that NaN is caught along with zero and negative sizes.
    if (!(size > 0)) size = 1;
    if (size == layout_.fontSize) return;
    layout_.fontSize = size;
    Changed();
}

void Text::SetFontStyle(FontStyle style) {
    if (style == layout_.style) return;
    layout_.style = style;
    Changed();
}

void Text::SetAlignment(TextAnchor alignment) {
    if (alignment == layout_.alignment) return;
    layout_.alignment = alignment;
    Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    bool wrap = mode == HorizontalWrapMode::Wrap;
    if (wrap == layout_.wrap) return;
    layout_.wrap = wrap;
    Changed();
}

void Text::SetLineSpacing(float spacing) {
    if (spacing == lineSpacing_) return;
    lineSpacing_ = spacing;
    Changed();
}

float Text::preferredWidth() const {
    Renderer* r = Renderer::Current();
    return r ? r->MeasureText(layout_, 0).x : 0;
}

// Measured at the rect's present width, so for wrapped text the width has to be settled before the
// height is asked for.
float Text::preferredHeight() const {
    Renderer* r = Renderer::Current();
    RectTransform* rt = rectTransform();
    if (!r) return 0;
    return r->MeasureText(layout_, rt ? rt->rect().width : 0).y;
}

void Text::Draw(UiDrawContext& context) {
    if (layout_.text.empty()) return;
    Color tint = TintIn(context);
    if (Color::ToByte(tint.a) == 0) return;
    Affine2D m = WorldMatrixIn(context);
    UiPlacement p = Place(m, RectIn(context));
    // The negated tests reject NaN sizes as well as empty ones.
    if (!(p.rect.width > 0) || !(p.rect.height > 0)) return;

    // The scale goes into the font size, so that enlarged text is rendered larger and not
    // stretched: with (c, d) = (0, 2), size 20 becomes 40. A placement that is not upright uses
    // the square root of the area factor, a mean of both directions: 2 by 3 gives about 2.45.
    float scale = p.upright ? std::hypot(m.c, m.d) : std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const TextLayout* layout = &layout_;
    if (std::fabs(scale - 1) > 1e-4f) {
        scaled_ = layout_;  // reuses the strings' storage
        scaled_.fontSize = layout_.fontSize * scale;
        layout = &scaled_;
    }
    Renderer& r = context.renderer;
    // A placement that is not upright also takes this path and is drawn without a rotation.
    if (p.axisAligned || !p.upright) {
        r.DrawText(*layout, p.rect, tint);
        return;
    }

    // Turned: the rendered text is placed in the unturned rect like DrawText does, then
    // turned with the object around its pivot.
    float s = r.CanvasScale();
    // The texture's size is divided by this scale below.
    if (!(s > 0)) return;
    int pixelSize = std::max(1, static_cast<int>(std::lround(layout->fontSize * s)));
    // A wrapping text keeps a width of at least 1 pixel, because 0 is what a text without wrapping
    // passes.
    int wrap = layout->wrap ? std::max(1, static_cast<int>(std::lround(p.rect.width * s))) : 0;
    Texture texture = r.Texts().Get(*layout, pixelSize, wrap);
    if (!texture.Valid()) return;
    // Back from pixels to canvas units: 300 pixels at a scale of 1.5 are 200 units.
    float tw = static_cast<float>(texture.Width()) / s, th = static_cast<float>(texture.Height()) / s;
    TextAnchor a = layout->alignment;
    // In a rect at x 10 with a width of 300, a text 200 wide starts at 60 when centred and at 110
    // when right-aligned. Upper alignment measures from yMax, as y points up.
    float x = p.rect.x + (IsCentre(a) ? (p.rect.width - tw) / 2 : IsRight(a) ? p.rect.width - tw : 0);
    float y = IsLower(a) ? p.rect.y : IsMiddle(a) ? p.rect.y + (p.rect.height - th) / 2 : p.rect.yMax() - th;
    Vec2 pivot{p.rect.x + p.pivot01.x * p.rect.width, p.rect.y + p.pivot01.y * p.rect.height};
    // The rotation centre is given as a fraction of the text's own box, but it is the rect's
    // pivot, so it can lie outside 0..1: a pivot at x 10 with the text starting at 60 and 200 wide
    // gives -0.25.
    r.DrawTexture(texture, {x, y, tw, th}, tint, p.rotation, {(pivot.x - x) / tw, (pivot.y - y) / th});
}

void Text::Reflect(FieldVisitor& v) {
    Graphic::Reflect(v);
    v.Field("text", layout_.text);
    v.Field("font", layout_.font);
    v.Field("fontSize", layout_.fontSize);
    // The visitor writes into the layout directly, so the lower limit of SetFontSize is repeated
    // here.
    if (!(layout_.fontSize > 0)) layout_.fontSize = 1;
    v.Enum("fontStyle", layout_.style,
           {{"Normal", static_cast<int>(FontStyle::Normal)},
            {"Bold", static_cast<int>(FontStyle::Bold)},
            {"Italic", static_cast<int>(FontStyle::Italic)},
            {"BoldAndItalic", static_cast<int>(FontStyle::BoldItalic)}});
    v.Enum("alignment", layout_.alignment,
           {{"UpperLeft", static_cast<int>(TextAnchor::UpperLeft)},
            {"UpperCenter", static_cast<int>(TextAnchor::UpperCenter)},
            {"UpperRight", static_cast<int>(TextAnchor::UpperRight)},
            {"MiddleLeft", static_cast<int>(TextAnchor::MiddleLeft)},
            {"MiddleCenter", static_cast<int>(TextAnchor::MiddleCenter)},
            {"MiddleRight", static_cast<int>(TextAnchor::MiddleRight)},
            {"LowerLeft", static_cast<int>(TextAnchor::LowerLeft)},
            {"LowerCenter", static_cast<int>(TextAnchor::LowerCenter)},
            {"LowerRight", static_cast<int>(TextAnchor::LowerRight)}});
    // The layout stores only a wrap flag, so the mode is built for the visitor and turned back
    // afterwards; a number other than that of Overflow counts as wrapping.
    HorizontalWrapMode overflow = horizontalOverflow();
    v.Enum("horizontalOverflow", overflow, {{"Wrap", 0}, {"Overflow", 1}});
    layout_.wrap = overflow != HorizontalWrapMode::Overflow;
    v.Field("lineSpacing", lineSpacing_);
    // Numbers out of range read from a template fall back to the defaults.
    if (static_cast<int>(layout_.style) < 0 || static_cast<int>(layout_.style) > 3) layout_.style = FontStyle::Normal;
    if (static_cast<int>(layout_.alignment) < 0 || static_cast<int>(layout_.alignment) > 8)
        layout_.alignment = TextAnchor::UpperLeft;
}

} // namespace qg
