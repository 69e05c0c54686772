#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <any>
#include <cstdint>

// The overlay shown when a network-gated button is pressed offline. Hidden from its start;
// shown on CHECK_PLAYER_NETWORK; its button only dismisses it.
class NoNetworkTip : public qg::Behaviour {
public:
    const char* TypeName() const override { return "NoNetworkTip"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    void CheckPlayerNetwork(std::uint32_t messageId, const std::any& data);
    void OnBtnClick();

    qg::Ref<qg::Button> btn;
    qg::Ref<qg::Text> Txt1;
    qg::Ref<qg::Text> Txt2;
};
