#pragma once
#include "platform/core/GameContext.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

namespace qg {
class Engine;
class GameObject;
}

// The four UI layer roots, drawn back to front: pages, popups, tutorial overlays and the top
// layer (which carries only the start-up loading overlay). Set once at start-up.
class GameLayout {
public:
    static qg::Ref<qg::RectTransform>& PageLayout() {
        struct Slot {
            qg::Ref<qg::RectTransform> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static qg::Ref<qg::RectTransform>& PopupLayout() {
        struct Slot {
            qg::Ref<qg::RectTransform> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static qg::Ref<qg::RectTransform>& GuideLayout() {
        struct Slot {
            qg::Ref<qg::RectTransform> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static qg::Ref<qg::RectTransform>& TopLayout() {
        struct Slot {
            qg::Ref<qg::RectTransform> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // Makes the four roots as full-canvas canvases named like the fields, sorted 0 to 3,
    // and sets the fields to them (for the start scene and for tests).
    static void CreateLayers(qg::Engine& engine);

    // Places a screen stretched onto a layer: attached to it (keeping its world position; an
    // object already on that layer keeps its place among its siblings), corner offsets zero so
    // that it fills the layer, scale (1, 1, 0), active.
    static void PlaceStretched(qg::GameObject* object, qg::RectTransform* layer);
};
