#pragma once
#include "platform/scene/Ref.h"

namespace qg {
class ToggleGroup;
} // namespace qg

// The record of one photo slot of the story mode's slot view.
struct UIOurShowItemData {
    qg::Ref<qg::ToggleGroup> toggleGroup;  // the popup's toggle group; the cell does not read it
    int nums = 0;                          // the slot number shown to the player, from 1
    int itemLevel = 0;                     // the story level
    int id = -1;                           // the slot's photo id; -1 for an empty slot
};
