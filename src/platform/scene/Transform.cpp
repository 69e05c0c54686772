/*
 * Computes where objects lie in a tree of 2D rects. Sizes, positions and matrices are not stored
 * but worked out on request by walking up the parents, so a change to a parent shows in its
 * descendants without any notice to them. A rect's size comes from its parent's size, its anchors
 * and sizeDelta_, its local position from the anchor point plus anchoredPosition_, and its world
 * matrix from the product of the local ones. Setters write these few fields and end in Changed,
 * which tells the scene to draw again.
 */
#include "platform/scene/Transform.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qg {

// The right-hand matrix acts first. Scaling by 2 and moving by 10, times a move by 3, gives tx = 2
// * 3 + 10 = 16.
Affine2D Affine2D::operator*(const Affine2D& o) const {
    Affine2D r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

Affine2D Affine2D::Inverse() const {
    float det = a * d - b * c;
    // A matrix squashed flat has no inverse; the zero matrix returned sends every point to the
    // origin. A caller to whom that matters must test the determinant itself, as
    // ContainsWorldPoint does.
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    Affine2D r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // Uses the inverted a to d just computed. For scale 2 and tx 10 it gives -(0.5 * 10) = -5,
    // which takes 16 back to 3.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

// All four corners are needed because rotation can make any of them the outermost: a 2 by 2 square
// turned by 45 degrees gets bounds about 2.83 wide.
Rect Affine2D::ApplyBounds(Rect r) const {
    Vec2 c[4] = {Apply({r.xMin(), r.yMin()}), Apply({r.xMin(), r.yMax()}), Apply({r.xMax(), r.yMax()}),
                 Apply({r.xMax(), r.yMin()})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& v : c) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Scales first, then rotates, then moves. Without rotation the scale goes in directly, free of
// rounding from sine and cosine. At 90 degrees the x axis turns onto positive y.
Affine2D Affine2D::Trs(Vec2 t, float rotationDegrees, Vec2 s) {
    Affine2D m;
    if (rotationDegrees == 0) {
        m.a = s.x;
        m.d = s.y;
    } else {
        double rad = rotationDegrees * std::numbers::pi / 180.0;
        float cs = static_cast<float>(std::cos(rad));
        float sn = static_cast<float>(std::sin(rad));
        m.a = cs * s.x;
        m.b = sn * s.x;
        m.c = -sn * s.y;
        m.d = cs * s.y;
    }
    m.tx = t.x;
    m.ty = t.y;
    return m;
}

Transform* Transform::parent() const {
    GameObject* p = gameObject_ ? gameObject_->parent() : nullptr;
    return p ? p->transform() : nullptr;
}

int Transform::childCount() const { return static_cast<int>(gameObject_->children().size()); }

Transform* Transform::GetChild(int index) const {
    auto& kids = gameObject_->children();
    if (index < 0 || index >= static_cast<int>(kids.size())) return nullptr;
    return kids[static_cast<std::size_t>(index)]->transform();
}

Transform* Transform::Find(std::string_view path) const {
    GameObject* found = gameObject_->Find(path);
    return found ? found->transform() : nullptr;
}

int Transform::GetSiblingIndex() const {
    GameObject* p = gameObject_->parent();
    if (!p) return 0;
    auto& kids = p->children();
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i].get() == gameObject_) return static_cast<int>(i);
    return 0;
}

// Does nothing for an object without a parent. An index of -1 stands for the last place.
void Transform::SetSiblingIndex(int index) {
    GameObject* p = gameObject_->parent();
    if (!p) return;
    gameObject_->SetParentInternal(p, index);
    Changed();
}

void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }
void Transform::SetAsLastSibling() { SetSiblingIndex(-1); }

void Transform::SetParent(Transform* newParent, bool keepWorldPosition) {
    GameObject* target = newParent ? newParent->gameObject() : nullptr;
    if (target == gameObject_->parent()) return;
    // Refuse to make an object its own ancestor.
    for (GameObject* o = target; o; o = o->parent())
        if (o == gameObject_) return;
    // Read before the object moves, since all three walk up the old parents.
    Vec3 worldPos = position();
    float worldRot = rotationZ();
    Vec3 worldScale = lossyScale();
    gameObject_->SetParentInternal(target, -1);
    if (keepWorldPosition) {
        Vec3 parentScale = newParent ? newParent->lossyScale() : Vec3{1, 1, 1};
        // Dividing by a parent scale of 0 has no answer, so the world scale is kept as the local
        // one. Otherwise world scale 2 under a parent of scale 4 becomes 0.5.
        auto safeDiv = [](float v, float by) { return by == 0 ? v : v / by; };
        scale_ = {safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                  safeDiv(worldScale.z, parentScale.z)};
        rotationZ_ = worldRot - (newParent ? newParent->rotationZ() : 0);
        // Needs the new parent in place, because it converts the point into that parent's space.
        SetPosition(worldPos);
    }
    Changed();
}

// The point anchoredPosition_ is measured from, in the parent's space with the parent's pivot at
// 0. For a parent 200 wide with pivot 0.5, both x anchors at 1 give -100 + 200 = 100. The cast
// requires the parent to be a RectTransform.
Vec2 Transform::AnchorReference() const {
    Transform* p = parent();
    if (!p) return {};
    Vec2 ps = static_cast<RectTransform*>(p)->size();
    Vec2 pp = p->pivot_;
    float rx = -pp.x * ps.x + ps.x * Lerp(anchorMin_.x, anchorMax_.x, pivot_.x);
    float ry = -pp.y * ps.y + ps.y * Lerp(anchorMin_.y, anchorMax_.y, pivot_.y);
    return {rx, ry};
}

