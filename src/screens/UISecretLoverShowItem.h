#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
} // namespace qg

// One tile of the characters popup's photo strip: the small picture of one character photo.
class UISecretLoverShowItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "UISecretLoverShowItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // Shows photo `id`'s small picture (its stored video when there is one).
    void SetData(int id);

    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::GameObject> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::Button> btn;

    // The photo id last bound (0 before any).
    int shownId = 0;
};
