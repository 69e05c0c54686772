/*
 * Moves a content rect under a viewport, one axis at a time, in response to drags, wheel steps, a
 * glide and direct calls. User input and the glide share one path: they propose a new anchored
 * position, CalculateOffset says how far it must be pulled back, SetContentAnchoredPosition writes
 * it on the permitted axes, and NotifyIfChanged reports the result. Limits are worked out in
 * viewport space but positions are stored in the space of the content's parent, so deltas are
 * converted on the way in and out. Update must run each frame for gliding and for noticing outside
 * changes.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/core/Time.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"

#include <cmath>

namespace qg {
namespace {

float Get(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
float Min(const Rect& r, int axis) { return axis == 0 ? r.xMin() : r.yMin(); }
float Max(const Rect& r, int axis) { return axis == 0 ? r.xMax() : r.yMax(); }
float Size(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

// The map from the content's parent space (where anchoredPosition lives) to viewport space.
Affine2D ParentToView(const RectTransform& content, const RectTransform& view) {
    Transform* parent = content.parent();
    Affine2D parentWorld = parent ? parent->WorldMatrix() : Affine2D{};
    // The rightmost map applies first: parent space to world, then world to viewport.
    return view.WorldMatrix().Inverse() * parentWorld;
}

} // namespace

void ScrollRect::SetContent(RectTransform* content) {
    content_.Reset(content);
    velocity_ = {};
    // Dropping the last report makes the call below record a new baseline without firing the
    // event.
    hasReport_ = false;
    NotifyIfChanged();
}

RectTransform* ScrollRect::viewport() const {
    if (RectTransform* v = viewport_.Get()) return v;
    return rectTransform();
}

void ScrollRect::SetViewport(RectTransform* viewport) {
    viewport_.Reset(viewport);
    hasReport_ = false;
    NotifyIfChanged();
}

ScrollRect::Bounds ScrollRect::CurrentBounds() const {
    Bounds b;
    RectTransform* view = viewport();
    b.view = view->rect();
    RectTransform* content = content_.Get();
    if (!content) {
        b.content = b.view;
        return b;
    }
    b.content = content->BoundsIn(*view);
    // A content smaller than the view counts as view-sized, grown away from its pivot, so
    // that clamping keeps it at its pivot's side (a top-pivot list stays at the top).
    Vec2 pivot = content->pivot();
    float excessX = b.view.width - b.content.width;
    // With a view of 0..100 and a content of 60..100 pivoted at the top (1), the excess is 60, so
    // y goes from 60 to 0 and the height to 100. With the pivot at 0.5, y would be 30.
    if (excessX > 0) {
        b.content.x -= excessX * pivot.x;
        b.content.width = b.view.width;
    }
    float excessY = b.view.height - b.content.height;
    if (excessY > 0) {
        b.content.y -= excessY * pivot.y;
        b.content.height = b.view.height;
    }
    return b;
}

Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
    RectTransform* content = content_.Get();
    if (!content || !Clamps()) return {};
    RectTransform* view = viewport();
    Affine2D toView = ParentToView(*content, *view);
    Vec2 viewDelta = toView.ApplyVector(delta);
    Bounds b = CurrentBounds();
    Vec2 offset{};
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) continue;
        // Both edges are tested as they would be after the move. For a view of 0..100 and a
        // content of 0..300 moved by +20, the low edge lands at 20, so the correction is -20.
        // CurrentBounds makes the content at least view-sized, so a gap can open at one end only
        // and one correction per axis is enough.
        float min = Min(b.content, axis) + Get(viewDelta, axis);
        float max = Max(b.content, axis) + Get(viewDelta, axis);
        float minOffset = Min(b.view, axis) - min;
        float maxOffset = Max(b.view, axis) - max;
        if (minOffset < -0.001f) Put(offset, axis, minOffset);
        else if (maxOffset > 0.001f) Put(offset, axis, maxOffset);
    }
    return toView.Inverse().ApplyVector(offset);
}

float ScrollRect::NormalizedPosition(int axis) const {
    Bounds b = CurrentBounds();
    float contentSize = Size(b.content, axis), viewSize = Size(b.view, axis);
    // Without hidden length there is nothing to divide by, so the answer is just 0 or 1, depending
    // on whether the content's low edge lies below the view's.
    if (contentSize <= viewSize || std::fabs(contentSize - viewSize) < 1e-3f) return Min(b.view, axis) > Min(b.content, axis) ? 1.0f : 0.0f;
    // With a view of 0..100 and a content of -50..250, 50 of the 200 hidden units lie below the
    // view, which gives 0.25.
    return (Min(b.view, axis) - Min(b.content, axis)) / (contentSize - viewSize);
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
    SetNormalizedPosition(p.x, 0);
    SetNormalizedPosition(p.y, 1);
}

// Inverts NormalizedPosition: for 0.25 with 200 units hidden, the content's low edge must lie 50
// below the view's. The value is not limited to 0..1 here, and the horizontal and vertical flags
// are not consulted, so code can also place the content on an axis the user cannot scroll.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* content = content_.Get();
    if (!content) return;
    Bounds b = CurrentBounds();
    float hidden = Size(b.content, axis) - Size(b.view, axis);
    float wantMin = Min(b.view, axis) - value * hidden;
    Vec2 viewDelta{};
    Put(viewDelta, axis, wantMin - Min(b.content, axis));
    Vec2 delta = ParentToView(*content, *viewport()).Inverse().ApplyVector(viewDelta);
    Vec2 position = content->anchoredPosition() + delta;
    if (std::fabs(Get(position, axis) - Get(content->anchoredPosition(), axis)) > 0.01f) {
        // Only the requested axis is taken over, because a turned parent can spread the converted
        // delta over both.
        Vec2 next = content->anchoredPosition();
        Put(next, axis, Get(position, axis));
        content->SetAnchoredPosition(next);
        Put(velocity_, axis, 0);
    }
    NotifyIfChanged();
}

void ScrollRect::SetContentAnchoredPosition(Vec2 position) {
    RectTransform* content = content_.Get();
    if (!content) return;
    Vec2 current = content->anchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (position != current) content->SetAnchoredPosition(position);
}

// Anchored positions are in the parent's units, so the pointer has to be as well: under a parent
// scaled by 2, a pointer travel of 20 moves the content by 10.
Vec2 ScrollRect::PointerInContentParent(Vec2 position) const {
    RectTransform* content = content_.Get();
    Transform* parent = content ? content->parent() : nullptr;
    return parent ? parent->InverseTransformPoint(position) : position;
}

void ScrollRect::OnInitializePotentialDrag() { velocity_ = {}; }

void ScrollRect::OnBeginDrag(Vec2 position) {
    RectTransform* content = content_.Get();
    if (!content || !isActiveAndEnabled()) return;
    dragging_ = true;
    pointerStart_ = PointerInContentParent(position);
    contentStart_ = content->anchoredPosition();
    prevPosition_ = contentStart_;
}

void ScrollRect::OnDrag(Vec2 position) {
    RectTransform* content = content_.Get();
    if (!dragging_ || !content || !isActiveAndEnabled()) return;
    // Measured from the drag's start, not from the last event, so that clamped travel does not add
    // up to a lasting shift between pointer and content.
    Vec2 target = contentStart_ + (PointerInContentParent(position) - pointerStart_);
    target += CalculateOffset(target - content->anchoredPosition());
    SetContentAnchoredPosition(target);
    NotifyIfChanged();
}

void ScrollRect::OnEndDrag(Vec2) { dragging_ = false; }

void ScrollRect::OnScroll(Vec2 delta) {
    RectTransform* content = content_.Get();
    if (!content || !isActiveAndEnabled()) return;
    // Turning towards the top has to lower the content: one step of +1 at a sensitivity of 40
    // moves it down by 40 units.
    Vec2 d{delta.x, -delta.y};
    if (vertical && !horizontal) {
        // With a single axis allowed, the stronger of the two wheel components drives it, so a
        // sideways wheel still scrolls a vertical list.
        if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
        d.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
        d.y = 0;
    }
    Vec2 target = content->anchoredPosition() + d * scrollSensitivity;
    target += CalculateOffset(target - content->anchoredPosition());
    SetContentAnchoredPosition(target);
    NotifyIfChanged();
}

void ScrollRect::NotifyIfChanged() {
    RectTransform* content = content_.Get();
    if (!content) return;
    Bounds b = CurrentBounds();
    Vec2 position = content->anchoredPosition();
    bool changed = !hasReport_ || position != reportedPosition_ || !(b.content == reportedContent_) || !(b.view == reportedView_);
    bool first = !hasReport_;
    // The new state is stored before the event fires, so a handler that moves the content again is
    // compared with this report and not with the older one.
    hasReport_ = true;
    reportedPosition_ = position;
    reportedContent_ = b.content;
    reportedView_ = b.view;
    if (changed && !first) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::Update() {
    RectTransform* content = content_.Get();
    if (!content) return;
    float dt = Time::unscaledDeltaTime;
    // An offset without any velocity means the content was resized or moved from outside; the
    // block below then brings it back within this frame.
    Vec2 offset = CalculateOffset({});
    if (!dragging_ && (offset != Vec2{} || velocity_ != Vec2{})) {
        Vec2 position = content->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float v = Get(velocity_, axis);
            if (inertia && dt > 0) {
                // Raising the rate to dt makes the slowdown independent of the frame rate: at
                // 0.135, a speed of 1000 falls to about 367 after half a second, in however many
                // steps. Speeds under 1 are cut to 0, since the decay alone would hardly ever end.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                Put(position, axis, Get(position, axis) + v * dt);
            } else {
                v = 0;
            }
            Put(velocity_, axis, v);
        }
        Vec2 clamp = CalculateOffset(position - content->anchoredPosition());
        position += clamp;
        // Running into an end stops the glide on that axis.
        if (clamp.x != 0) velocity_.x = 0;
        if (clamp.y != 0) velocity_.y = 0;
        SetContentAnchoredPosition(position);
    }
    // Blends the measured speed in, by about a sixth per frame at 60 frames per second, so one
    // jerky frame does not decide the glide. Holding the pointer still lets the speed fade before
    // release. The cap at 1 keeps long frames from overshooting.
    if (dragging_ && inertia && dt > 0) {
        Vec2 newVelocity = (content->anchoredPosition() - prevPosition_) / dt;
        velocity_ = Lerp(velocity_, newVelocity, std::min(1.0f, dt * 10));
    }
    prevPosition_ = content->anchoredPosition();
    NotifyIfChanged();
}

void ScrollRect::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("content", content_);
    v.Component("viewport", viewport_);
    v.Field("horizontal", horizontal);
    v.Field("vertical", vertical);
    v.Enum("movementType", movementType, {{"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2}});
    v.Field("inertia", inertia);
    v.Field("decelerationRate", decelerationRate);
    v.Field("scrollSensitivity", scrollSensitivity);
}

void ScrollRect::OnEnable() {
    // Changes made while disabled go into a new baseline and are not reported.
    hasReport_ = false;
    NotifyIfChanged();
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
}

} // namespace qg
