#pragma once
#include "platform/scene/Ref.h"
#include "screens/SimpleItem.h"

#include <any>
#include <vector>

namespace qg {
class FieldVisitor;
class GameObject;
} // namespace qg

// One row of the level history: the passed levels after `startLevel` (up to four).
struct GameHistoryItemData {
    int startLevel = 0;
    // The passed main-line levels (the same in every row).
    int levelCount = 0;
};

// A row of the level history: four level cells and a connector after each; a row shows only
// the cells it fills, and every filled cell but the very last level has its connector.
class GameHistoryItem : public SimpleItem {
public:
    const char* TypeName() const override { return "GameHistoryItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // ---- Template fields ----
    // Cells: a button with "levelBg/TxtLevel", "Img/img", "Img/video" and "loading".
    std::vector<qg::Ref<qg::GameObject>> items;
    std::vector<qg::Ref<qg::GameObject>> lines;

    GameHistoryItemData _itemData;
    int _startLevel = 0;

    // Binds a GameHistoryItemData (anything else is ignored with a warning).
    void SetData(const std::any& record) override;
    // The cell's level number, the small picture of photo `id` (none below 1), and a tap that
    // sends EVENT_GAME_HISTORY_ENTER_GAME with the level (no click gate).
    void SetItemInfo(int level, int id, qg::GameObject* cell);
};
