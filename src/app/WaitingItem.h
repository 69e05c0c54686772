#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Image.h"

// A spinner: turns its image a full turn every 0.9 s for as long as it exists.
class WaitingItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "WaitingItem"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    qg::Ref<qg::Image> Img;
};
