#pragma once
#include "platform/core/Event.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Selectable.h"

namespace qg {

// A value between minValue and maxValue (0..1 by default), shown by a fill rect whose anchors
// end at the normalized value and a handle rect anchored there. Pressing the slider moves the
// value to the pointer (pressing the handle keeps the pointer's offset from its centre) and
// dragging follows the pointer. onValueChanged fires on a real change only.
class Slider : public Selectable {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    const char* TypeName() const override { return "Slider"; }

    float value() const { return value_; }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float normalizedValue() const;
    void SetNormalizedValue(float value);
    Event<float> onValueChanged;

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    // These keep the value inside the new range (notifying when it moves).
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool whole);
    Direction direction() const { return direction_; }
    void SetDirection(Direction direction);

    RectTransform* fillRect() const { return fillRect_.Get(); }
    void SetFillRect(RectTransform* rect);
    RectTransform* handleRect() const { return handleRect_.Get(); }
    void SetHandleRect(RectTransform* rect);

    void OnPointerDown(Vec2 position) override;
    void OnDrag(Vec2 position) override;

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;

private:
    void Set(float value, bool sendCallback);
    float Clamp(float value) const;
    void UpdateVisuals();
    void UpdateDrag(Vec2 position);
    int Axis() const;
    bool Reversed() const;
    // The rect the pointer is measured in: the handle's parent, else the fill's, else its own.
    RectTransform* TrackRect() const;

    float value_ = 0;
    float minValue_ = 0;
    float maxValue_ = 1;
    bool wholeNumbers_ = false;
    Direction direction_ = Direction::LeftToRight;
    Ref<RectTransform> fillRect_;
    Ref<RectTransform> handleRect_;
    Vec2 offset_{};  // pointer offset from the handle's centre while dragging it
};

} // namespace qg
