#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <deque>
#include <string_view>

// The tutorial popups on the tutorial layer, queued oldest first. A component of the start-up
// object, reached through GameConst::GuidePopupMgr().
class GuidePopupManager : public qg::Behaviour {
public:
    const char* TypeName() const override { return "GuidePopupManager"; }

    // Makes the template, names it like the template, queues it and attaches it to the
    // tutorial layer (without placing it).
    void ShowPopup(std::string_view popupName);
    // Places the OLDEST queued popup stretched onto the tutorial layer; sends nothing.
    void ShowNextPopup();
    // Takes the oldest entry off the queue, then ShowNextPopup.
    void HidePopup();

    const std::deque<qg::Ref<qg::GameObject>>& queue() const { return popupQueue; }

private:
    std::deque<qg::Ref<qg::GameObject>> popupQueue;
};
