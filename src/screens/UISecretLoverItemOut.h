#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace qg {
class FieldVisitor;
} // namespace qg

class UISecretLoverItem;

// One row of the characters popup: two cells, for levels 2 * index + 1 and 2 * index + 2.
class UISecretLoverItemOut : public qg::Behaviour {
public:
    const char* TypeName() const override { return "UISecretLoverItemOut"; }
    void Reflect(qg::FieldVisitor& v) override;

    void SetData(int index);

    std::vector<qg::Ref<UISecretLoverItem>> Gos;
};
