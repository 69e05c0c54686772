#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <string>

namespace qg {
class FieldVisitor;
class Image;
class Text;
} // namespace qg

// The skin of an exclusive-photos button: its picture and its label by the game's variant
// (B and txtB in the GameId 100 variant, A and txtA otherwise). Main loop only.
class BtnSvip : public qg::Behaviour {
public:
    const char* TypeName() const override { return "BtnSvip"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Image> icon;
    // Sprite names.
    std::string iconA, iconB;
    qg::Ref<qg::Text> txtA, txtB;
};
