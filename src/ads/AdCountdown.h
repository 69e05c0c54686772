#pragma once
#include "app/PopupBase.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

#include <string>

// The popup "AdCountDown": counts three seconds down (text and slider), then starts a rewarded
// ad on the active network for the facade's pending request and closes itself. A popup that
// is disabled during the countdown neither starts the ad nor closes.
class AdCountdown : public PopupBase {
public:
    const char* TypeName() const override { return "AdCountdown"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDisable() override;

    qg::Ref<qg::Text> TxtCD;
    qg::Ref<qg::Slider> Slider;
    float allTime = 3;
    float currentTime = 0;

protected:
    // The popup's own name (also its close) and its "fra_show" name.
    virtual std::string PopupName() const;
    virtual std::string FraName() const;
    // What the end of the countdown starts.
    virtual void StartAd();

private:
    qg::Routine CountdownRoutine();
    qg::Routine CloseRoutine();
    void SetView(float share, const std::string& text);

    qg::RoutineHandle countdownCoroutine;
    qg::RoutineHandle closeCoroutine_;
};
