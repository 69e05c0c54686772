#pragma once

// The kind of level being played (GameDataManager::GameType()) and, in the player's photo
// collection, where a photo came from. The values are stored in files: never renumber them.
enum class LevelType : int {
    Normal = 0,    // the main line
    Special = 1,   // the special level
    Extra = 2,     // an extra level
    History = 3,   // a level replayed from the history
    WallPack = 4,  // wallpaper packs
    Our = 5,       // story mode
    Lover = 6,     // characters mode
    Lottery = 7,   // prize wheel
};
