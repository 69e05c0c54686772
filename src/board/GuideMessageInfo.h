#pragma once
#include "platform/core/Math.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

#include <functional>
#include <string>

// One step of the tutorial, the data of EVENT_GAME_GUIDE_STEP: the element the overlay's hole
// surrounds, the element taps may reach, what to run once the hole has reached the element,
// and where the finger points (world position).
struct GuideMessageInfo {
    qg::Ref<qg::RectTransform> rectTransform;
    qg::Ref<qg::GameObject> clickGo;     // may be missing: the overlay keeps its former target
    std::function<void()> complete;      // may be missing: the hole jumps
    qg::Vec3 point{};
    std::string tips;                    // not read by the overlay
};
