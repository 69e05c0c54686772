/*
 * Tracks in m_ActiveStatus whether a cell is active and runs its enable and disable hooks through
 * one switch, which the engine callbacks share.
 */
#include "screens/SuperItem.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

void SuperItem::SetData(const std::any& data) {
    m_Data = data;
    OnDataChanged(data);
}

void SuperItem::SetActiveStatus(bool status) {
    if (hidePos == qg::Vec3{0, 0, 0}) hidePos = {10000, 10000, 0};
    qg::Transform* t = transform();
    if (status) {
        // An active cell still parked at hidePos is enabled again.
        if (m_ActiveStatus && t->localPosition() != hidePos) return;
        OnItemEnable();
        m_ActiveStatus = true;
        return;
    }
    if (!wasSetData) t->SetLocalPosition(hidePos);
    if (m_ActiveStatus) {
        OnItemDisable();
        m_ActiveStatus = false;
    }
}

void SuperItem::OnEnable() {
    if (!m_ActiveStatus && wasSetData) SetActiveStatus(true);
}

void SuperItem::OnDisable() {
    if (m_ActiveStatus) SetActiveStatus(false);
}

void SuperItem::OnDestroy() {
    // If OnDisable already ran, the flag is false and OnItemDisable is not repeated.
    if (m_ActiveStatus) SetActiveStatus(false);
}
