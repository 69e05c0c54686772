#pragma once
#include "platform/core/Math.h"
#include "platform/scene/Behaviour.h"

#include <any>

// Base of the items of a SuperList: the record index an item shows, the record, and whether it
// counts as shown. An item without a record is parked far outside the view (hidePos). Derived
// items bind their record in OnDataChanged. Main loop only.
class SuperItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "SuperItem"; }

    int m_Index = -1;
    std::any m_Data;
    // Zero until the first SetActiveStatus, then (10000, 10000, 0).
    qg::Vec3 hidePos{0, 0, 0};
    bool m_ActiveStatus = false;
    bool wasSetData = false;

    virtual void OnDataChanged(const std::any& data) { (void)data; }
    virtual void OnItemEnable() {}
    virtual void OnItemDisable() {}
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    int Index() const { return m_Index; }
    const std::any& Data() const { return m_Data; }
    bool ActiveStatus() const { return m_ActiveStatus; }
    void SetIndex(int index) { m_Index = index; }

    void SetData(const std::any& data);
    // Shown: OnItemEnable unless it is shown already away from hidePos. Not shown: an item
    // without a record goes to hidePos; a shown one gets OnItemDisable.
    void SetActiveStatus(bool status);
};