Vec3 Transform::localPosition() const {
    Vec2 p = AnchorReference() + anchoredPosition_;
    return {p.x, p.y, z_};
}

void Transform::SetLocalPosition(Vec3 p) {
    anchoredPosition_ = Vec2{p.x, p.y} - AnchorReference();
    z_ = p.z;
    Changed();
}

Affine2D Transform::LocalMatrix() const {
    Vec3 p = localPosition();
    return Affine2D::Trs({p.x, p.y}, rotationZ_, {scale_.x, scale_.y});
}

Affine2D Transform::WorldMatrix() const {
    Transform* p = parent();
    return p ? p->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

// The matrix carries x and y only; z is a plain sum up the tree, unaffected by scale, and
// SetPosition subtracts the parent's sum to match.
Vec3 Transform::position() const {
    Vec2 w = WorldMatrix().Apply({0, 0});
    float z = z_;
    for (Transform* p = parent(); p; p = p->parent()) z += p->z_;
    return {w.x, w.y, z};
}

void Transform::SetPosition(Vec3 world) {
    Transform* p = parent();
    if (!p) {
        SetLocalPosition(world);
        return;
    }
    Vec2 local = p->InverseTransformPoint({world.x, world.y});
    float parentZ = p->position().z;
    SetLocalPosition({local.x, local.y, world.z - parentZ});
}

Vec3 Transform::lossyScale() const {
    Vec3 s = scale_;
    for (Transform* p = parent(); p; p = p->parent()) s = {s.x * p->scale_.x, s.y * p->scale_.y, s.z * p->scale_.z};
    return s;
}

// A plain sum that is not wrapped: 200 under 200 gives 400.
float Transform::rotationZ() const {
    float r = rotationZ_;
    for (Transform* p = parent(); p; p = p->parent()) r += p->rotationZ_;
    return r;
}

void Transform::SetRotationZ(float degrees) {
    Transform* p = parent();
    rotationZ_ = degrees - (p ? p->rotationZ() : 0);
    Changed();
}

void Transform::Changed() { Scene::MarkChanged(); }

// The counter is shared by all transforms, so a larger stamp means a later reordering. It is not
// synchronised.
void Transform::Reordered() {
    static std::uint64_t next = 0;
    orderStamp_ = ++next;
    Changed();
}

// A parent 200 wide, anchors 0 to 1 and a delta of -30 give 170. Without a parent the size is
// sizeDelta_ itself.
Vec2 RectTransform::size() const {
    Transform* p = parent();
    Vec2 ps = p ? static_cast<RectTransform*>(p)->size() : Vec2{};
    return {ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x, ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

Rect RectTransform::rect() const {
    Vec2 s = size();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec2 RectTransform::offsetMin() const {
    return {anchoredPosition_.x - sizeDelta_.x * pivot_.x, anchoredPosition_.y - sizeDelta_.y * pivot_.y};
}

Vec2 RectTransform::offsetMax() const {
    return {anchoredPosition_.x + sizeDelta_.x * (1 - pivot_.x), anchoredPosition_.y + sizeDelta_.y * (1 - pivot_.y)};
}

// Moves the minimum edges while the maximum ones stay. With delta 100, position 0 and pivot 0.5,
// changing the offset from -50 to -30 gives delta 80 and position 10, and offsetMax is still 50.
void RectTransform::SetOffsetMin(Vec2 v) {
    Vec2 offset = v - offsetMin();
    sizeDelta_ -= offset;
    anchoredPosition_ += Vec2{offset.x * (1 - pivot_.x), offset.y * (1 - pivot_.y)};
    Changed();
}

void RectTransform::SetOffsetMax(Vec2 v) {
    Vec2 offset = v - offsetMax();
    sizeDelta_ += offset;
    anchoredPosition_ += Vec2{offset.x * pivot_.x, offset.y * pivot_.y};
    Changed();
}

void RectTransform::Stretch() {
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    sizeDelta_ = {0, 0};
    anchoredPosition_ = {0, 0};
    Changed();
}

// Solves size() for the delta: 170 wanted in a parent of 200 with anchors 0 to 1 stores -30. If
// the anchors are apart, the size still follows later changes of the parent.
void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float value) {
    Transform* p = parent();
    Vec2 ps = p ? static_cast<RectTransform*>(p)->size() : Vec2{};
    if (horizontal) sizeDelta_.x = value - ps.x * (anchorMax_.x - anchorMin_.x);
    else sizeDelta_.y = value - ps.y * (anchorMax_.y - anchorMin_.y);
    Changed();
}

std::array<Vec2, 4> RectTransform::GetWorldCorners() const {
    Rect r = rect();
    Affine2D m = WorldMatrix();
    return {m.Apply({r.xMin(), r.yMin()}), m.Apply({r.xMin(), r.yMax()}), m.Apply({r.xMax(), r.yMax()}),
            m.Apply({r.xMax(), r.yMin()})};
}

Rect RectTransform::WorldRect() const { return WorldMatrix().ApplyBounds(rect()); }

bool RectTransform::ContainsWorldPoint(Vec2 world) const {
    const Affine2D m = WorldMatrix();
    // A rect squashed to nothing (scaled to 0 on an axis) covers no point at all.
    if (m.a * m.d - m.b * m.c == 0) return false;
    // Tested in the rect's own space, so a rotated rect is matched exactly, not by its larger
    // world bounds.
    Vec2 local = m.Inverse().Apply(world);
    return rect().Contains(local);
}

// Goes from this rect's space to the world and then into the given space, the right-hand matrix
// acting first.
Rect RectTransform::BoundsIn(const Transform& space) const {
    return (space.WorldMatrix().Inverse() * WorldMatrix()).ApplyBounds(rect());
}

} // namespace qg
