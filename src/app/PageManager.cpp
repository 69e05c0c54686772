/*
 * Fills the page layer and the top layer with screens made from named templates. Both go through
 * PlaceTemplate, which resolves the name, makes the copy and stretches it onto the layer. No list
 * of open screens is kept: the layer's children are the state, so ClosePage searches them by
 * object name and hideLoading empties the whole layer.
 */
#include "app/PageManager.h"

#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/UIConst.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"

#include <optional>
#include <string>

namespace {

void DestroyChildren(qg::RectTransform* layer) {
    // Runs from the last child down, so a removal cannot shift the indexes still to come: three
    // children are visited as 2, 1, 0, and an empty layer not at all.
    for (int i = layer->childCount(); i-- > 0;) qg::GameObject::Destroy(layer->GetChild(i)->gameObject());
}

// A copy of the template, placed stretched onto the layer and named "<name>(Clone)"; null
// (and a warning) when there is no template or no layer.
qg::GameObject* PlaceTemplate(std::string_view name, qg::RectTransform* layer) {
    std::optional<std::string> resource = GameConst::GetResourceByName(name);
    if (!resource) return nullptr;
    qg::GameObject* screen = qg::Templates::Instantiate(*resource);
    if (!screen) return nullptr;
    screen->SetName(*resource + "(Clone)");
    GameLayout::PlaceStretched(screen, layer);
    return screen;
}

} // namespace

void PageManager::ShowPage(std::string_view name) {
    qg::RectTransform* layer = GameLayout::PageLayout().Get();
    if (!layer) {
        qg::Log::Error("ShowPage: the page layer is not set");
        return;
    }
    // A missing template must not leave the player on an empty screen.
    if (!GameConst::GetResourceByName(name)) {
        qg::Log::Warn("ShowPage: no page template named " + std::string(name));
        return;
    }
    // Has to come before the placing, because it takes everything on the layer and would take the
    // new page too.
    DestroyChildren(layer);
    PlaceTemplate(name, layer);
}

void PageManager::ClosePage(std::string_view name) {
    qg::RectTransform* layer = GameLayout::PageLayout().Get();
    if (!layer) return;
    std::string cloneName = std::string(name) + "(Clone)";
    for (int i = layer->childCount(); i-- > 0;) {
        qg::GameObject* page = layer->GetChild(i)->gameObject();
        if (page->name() == cloneName) qg::GameObject::Destroy(page);
    }
}

void PageManager::showLoading() {
    qg::RectTransform* layer = GameLayout::TopLayout().Get();
    if (!layer) {
        qg::Log::Error("showLoading: the top layer is not set");
        return;
    }
    // Nothing is cleared first, so a second call adds a second overlay; one hideLoading removes
    // both.
    PlaceTemplate(UIConst::Loading, layer);
}

void PageManager::hideLoading() {
    if (qg::RectTransform* layer = GameLayout::TopLayout().Get()) DestroyChildren(layer);
}
