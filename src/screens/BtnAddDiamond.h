#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>

namespace qg {
class Button;
class FieldVisitor;
class Text;
} // namespace qg

// The diamond counter: shows the diamond balance and follows every change of it. Its button
// is the template's to use; the counter binds nothing to it. Main loop only.
class BtnAddDiamond : public qg::Behaviour {
public:
    const char* TypeName() const override { return "BtnAddDiamond"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Text> TxtDiamond;
    qg::Ref<qg::Button> Btn;

    // EVENT_BTN_REFRESH_DIAMOND: the balance again.
    void RefreshInfo(std::uint32_t type, const std::any& data);

private:
    void ShowDiamonds();
    bool registered_ = false;
};
