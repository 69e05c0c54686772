#pragma once
#include "content/GamePhotoItem.h"
#include "platform/storage/JsonRecord.h"

#include <vector>

// The stored photo collection ("GamePhotoData.json"). A new record has no wallpaper and three
// empty lists; within each list a photo id occurs at most once.
struct GamePhotoData {
    // Photo id of the lobby wallpaper; 0 (or less) means none is set.
    int userBg = 0;
    // Collected photos, in the order they were added (the album lists them).
    std::vector<GamePhotoItem> myPhotos;
    // Liked photos, in the order they were liked (the album's second tab).
    std::vector<GamePhotoItem> likePhotos;
    // Level photos, in the order they were added (the lobby's level display, the level history).
    std::vector<GamePhotoItem> levelPhotos;
};
QG_JSON_RECORD(GamePhotoData, userBg, myPhotos, likePhotos, levelPhotos)
