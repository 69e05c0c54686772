#pragma once
#include "platform/scene/Behaviour.h"

// Base of the tutorial popups.
class GuidePopupBase : public qg::Behaviour {
public:
    const char* TypeName() const override { return "GuidePopupBase"; }

    virtual void Show() {}
    virtual void AfterShow() {}
    // Lets the tutorial popup manager move on, then destroys this popup.
    virtual void Close();
};
