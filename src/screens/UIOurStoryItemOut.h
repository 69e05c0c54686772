#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace qg {
class FieldVisitor;
} // namespace qg

class UIOurStoryItem;

// One row of the story mode's level list: row i shows the levels 2i + 1 and 2i + 2.
class UIOurStoryItemOut : public qg::Behaviour {
public:
    const char* TypeName() const override { return "UIOurStoryItemOut"; }
    void Reflect(qg::FieldVisitor& v) override;

    // The left and the right card.
    std::vector<qg::Ref<UIOurStoryItem>> Gos;

    void SetData(int index);
};
