#pragma once
#include "platform/storage/JsonRecord.h"

// One tile on the board, built by the board from a MapLayerData position and held by its view.
struct MapItemInfo {
    int layer = 0;    // 1 for the bottom layer
    int index = 0;    // running number over the whole stage, layer by layer in icon order
    float posX = 0;   // local position on the board, in board units
    float posY = 0;
    int type = 0;     // tile kind: 1..15 ordinary, 101 coffee
    bool isShow = true; // false while a tile of a higher layer covers it
};
QG_JSON_RECORD(MapItemInfo, layer, index, posX, posY, type, isShow)
