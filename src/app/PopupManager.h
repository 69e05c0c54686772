#pragma once
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <deque>
#include <string>
#include <string_view>

// The popups on the popup layer, queued by name: every open popup is in the queue (oldest
// first) and stays visible under the newer ones. A component of the start-up object, reached
// through GameConst::PopupMgr().
class PopupManager : public qg::Behaviour {
public:
    const char* TypeName() const override { return "PopupManager"; }

    // Opens the popup of that template unless one of that name is open: made unattached (an
    // active template shows itself at once), named like the template, queued, then the
    // newest popup is placed.
    void ShowPopup(std::string_view popupName);
    // Places the newest queued popup stretched onto the popup layer and sends
    // EVENT_GAME_OPEN_OTHER_UI with true; nothing when the queue is empty.
    void ShowNextPopup();
    // Whether a live popup of that name is queued (entries whose object is gone are dropped).
    bool CheckUIIsOpen(std::string_view popupName);
    // Destroys every queued popup of that name, then places the newest remaining one.
    void ClosePopup(std::string_view popupName);
    // Takes the oldest entry off the queue without destroying it, then places the newest.
    void HidePopup();
    // Waits the seconds (game time), then ShowPopup.
    qg::Routine ShowPopupWait(std::string popupName, float seconds);

    const std::deque<qg::Ref<qg::GameObject>>& queue() const { return popupQueue; }

private:
    void DropDestroyed();

    std::deque<qg::Ref<qg::GameObject>> popupQueue;
};
