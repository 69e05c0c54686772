#include "platform/ui/Graphic.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"

#include <algorithm>

namespace qg {

void Graphic::SetColor(Color c) {
    if (c == color_) return;
    color_ = c;
    Scene::MarkDirty();
}

void Graphic::SetAlpha(float a) {
    Color c = color_;
    c.a = a;
    SetColor(c);
}

bool Graphic::IsRaycastLocationValid(Vec2 worldPoint) const {
    RectTransform* rt = rectTransform();
    return rt && rt->ContainsWorldPoint(worldPoint);
}

void Graphic::SetVerticesDirty() { Scene::MarkDirty(); }

void Graphic::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("color", color_);
    v.Field("raycastTarget", raycastTarget);
}

void Graphic::OnEnable() { Scene::MarkDirty(); }
void Graphic::OnDisable() { Scene::MarkDirty(); }

std::vector<GameObject*> Canvas::RootsInDrawOrder() {
    std::vector<std::pair<Canvas*, GameObject*>> found;
    for (auto& root : Scene::Current().roots()) {
        if (!root->Alive() || !root->activeSelf()) continue;
        if (auto* c = root->GetComponent<Canvas>(); c && c->enabled()) found.emplace_back(c, root.get());
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first->sortingOrder < b.first->sortingOrder; });
    std::vector<GameObject*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
}

void CanvasGroup::SetAlpha(float a) {
    if (a == alpha_) return;
    alpha_ = a;
    Scene::MarkDirty();
}

void CanvasGroup::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    float a = alpha_;
    v.Field("alpha", a);
    alpha_ = a;
    v.Field("interactable", interactable);
    v.Field("blocksRaycasts", blocksRaycasts);
    v.Field("ignoreParentGroups", ignoreParentGroups);
}

} // namespace qg
