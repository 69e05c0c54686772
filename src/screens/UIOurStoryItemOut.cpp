/*
 * Binds a list row to its two cards, skipping empty references and entries past the second; row 3
 * passes 7 and 8.
 */
#include "screens/UIOurStoryItemOut.h"

#include "platform/scene/FieldVisitor.h"
#include "screens/UIOurStoryItem.h"

#include <any>

void UIOurStoryItemOut::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.ComponentList("Gos", Gos);
}

void UIOurStoryItemOut::SetData(int index) {
    for (std::size_t i = 0; i < Gos.size() && i < 2; ++i)
        if (UIOurStoryItem* card = Gos[i].Get()) card->SetData(std::any(2 * index + static_cast<int>(i) + 1));
}
