#pragma once
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <array>
#include <cstdint>

namespace qg {

// A 2D affine map: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine2D operator*(const Affine2D& o) const;  // this after o
    Affine2D Inverse() const;
    // The axis-aligned bounds of a rectangle after this map.
    Rect ApplyBounds(Rect r) const;
    static Affine2D Trs(Vec2 translation, float rotationDegrees, Vec2 scale);
};

// Position, rotation and scale of an object relative to its parent, plus the rectangle of UI
// objects. Every game object carries a RectTransform; without a parent rect (no parent, or a
// zero-sized one) anchors have no effect and the anchored position is the local position.
class Transform : public Component {
public:
    const char* TypeName() const override { return "Transform"; }

    Transform* parent() const;
    void SetParent(Transform* parent, bool keepWorldPosition = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling();
    void SetAsLastSibling();

    Vec3 localPosition() const;
    void SetLocalPosition(Vec3 p);
    Vec3 position() const;  // world position (canvas units for UI)
    void SetPosition(Vec3 p);
    Vec3 localScale() const { return scale_; }
    void SetLocalScale(Vec3 s) { scale_ = s; Changed(); }
    Vec3 lossyScale() const;
    float localRotationZ() const { return rotationZ_; }  // degrees, counter-clockwise
    void SetLocalRotationZ(float degrees) { rotationZ_ = degrees; Changed(); }
    float rotationZ() const;  // world
    void SetRotationZ(float degrees);

    Affine2D LocalMatrix() const;
    Affine2D WorldMatrix() const;
    Vec2 TransformPoint(Vec2 local) const { return WorldMatrix().Apply(local); }
    Vec2 InverseTransformPoint(Vec2 world) const { return WorldMatrix().Inverse().Apply(world); }

protected:
    friend class GameObject;
    void Changed();
    // A new stamp (later than every earlier one) whenever the object moves in the drawing order.
    void Reordered();
    Vec2 AnchorReference() const;  // where the anchored position is measured from, in parent space

    Vec2 anchoredPosition_{};
    float z_ = 0;
    Vec3 scale_{1, 1, 1};
    float rotationZ_ = 0;
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100, 100};
    std::uint64_t orderStamp_ = 0;

public:
    // When the object last moved in the drawing order (0: never): a new parent or sibling index.
    std::uint64_t orderStamp() const { return orderStamp_; }
};

class RectTransform : public Transform {
public:
    const char* TypeName() const override { return "RectTransform"; }

    Vec2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vec2 p) { anchoredPosition_ = p; Changed(); }
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    void SetAnchorMin(Vec2 v) { anchorMin_ = v; Changed(); }
    void SetAnchorMax(Vec2 v) { anchorMax_ = v; Changed(); }
    Vec2 pivot() const { return pivot_; }
    void SetPivot(Vec2 v) { pivot_ = v; Changed(); }
    Vec2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 v) { sizeDelta_ = v; Changed(); }
    // Offsets of the lower-left and upper-right corners from their anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    // Stretch to the parent's rect (anchors 0..1, no offsets).
    void Stretch();
    void SetSizeWithCurrentAnchors(bool horizontal, float size);

    Vec2 size() const;  // width and height
    // The rectangle in this object's own space (pivot at the origin).
    Rect rect() const;
    // Corners in world space: lower-left, upper-left, upper-right, lower-right.
    std::array<Vec2, 4> GetWorldCorners() const;
    // The axis-aligned bounds of the world corners.
    Rect WorldRect() const;
    bool ContainsWorldPoint(Vec2 world) const;
    // This rect's bounds in the space of another rect.
    Rect BoundsIn(const Transform& space) const;
};

} // namespace qg
