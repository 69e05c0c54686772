#pragma once
#include "platform/scene/Behaviour.h"

#include <string>

// Puts the localised text of `code` into the text element of its object when it starts
// (not updated later).
class TextLocalization : public qg::Behaviour {
public:
    const char* TypeName() const override { return "TextLocalization"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    std::string code;
};
