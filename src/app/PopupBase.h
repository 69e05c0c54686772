#pragma once
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <string>

// Base of every popup: a dimmed backdrop that fades in and a panel that slides in from above
// when the popup becomes active, and slides out before the popup is closed.
class PopupBase : public qg::Behaviour {
public:
    static constexpr float kOffscreenY = 2600;

    const char* TypeName() const override { return "PopupBase"; }
    void Reflect(qg::FieldVisitor& v) override;

    // Runs Show whenever the popup becomes active.
    void OnEnable() override;

    // The entrance: backdrop from alpha 0.4 to 0.8 over 0.6 s; the panel from 2600 above its
    // rest position back to it over 0.3 s (out-quad), then AfterShow.
    virtual void Show();
    virtual void AfterShow() {}
    // Waits the seconds (game time), then Close.
    virtual qg::Routine WaitClose(std::string popupName, float seconds, std::uint32_t messageId);
    // The exit: the panel to y 2600 over 0.3 s (out-quad); then the popup manager closes the
    // popup, the message id is sent without data and EVENT_GAME_OPEN_OTHER_UI with false.
    virtual void Close(std::string popupName, std::uint32_t messageId);

    qg::Ref<qg::Image> bg;
    qg::Ref<qg::GameObject> content;
};
