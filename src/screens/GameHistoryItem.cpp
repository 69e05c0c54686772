/*
 * Fills one history row with up to four level cells, each with its number, photo and replay tap.
 * SetData works out from the row's index and the total how many cells apply, then SetItemInfo
 * fills them one by one. The level numbers come from startLevel instead, so the code relies on
 * startLevel being 4 times index.
 */
#include "screens/GameHistoryItem.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "content/GamePhotoManager.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <string>

void GameHistoryItem::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.ObjectList("items", items);
    v.ObjectList("lines", lines);
}

void GameHistoryItem::SetData(const std::any& record) {
    SimpleItem::SetData(record);
    const auto* data = std::any_cast<GameHistoryItemData>(&record);
    if (!data) {
        qg::Log::Warn("GameHistoryItem: a record that is no history row was ignored");
        return;
    }
    _itemData = *data;
    _startLevel = data->startLevel;
    // With 10 passed levels, row 2 (startLevel 8) gets min(4, 10 - 8) = 2 cells, for levels 9 and
    // 10.
    const int count = std::min(4, data->levelCount - 4 * index);
    if (count <= 0) return;
    GamePhotoManager* photos = GamePhotoManager::Instance();
    for (int k = 1; k <= count; ++k) {
        const auto slot = static_cast<std::size_t>(k - 1);
        // A connector is shown when more levels follow, in later rows or in this one. With
        // startLevel 8, count 2 and 10 levels, 8 + 2 < 10 is false, so level 9 gets its connector
        // through k < count and level 10 gets none.
        if (slot < lines.size() && lines[slot])
            lines[slot]->SetActive(data->startLevel + count < data->levelCount || k < count);
        qg::GameObject* cell = slot < items.size() ? items[slot].Get() : nullptr;
        if (!cell) continue;
        cell->SetActive(true);
        const int level = data->startLevel + k;
        SetItemInfo(level, photos ? photos->GetCurPhotoId(level, 0) : 0, cell);
    }
}

void GameHistoryItem::SetItemInfo(int level, int id, qg::GameObject* cell) {
    qg::Transform* t = cell->transform();
    if (qg::Transform* label = t->Find("levelBg/TxtLevel"))
        if (auto* text = label->gameObject()->GetComponent<qg::Text>()) text->SetText(std::to_string(level));
    qg::Transform* img = t->Find("Img/img");
    qg::Transform* loading = t->Find("loading");
    ToolUtilMedia::ShowPhotoCharacter(img ? img->gameObject()->GetComponent<qg::RawImage>() : nullptr, t->Find("Img/video"),
                                      loading ? loading->gameObject() : nullptr, id, "s", false, false)
        .Forget();
    if (auto* button = cell->GetComponent<qg::Button>()) {
        // A cell filled again would otherwise keep the listener of its former level and send both.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(
            [level] { GameConst::Messenger().SendEvent(EventName::EVENT_GAME_HISTORY_ENTER_GAME, std::any(level)); });
    }
}
