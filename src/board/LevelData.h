#pragma once
#include "app/LevelType.h"
#include "platform/storage/JsonRecord.h"

// One revival record: how often a level of a kind was revived by a rewarded ad, and whether a
// revival was paid with coins. Identified by (level, levelType).
struct LevelData {
    int level = 0;
    int adCount = 0;
    bool usedCoin = false;
    LevelType levelType = LevelType::Normal;

    LevelData() = default;
    LevelData(int level, LevelType levelType, int adCount, bool usedCoin)
        : level(level), adCount(adCount), usedCoin(usedCoin), levelType(levelType) {}
};
QG_JSON_RECORD(LevelData, level, adCount, usedCoin, levelType)
