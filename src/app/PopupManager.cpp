/*
 * Keeps the open popups in one queue, oldest first. ShowPopup adds at the back and ClosePopup
 * removes by name; both finish in ShowNextPopup, which places the back entry and announces it.
 * Entries can die outside this class, so the methods that walk the queue call DropDestroyed first
 * and then use the entries without a null test.
 */
#include "app/PopupManager.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "platform/core/Log.h"
#include "platform/scene/Templates.h"

#include <optional>

void PopupManager::ShowPopup(std::string_view popupName) {
    if (CheckUIIsOpen(popupName)) return;
    std::optional<std::string> resource = GameConst::GetResourceByName(popupName);
    if (!resource) return;
    qg::GameObject* popup = qg::Templates::Instantiate(*resource);
    if (!popup) return;
    // CheckUIIsOpen and ClosePopup compare object names, so this name is what they find the popup
    // by.
    popup->SetName(*resource);
    popupQueue.emplace_back(popup);
    ShowNextPopup();
}

void PopupManager::ShowNextPopup() {
    DropDestroyed();
    if (popupQueue.empty()) return;
    qg::RectTransform* layer = GameLayout::PopupLayout().Get();
    if (!layer) {
        qg::Log::Error("ShowNextPopup: the popup layer is not set");
        return;
    }
    // With A and B queued, B is placed; once B is closed, A is placed again and the event is sent
    // again.
    GameLayout::PlaceStretched(popupQueue.back().Get(), layer);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_OPEN_OTHER_UI, true);
}

bool PopupManager::CheckUIIsOpen(std::string_view popupName) {
    DropDestroyed();
    for (const auto& entry : popupQueue)
        if (entry->name() == popupName) return true;
    return false;
}

void PopupManager::ClosePopup(std::string_view popupName) {
    DropDestroyed();
    std::deque<qg::Ref<qg::GameObject>> remaining;
    for (const auto& entry : popupQueue) {
        if (entry->name() == popupName) qg::GameObject::Destroy(entry.Get());
        else remaining.push_back(entry);
    }
    popupQueue = std::move(remaining);
    ShowNextPopup();
}

void PopupManager::HidePopup() {
    DropDestroyed();
    if (popupQueue.empty()) return;
    // From here on the popup is not found by name, so ClosePopup no longer reaches it.
    popupQueue.pop_front();
    ShowNextPopup();
}

qg::Routine PopupManager::ShowPopupWait(std::string popupName, float seconds) {
    co_await qg::WaitSeconds{seconds};
    // The check for an open popup runs after the wait, so one opened meanwhile makes this call do
    // nothing.
    ShowPopup(popupName);
}

// Popups are destroyed only through ClosePopup, but a queued object that went some other way
// must not be touched again.
void PopupManager::DropDestroyed() {
    std::erase_if(popupQueue, [](const qg::Ref<qg::GameObject>& entry) { return !entry; });
}
