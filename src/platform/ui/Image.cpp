/*
 * Shows a sprite or a directly set texture as a tinted quad, as a part of one, or as a radial fan.
 * The setters compare, store and call Changed; a sprite's texture is fetched later by Resolve,
 * which Draw, texture and SetNativeSize go through. A sprite name and a direct texture exclude
 * each other, and direct_ says which of them texture_ belongs to. resolvedFor_ remembers the
 * renderer the name was last looked up for, so a new renderer causes a new lookup.
 */
#include "platform/ui/Image.h"

#include "platform/media/Resources.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qg {

void Image::SetSprite(std::string_view name) {
    // The direct_ test matters for the empty name: SetTexture clears sprite_, so SetSprite("")
    // would otherwise find equal names, return here and leave the direct texture on screen.
    if (name == sprite_ && !direct_) return;
    sprite_ = std::string(name);
    texture_ = {};
    direct_ = false;
    // Without this reset Resolve would take the emptied texture_ for the new name's result and not
    // load the sprite.
    resolvedFor_ = 0;
    Changed();
    if (isActiveAndEnabled()) Preload();
}

void Image::OnEnable() {
    Graphic::OnEnable();
    Preload();
}

void Image::Preload() {
    if (direct_ || sprite_.empty()) return;
    Renderer* current = Renderer::Current();
    if (current && resolvedFor_ != current->Id()) Resources::PreloadSprite(sprite_);
}

void Image::SetTexture(Texture texture) {
    sprite_.clear();
    // Setting an invalid texture turns the image into a plain coloured rectangle, because direct_
    // is false and the name is empty. Validity has to be read before the texture is moved from.
    direct_ = texture.Valid();
    texture_ = std::move(texture);
    resolvedFor_ = 0;
    Changed();
}

const Texture& Image::Resolve() {
    if (direct_ || sprite_.empty()) return texture_;
    Renderer* current = Renderer::Current();
    // The id is stored even when the load yields an invalid texture, so a missing sprite is looked
    // up once per renderer and not on every draw. With no current renderer the last texture is
    // returned as it is.
    if (current && resolvedFor_ != current->Id()) {
        texture_ = Resources::LoadSprite(sprite_);
        resolvedFor_ = current->Id();
    }
    return texture_;
}

const Texture& Image::texture() { return Resolve(); }

void Image::SetType(Type type) {
    if (type == type_) return;
    type_ = type;
    Changed();
}

void Image::SetFillMethod(FillMethod method) {
    if (method == fillMethod_) return;
    fillMethod_ = method;
    Changed();
}

void Image::SetFillOrigin(int origin) {
    if (origin == fillOrigin_) return;
    fillOrigin_ = origin;
    Changed();
}

void Image::SetFillClockwise(bool clockwise) {
    if (clockwise == fillClockwise_) return;
    fillClockwise_ = clockwise;
    Changed();
}

void Image::SetFillAmount(float amount) {
    // NaN has to be caught first: clamp would let it through, and as NaN equals nothing, every
    // later call would count as a change.
    amount = std::isnan(amount) ? 0 : std::clamp(amount, 0.0f, 1.0f);
    if (amount == fillAmount_) return;
    fillAmount_ = amount;
    Changed();
}

void Image::SetPreserveAspect(bool preserve) {
    if (preserve == preserveAspect_) return;
    preserveAspect_ = preserve;
    Changed();
}

void Image::SetNativeSize() {
    // This may load the sprite on the spot, since its pixel size is not known before that.
    const Texture& t = Resolve();
    RectTransform* rt = rectTransform();
    if (!t.Valid() || !rt) return;
    rt->SetSizeWithCurrentAnchors(true, static_cast<float>(t.Width()));
    rt->SetSizeWithCurrentAnchors(false, static_cast<float>(t.Height()));
}

// Shrinks one side and centres the result. A square texture in a 200 x 100 rect has aspect 1
// against 2, so the width becomes 100 and x moves by 50; in a 100 x 200 rect the height becomes
// 100 and y moves by 50. Empty sizes return the rect unchanged, which also avoids dividing by
// zero.
Rect Image::AspectRect(Rect rect, const Texture& texture) const {
    if (texture.Width() <= 0 || texture.Height() <= 0 || rect.width <= 0 || rect.height <= 0) return rect;
    float aspect = static_cast<float>(texture.Width()) / static_cast<float>(texture.Height());
    if (rect.width / rect.height > aspect) {
        float w = rect.height * aspect;
        return {rect.x + (rect.width - w) / 2, rect.y, w, rect.height};
    }
    float h = rect.width / aspect;
    return {rect.x, rect.y + (rect.height - h) / 2, rect.width, h};
}

