#pragma once
#include "platform/storage/JsonRecord.h"

#include <string>
#include <vector>

// One generated layer of a stage board. `itemTypes` and `icons` are index-aligned: the tile
// kind (1..15 ordinary, 101 coffee) of each position "x_y" (eighths of a tile step).
struct MapLayerData {
    int layerId = 0; // 1 for the bottom layer
    std::vector<int> itemTypes;
    std::vector<std::string> icons;
    int coffeeCount = 0;
    // The map's coffee reward value for this layer, and the map's whole reward list.
    int starsReward = 0;
    std::vector<int> starsRewards;
};
QG_JSON_RECORD(MapLayerData, layerId, itemTypes, icons, coffeeCount, starsReward, starsRewards)
