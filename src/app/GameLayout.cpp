#include "app/GameLayout.h"

#include "platform/host/Engine.h"
#include "platform/scene/GameObject.h"

void GameLayout::CreateLayers(qg::Engine& engine) {
    PageLayout().Reset(engine.CreateCanvasRoot("PageLayout", 0)->transform());
    PopupLayout().Reset(engine.CreateCanvasRoot("PopupLayout", 1)->transform());
    GuideLayout().Reset(engine.CreateCanvasRoot("GuideLayout", 2)->transform());
    TopLayout().Reset(engine.CreateCanvasRoot("TopLayout", 3)->transform());
}

void GameLayout::PlaceStretched(qg::GameObject* object, qg::RectTransform* layer) {
    if (!object || !layer) return;
    qg::RectTransform* rect = object->transform();
    if (rect->parent() != layer) rect->SetParent(layer, true);
    // Anchored to the layer's corners: a template whose root has a fixed size at the centre
    // would otherwise end up with no size, and its backdrop would neither dim nor catch taps.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    rect->SetLocalScale({1, 1, 0});
    object->SetActive(true);
}