void Image::Draw(UiDrawContext& context) {
    Color tint = TintIn(context);
    // Tested before Resolve, so an image that is fully transparent does not load its sprite here.
    if (Color::ToByte(tint.a) == 0) return;
    bool wantsTexture = direct_ || !sprite_.empty();
    const Texture& tex = Resolve();
    if (wantsTexture && !tex.Valid()) return;
    Rect rect = RectIn(context);
    if (preserveAspect_ && tex.Valid()) rect = AspectRect(rect, tex);

    // A full amount takes the plain quad whatever the method, so the cases below see only amounts
    // between 0 and 1, both excluded.
    if (type_ == Type::Simple || fillAmount_ >= 1) {
        DrawQuad(context, tex, rect, tint);
        return;
    }
    float f = fillAmount_;
    if (f <= 0) return;
    switch (fillMethod_) {
    case FillMethod::Horizontal: {
        float w = rect.width * f;
        bool fromRight = fillOrigin_ == 1;
        Rect part{fromRight ? rect.xMax() - w : rect.x, rect.y, w, rect.height};
        // The texture is cut by the same fraction as the rect, so the picture is cropped and not
        // squeezed. With a width of 200, an amount of 0.25 and the right edge as origin, the part
        // is the last 50 units and shows the texture from 0.75 to 1.
        DrawQuad(context, tex, part, tint, Rect{fromRight ? 1 - f : 0, 0, f, 1});
        break;
    }
    case FillMethod::Vertical: {
        float h = rect.height * f;
        bool fromTop = fillOrigin_ == 1;
        Rect part{rect.x, fromTop ? rect.yMax() - h : rect.y, rect.width, h};
        DrawQuad(context, tex, part, tint, Rect{0, fromTop ? 1 - f : 0, 1, f});
        break;
    }
    case FillMethod::Radial360: DrawRadial(context, tex, rect, tint); break;
    }
}

// A fan around the centre of the rect, swept in the square -1..1 that the rect is stretched
// from, so that a quarter of the amount always reaches the next corner's diagonal.
void Image::DrawRadial(UiDrawContext& context, const Texture& texture, Rect rect, Color tint) {
    // Written as a negated comparison so that NaN sizes return here too.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    static constexpr double kStart[4] = {-90, 0, 90, 180};  // bottom, right, top, left
    double start = kStart[std::clamp(fillOrigin_, 0, 3)];
    double sweep = 360.0 * fillAmount_;
    double end = fillClockwise_ ? start - sweep : start + sweep;

    Affine2D m = WorldMatrixIn(context);
    Vec2 centre = rect.center();
    vertices_.clear();
    indices_.clear();
    // Maps a point of the -1..1 square to the rect and to 0..1 in the texture: (0, 0) is the
    // centre of both, (1, 1) their upper right corner.
    auto add = [&](double u, double v) {
        Vec2 local{centre.x + static_cast<float>(u) * rect.width / 2, centre.y + static_cast<float>(v) * rect.height / 2};
        vertices_.push_back({m.Apply(local), tint, {static_cast<float>((u + 1) / 2), static_cast<float>((v + 1) / 2)}});
    };
    auto onEdge = [&](double degrees) {
        double rad = degrees * std::numbers::pi / 180.0;
        double cs = std::cos(rad), sn = std::sin(rad);
        // Dividing by the larger component pushes a point of the unit circle out to the square's
        // edge: at 45 degrees both are about 0.707, which gives the corner (1, 1).
        double k = std::max(std::fabs(cs), std::fabs(sn));
        add(cs / k, sn / k);
    };
    add(0, 0);
    onEdge(start);
    // The corners (at 45 + 90k degrees) passed on the way.
    if (fillClockwise_) {
        // Begins at the first corner strictly past the start. From -90 clockwise, ceil(-1.5) - 1
        // is -2, which gives -135; half an amount ends at -270, so -135 and -225 are added.
        // Without them the outline would cut straight across the corners.
        for (double c = 45 + 90 * (std::ceil((start - 45) / 90) - 1); c > end; c -= 90) onEdge(c);
    } else {
        for (double c = 45 + 90 * (std::floor((start - 45) / 90) + 1); c < end; c += 90) onEdge(c);
    }
    onEdge(end);
    // Each triangle joins the centre, vertex 0, to two neighbouring outline points; the half sweep
    // above has 5 vertices and so 3 triangles.
    for (int i = 1; i + 1 < static_cast<int>(vertices_.size()); ++i) indices_.insert(indices_.end(), {0, i, i + 1});
    context.renderer.DrawGeometry(texture.Valid() ? texture : Texture{}, vertices_, indices_);
}

void Image::Reflect(FieldVisitor& v) {
    Graphic::Reflect(v);
    // Goes through a copy so that a changed name passes through SetSprite, which drops the old
    // texture.
    std::string sprite = sprite_;
    v.Field("sprite", sprite);
    if (sprite != sprite_) SetSprite(sprite);
    // Sprites carry no borders here: sliced and tiled images are drawn stretched.
    v.Enum("imageType", type_, {{"Simple", 0}, {"Filled", 1}, {"Sliced", 0}, {"Tiled", 0}});
    v.Enum("fillMethod", fillMethod_, {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2}});
    // Numbers outside the enums fall back to a known value, since the switch in Draw has no
    // default case and would draw nothing.
    if (type_ != Type::Simple && type_ != Type::Filled) type_ = Type::Simple;
    if (static_cast<int>(fillMethod_) < 0 || static_cast<int>(fillMethod_) > 2) fillMethod_ = FillMethod::Radial360;
    v.Field("fillOrigin", fillOrigin_);
    v.Field("fillClockwise", fillClockwise_);
    float amount = fillAmount_;
    v.Field("fillAmount", amount);
    fillAmount_ = std::isnan(amount) ? 0 : std::clamp(amount, 0.0f, 1.0f);
    v.Field("preserveAspect", preserveAspect_);
}

} // namespace qg
