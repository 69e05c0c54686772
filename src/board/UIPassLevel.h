#pragma once
#include "app/PopupBase.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"

namespace qg {
class Button;
class FieldVisitor;
} // namespace qg

// The give-up popup "UIPassLevel": its one button ends the lost level and opens the result
// popup that fits the level type.
class UIPassLevel : public PopupBase {
public:
    // The give-up button is hidden for this long, then grows from nothing over kCloseGrowSeconds.
    static constexpr float kCloseDelaySeconds = 2.0f;
    static constexpr float kCloseGrowSeconds = 1.0f;

    const char* TypeName() const override { return "UIPassLevel"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;  // give up

    void OnBtnCloseClick();

private:
    qg::Routine ShowCloseButton();

    bool closing_ = false;  // set once the popup starts closing: later presses do nothing
};
