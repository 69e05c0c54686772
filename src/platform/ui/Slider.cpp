/*
 * Holds a number in a range and mirrors it into the anchors of a fill and a handle. Pointer input
 * becomes a fraction along the track, then a value through SetNormalizedValue, and ends in Set,
 * which clamps, updates the visuals and notifies. Reversed directions are handled only where
 * fractions meet the screen, so the value itself does not depend on direction.
 */
#include "platform/ui/Slider.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"

#include <algorithm>
#include <cmath>

namespace qg {
namespace {
float Get(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
} // namespace

int Slider::Axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }

bool Slider::Reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }

float Slider::Clamp(float v) const {
    // The limits may be given in either order, but std::clamp needs the lower one first.
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers_) v = std::round(v);
    return v;
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero. A descending one works, as the signs cancel: 7 in 10..0
    // gives 0.3.
    if (minValue_ == maxValue_) return 0;
    return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float v) { SetValue(Lerp(minValue_, maxValue_, std::clamp(v, 0.0f, 1.0f))); }

void Slider::Set(float v, bool sendCallback) {
    float next = Clamp(v);
    if (next == value_) {
        // The anchors are refreshed even for an equal value, because a changed limit moves its
        // place in the range.
        UpdateVisuals();
        return;
    }
    value_ = next;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(value_);
}

void Slider::SetMinValue(float v) {
    if (minValue_ == v) return;
    minValue_ = v;
    // Setting the value to itself clamps it again: 0.8 under a new maximum of 0.5 becomes 0.5 and
    // is reported.
    SetValue(value_);
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    if (maxValue_ == v) return;
    maxValue_ = v;
    SetValue(value_);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool whole) {
    if (wholeNumbers_ == whole) return;
    wholeNumbers_ = whole;
    SetValue(value_);
    UpdateVisuals();
}

void Slider::SetDirection(Direction direction) {
    if (direction_ == direction) return;
    direction_ = direction;
    UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* rect) {
    fillRect_.Reset(rect);
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* rect) {
    handleRect_.Reset(rect);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    int axis = Axis();
    float nv = normalizedValue();
    if (RectTransform* fill = fillRect_.Get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        // The fill grows from the end where the range starts. At 0.3 it covers 0..0.3, or 0.7..1
        // when reversed.
        if (Reversed()) Put(lo, axis, 1 - nv);
        else Put(hi, axis, nv);
        if (fill->anchorMin() != lo) fill->SetAnchorMin(lo);
        if (fill->anchorMax() != hi) fill->SetAnchorMax(hi);
    }
    if (RectTransform* handle = handleRect_.Get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        float at = Reversed() ? 1 - nv : nv;
        // Equal anchors along the axis pin the handle to one point; across it, the anchors stay at
        // 0 and 1.
        Put(lo, axis, at);
        Put(hi, axis, at);
        if (handle->anchorMin() != lo) handle->SetAnchorMin(lo);
        if (handle->anchorMax() != hi) handle->SetAnchorMax(hi);
    }
}

RectTransform* Slider::TrackRect() const {
    // Anchors are fractions of the parent's rect, so the pointer must be measured in that same
    // rect for the handle to end up under it.
    if (RectTransform* h = handleRect_.Get(); h && h->parent()) return static_cast<RectTransform*>(h->parent());
    if (RectTransform* f = fillRect_.Get(); f && f->parent()) return static_cast<RectTransform*>(f->parent());
    return rectTransform();
}

void Slider::UpdateDrag(Vec2 position) {
    RectTransform* track = TrackRect();
    Rect r = track->rect();
    int axis = Axis();
    float length = axis == 0 ? r.width : r.height;
    if (length <= 0) return;
    Vec2 local = track->InverseTransformPoint(position) - offset_;
    // On a track starting at -100 with a length of 200, a local position of 50 gives 0.75, or 0.25
    // when reversed.
    float t = std::clamp((Get(local, axis) - (axis == 0 ? r.xMin() : r.yMin())) / length, 0.0f, 1.0f);
    SetNormalizedValue(Reversed() ? 1 - t : t);
}

void Slider::OnPointerDown(Vec2 position) {
    Selectable::OnPointerDown(position);
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // Cleared first, so that a press on the track does not use the offset of an earlier grab.
    offset_ = {};
    RectTransform* handle = handleRect_.Get();
    if (handle && handle->gameObject()->activeInHierarchy() && handle->ContainsWorldPoint(position)) {
        // Grabbing the handle: keep where on it the pointer is, so the value does not jump.
        RectTransform* track = TrackRect();
        Vec2 centre = handle->TransformPoint(handle->rect().center());
        // Both points are taken into the track's space, where UpdateDrag subtracts the offset.
        // Returning here leaves the value alone until the pointer moves.
        offset_ = track->InverseTransformPoint(position) - track->InverseTransformPoint(centre);
        return;
    }
    UpdateDrag(position);
}

void Slider::OnDrag(Vec2 position) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(position);
}

void Slider::Reflect(FieldVisitor& v) {
    Selectable::Reflect(v);
    v.Field("minValue", minValue_);
    v.Field("maxValue", maxValue_);
    v.Field("wholeNumbers", wholeNumbers_);
    v.Field("value", value_);
    v.Enum("direction", direction_, {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    v.Component("fillRect", fillRect_);
    v.Component("handleRect", handleRect_);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Reflect writes the fields directly, past Set, so the value is brought into range here,
    // without a notification.
    value_ = Clamp(value_);
    UpdateVisuals();
}

} // namespace qg
