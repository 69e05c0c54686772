/*
 * Supplies do-nothing defaults for binding and resetting, so a derived cell overrides only what it
 * needs.
 */
#include "screens/SimpleItem.h"

#include "platform/scene/FieldVisitor.h"

void SimpleItem::SetData(const std::any& /*data*/) {}

void SimpleItem::ResetInfo() {}

void SimpleItem::Reflect(qg::FieldVisitor& v) {
    qg::Behaviour::Reflect(v);
    v.Field("index", index);
    v.Field("item_height", item_height);
}
