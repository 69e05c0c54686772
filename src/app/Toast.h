#pragma once
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Text.h"

#include <any>
#include <cstdint>
#include <string>

// Shows the texts asked for with SHOW_TOAST: "#" separates several toasts, shown 1.7 s apart
// (game time), each a copy of `tipGo` that grows in, holds 1 s (real time) and shrinks away.
// A toast never covers a button the player may press: it moves from its place in the template
// to the first free one of a few heights.
class Toast : public qg::Behaviour {
public:
    static constexpr double kPartSpacingSeconds = 1.7;

    const char* TypeName() const override { return "Toast"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    void ShowToast(std::uint32_t messageId, const std::any& data);
    void HideSelf();

    // The template of one toast; it holds a text element.
    qg::Ref<qg::GameObject> tipGo;
    qg::Ref<qg::Text> tipTxt;

private:
    qg::Routine ShowPart(std::string part, double delaySeconds);
    void KeepClearOfButtons(qg::GameObject& tip, float homeY);
};
