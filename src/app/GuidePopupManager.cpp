/*
 * Queues tutorial popups and shows them one at a time: ShowPopup only adds, ShowNextPopup places
 * the front entry, and HidePopup advances.
 */
#include "app/GuidePopupManager.h"

#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "platform/core/Log.h"
#include "platform/scene/Templates.h"

#include <optional>
#include <string>

void GuidePopupManager::ShowPopup(std::string_view popupName) {
    std::optional<std::string> resource = GameConst::GetResourceByName(popupName);
    if (!resource) return;
    qg::GameObject* popup = qg::Templates::Instantiate(*resource);
    if (!popup) return;
    popup->SetName(*resource);
    popupQueue.emplace_back(popup);
    if (qg::RectTransform* layer = GameLayout::GuideLayout().Get()) popup->transform()->SetParent(layer, true);
    else qg::Log::Error("GuidePopupManager: the tutorial layer is not set");
}

void GuidePopupManager::ShowNextPopup() {
    // Popups destroyed elsewhere leave empty references, which would otherwise block the front of
    // the queue.
    std::erase_if(popupQueue, [](const qg::Ref<qg::GameObject>& entry) { return !entry; });
    if (popupQueue.empty()) return;
    GameLayout::PlaceStretched(popupQueue.front().Get(), GameLayout::GuideLayout().Get());
}

void GuidePopupManager::HidePopup() {
    if (popupQueue.empty()) return;
    // Drops only the queue entry, not the object; without it ShowNextPopup would place the same
    // popup again.
    popupQueue.pop_front();
    ShowNextPopup();
}
