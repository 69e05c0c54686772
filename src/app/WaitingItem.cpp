/*
 * Sets the linked image spinning endlessly once the component starts.
 */
#include "app/WaitingItem.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/tween/Ease.h"
#include "platform/ui/TweenShortcuts.h"

void WaitingItem::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("Img", Img);
}

void WaitingItem::Start() {
    if (qg::Image* image = Img.Get())
        qg::DOLocalRotateZ(image->transform(), 360, 0.9f, qg::RotateMode::FastBeyond360)
            .SetEase(qg::Ease::Linear)
            .SetLoops(-1, qg::LoopType::Restart);
}
