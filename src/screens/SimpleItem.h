#pragma once
#include "platform/scene/Behaviour.h"

#include <any>

// Base of the cells of a SimpleList: the list sets the cell's position first, then its record,
// and measures its height after its layout was rebuilt.
class SimpleItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "SimpleItem"; }

    int index = 0;
    float item_height = 0;

    // Binds one record (the list hands the record boxed; a cell casts it to its own type).
    virtual void SetData(const std::any& data);
    virtual void ResetInfo();

    void SetIndex(int value) { index = value; }
    void SetItemHeight(float value) { item_height = value; }
    float GetItemHeight() const { return item_height; }

    void Reflect(qg::FieldVisitor& v) override;
};
