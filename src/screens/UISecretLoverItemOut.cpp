/*
 * Spreads one row index over at most two cells, handing them consecutive boxed levels: index 3
 * gives levels 7 and 8.
 */
#include "screens/UISecretLoverItemOut.h"

#include "platform/scene/FieldVisitor.h"
#include "screens/UISecretLoverItem.h"

#include <any>

void UISecretLoverItemOut::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.ComponentList("Gos", Gos);
}

void UISecretLoverItemOut::SetData(int index) {
    for (std::size_t i = 0; i < Gos.size() && i < 2; ++i)
        if (UISecretLoverItem* cell = Gos[i].Get()) cell->SetData(std::any(2 * index + static_cast<int>(i) + 1));
}
