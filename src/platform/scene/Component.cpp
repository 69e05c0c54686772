/*
 * Answers through the owning object; until Attach sets gameObject_, transforms read as null and
 * the name as a shared empty string.
 */
#include "platform/scene/Component.h"

#include "platform/scene/GameObject.h"

namespace qg {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }
RectTransform* Component::rectTransform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string none;
    return gameObject_ ? gameObject_->name() : none;
}

} // namespace qg
