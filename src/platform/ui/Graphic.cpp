/*
 * Holds the shared part of all UI graphics, plus the canvas ordering and the canvas group's
 * setters. Changes to a graphic go through Changed, which raises its draw version and marks the
 * scene changed. For drawing, a graphic takes its matrix and rect from the context or its own
 * transform, and DrawQuad uses Place to choose between an axis-aligned rectangle, a turned texture
 * and raw triangles.
 */
#include "platform/ui/Graphic.h"

#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qg {

void Graphic::SetColor(Color c) {
    // Setting the same colour again costs no redraw.
    if (c == color_) return;
    color_ = c;
    Changed();
}

void Graphic::SetAlpha(float a) {
    Color c = color_;
    c.a = a;
    SetColor(c);
}

// A graphic without a RectTransform cannot be hit.
bool Graphic::IsRaycastLocationValid(Vec2 worldPoint) const {
    RectTransform* rt = rectTransform();
    return rt && rt->ContainsWorldPoint(worldPoint);
}

void Graphic::SetVerticesDirty() { Changed(); }

void Graphic::Changed() {
    ++drawVersion_;
    Scene::MarkChanged();
}

void Graphic::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("color", color_);
    v.Field("raycastTarget", raycastTarget);
}

// Showing or hiding alters the picture although no drawn property changed.
void Graphic::OnEnable() { Changed(); }
void Graphic::OnDisable() { Changed(); }

Affine2D Graphic::WorldMatrixIn(const UiDrawContext& context) const {
    if (context.placed) return context.world;
    RectTransform* rt = rectTransform();
    return rt ? rt->WorldMatrix() : Affine2D{};
}

Rect Graphic::RectIn(const UiDrawContext& context) const {
    if (context.placed) return context.rect;
    RectTransform* rt = rectTransform();
    return rt ? rt->rect() : Rect{};
}

Color Graphic::TintIn(const UiDrawContext& context) const {
    // Group alpha scales only the alpha channel: 0.5 under a group of 0.5 draws at 0.25.
    return {color_.r, color_.g, color_.b, color_.a * context.groupAlpha};
}

// Splits a matrix into scale, turn and position. The column lengths are the scales; a negative
// determinant means mirrored, and columns that are not perpendicular, within a tolerance relative
// to the scales, mean sheared. A zero scale makes the determinant 0 and so is not upright either.
UiPlacement Graphic::Place(const Affine2D& m, Rect local) {
    UiPlacement p;
    float sx = std::hypot(m.a, m.b);
    float sy = std::hypot(m.c, m.d);
    float det = m.a * m.d - m.b * m.c;
    p.upright = det > 0 && std::fabs(m.a * m.c + m.b * m.d) <= 1e-4f * sx * sy;
    // The own-space origin is the pivot, so x = -50 with width 100 gives 0.5. An empty side falls
    // back to the middle to avoid dividing by zero.
    p.pivot01 = {local.width != 0 ? -local.x / local.width : 0.5f, local.height != 0 ? -local.y / local.height : 0.5f};
    if (!p.upright) {
        // Mirrored or sheared: only the bounds of the corners make sense as one rectangle.
        p.axisAligned = false;
        p.rect = m.ApplyBounds(local);
        return p;
    }
    // Requiring a positive m.a keeps a half turn, where m.b is also near 0, from passing as
    // unturned.
    p.axisAligned = m.a > 0 && std::fabs(m.b) <= 1e-5f * sx;
    if (!p.axisAligned)
        p.rotation = static_cast<float>(std::atan2(static_cast<double>(m.b), static_cast<double>(m.a)) * 180.0 / std::numbers::pi);
    // The rect before turning: with scale 2, tx 10, x -50 and width 100 it starts at -90 and is
    // 200 wide.
    p.rect = {m.tx + local.x * sx, m.ty + local.y * sy, local.width * sx, local.height * sy};
    return p;
}

void Graphic::DrawQuad(UiDrawContext& context, const Texture& texture, Rect local, Color tint,
                       std::optional<Rect> uv) const {
    // Written as negations so that a NaN size is rejected too. An alpha that rounds to byte 0
    // would draw nothing visible.
    if (!(local.width > 0) || !(local.height > 0) || Color::ToByte(tint.a) == 0) return;
    Affine2D m = WorldMatrixIn(context);
    UiPlacement p = Place(m, local);
    bool textured = texture.Valid();
    Renderer& r = context.renderer;
    if (p.axisAligned) {
        if (textured) r.DrawTexture(texture, p.rect, tint, 0, p.pivot01, uv);
        else r.FillRect(p.rect, tint);
        return;
    }
    if (p.upright && textured) {
        r.DrawTexture(texture, p.rect, tint, p.rotation, p.pivot01, uv);
        return;
    }
    // A turned plain fill, or a mirrored or sheared object: two triangles over its corners.
    Rect u = uv.value_or(Rect{0, 0, 1, 1});
    const Vertex corners[4] = {
        {m.Apply({local.xMin(), local.yMin()}), tint, {u.xMin(), u.yMin()}},
        {m.Apply({local.xMin(), local.yMax()}), tint, {u.xMin(), u.yMax()}},
        {m.Apply({local.xMax(), local.yMax()}), tint, {u.xMax(), u.yMax()}},
        {m.Apply({local.xMax(), local.yMin()}), tint, {u.xMax(), u.yMin()}},
    };
    // The corners run around the outline, so both triangles share the diagonal from corner 0 to
    // corner 2.
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    r.DrawGeometry(textured ? texture : Texture{}, corners, kQuad);
}

// Only root objects are looked at, so a canvas further down does not add an entry.
std::vector<GameObject*> Canvas::RootsInDrawOrder() {
    std::vector<std::pair<Canvas*, GameObject*>> found;
    for (auto& root : Scene::Current().roots()) {
        if (!root->Alive() || !root->activeSelf()) continue;
        if (auto* c = root->GetComponent<Canvas>(); c && c->enabled()) found.emplace_back(c, root.get());
    }
    // The sort must be stable to keep scene order among equals: roots with orders 1, 0, 1 come out
    // as the second, the first, the third.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first->sortingOrder < b.first->sortingOrder; });
    std::vector<GameObject*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
}

void CanvasGroup::SetAlpha(float a) {
    // An unchanged alpha asks for no new frame. No graphic's draw version moves here, since the
    // group alpha reaches graphics through the draw context.
    if (a == alpha_) return;
    alpha_ = a;
    Scene::MarkChanged();
}

void CanvasGroup::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    float a = alpha_;
    v.Field("alpha", a);
    alpha_ = a;
    v.Field("interactable", interactable);
    v.Field("blocksRaycasts", blocksRaycasts);
    v.Field("ignoreParentGroups", ignoreParentGroups);
}

} // namespace qg
