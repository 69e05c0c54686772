#pragma once
#include "ads/AdCountdown.h"

// The popup "AdCountDownForce": the same three-second countdown, ending in the facade's
// pending request served unchanged.
class AdCountDownForce : public AdCountdown {
public:
    const char* TypeName() const override { return "AdCountDownForce"; }

protected:
    std::string PopupName() const override;
    std::string FraName() const override;
    void StartAd() override;
};
