#pragma once
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

namespace qg {

// A scroll view: moves its content inside the viewport (its own rect unless one is set) when
// the pointer drags it or the wheel turns over it, on the axes allowed. The content is kept
// covering the viewport (clamped; an "Elastic" setting from a template clamps too), and after
// a drag it glides on with the drag's speed, slowing down by decelerationRate per second
// (unscaled time) unless inertia is off. Drawing is clipped by a RectMask2D or Mask on the
// viewport, which also limits what the pointer can hit.
//
// normalizedPosition is (0, 0) with the content at its lower-left end, (1, 1) at its
// upper-right end; a vertical list starts at verticalNormalizedPosition 1. onValueChanged
// reports it whenever the content moves or changes size, however that came about (code that
// moves the content directly is noticed in the next Update).
class ScrollRect : public Behaviour {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    const char* TypeName() const override { return "ScrollRect"; }

    RectTransform* content() const { return content_.Get(); }
    void SetContent(RectTransform* content);
    // The viewport set, else the scroll view's own rect.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* viewport);

    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the speed left after one second
    float scrollSensitivity = 40;     // canvas units per wheel step

    Vec2 velocity() const { return velocity_; }
    void SetVelocity(Vec2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = {}; }
    bool dragging() const { return dragging_; }

    Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void SetNormalizedPosition(Vec2 p);
    float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    float verticalNormalizedPosition() const { return NormalizedPosition(1); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

    Event<Vec2> onValueChanged;

    // Pointer events, sent by the EventSystem (canvas coordinates).
    void OnInitializePotentialDrag();
    void OnBeginDrag(Vec2 position);
    void OnDrag(Vec2 position);
    void OnEndDrag(Vec2 position);
    // `delta` in wheel steps: positive y turns the wheel away from the user (towards the top).
    void OnScroll(Vec2 delta);

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Bounds {
        Rect view;
        Rect content;
    };
    Bounds CurrentBounds() const;
    // How far the content must move so that it covers the view after moving by `delta`.
    Vec2 CalculateOffset(Vec2 delta) const;
    float NormalizedPosition(int axis) const;
    void SetNormalizedPosition(float value, int axis);
    void SetContentAnchoredPosition(Vec2 position);
    bool Clamps() const { return movementType != MovementType::Unrestricted; }
    Vec2 PointerInContentParent(Vec2 position) const;
    // Fires onValueChanged when the content moved or changed size since the last report.
    void NotifyIfChanged();

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    Vec2 velocity_{};
    bool dragging_ = false;
    Vec2 pointerStart_{};
    Vec2 contentStart_{};
    Vec2 prevPosition_{};  // for the drag's speed
    bool hasReport_ = false;
    Vec2 reportedPosition_{};
    Rect reportedContent_{};
    Rect reportedView_{};
};

} // namespace qg
