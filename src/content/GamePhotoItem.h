#pragma once
#include "app/LevelType.h"
#include "platform/storage/JsonRecord.h"

// One entry of the player's photo collection: a photo id with the mode and level it came from.
// Other subsystems make these and hand them in; the collection keeps its own copy, so changing
// an entry after handing it in changes nothing stored.
struct GamePhotoItem {
    // Where the photo came from, e.g. Lover (characters mode), Lottery (prize wheel) or
    // WallPack (wallpaper packs).
    LevelType gameType = LevelType::Normal;
    // The level it belongs to; -1 for photos of no level (prize wheel, wallpaper packs).
    int level = 0;
    // The photo id.
    int id = 0;

    bool operator==(const GamePhotoItem&) const = default;
};
QG_JSON_RECORD(GamePhotoItem, gameType, level, id)
