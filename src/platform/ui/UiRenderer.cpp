#include "platform/ui/UiRenderer.h"

#include "platform/core/Loop.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

#include <algorithm>

namespace qg {
namespace {

Rect WorldBounds(const Affine2D& m, Rect r) { return m.ApplyBounds(r); }

} // namespace

void UiRenderer::SetClearColor(Color color) {
    if (color == clearColor_) return;
    clearColor_ = color;
    clearColorChanged_ = true;
}

bool UiRenderer::DrawIfNeeded(Renderer& renderer) {
    bool dirty = Scene::ConsumeDirty();
    if (!dirty && !renderer.NeedsRedraw() && !clearColorChanged_) return false;
    Draw(renderer);
    renderer.Present();
    return true;
}

void UiRenderer::Draw(Renderer& renderer) {
    clearColorChanged_ = false;
    graphicsDrawn_ = 0;
    renderer.Clear(clearColor_);
    if (Loop::Current()) {
        std::size_t clipDepth = renderer.ClipDepth();
        roots_ = Canvas::RootsInDrawOrder();
        for (GameObject* root : roots_) Walk(*root, nullptr, renderer);
        // A graphic that left a clip behind must not cut the next frame.
        while (renderer.ClipDepth() > clipDepth) renderer.PopClip();
        roots_.clear();
    }
    ++framesDrawn_;
}

void UiRenderer::Walk(GameObject& object, const Node* parent, Renderer& renderer) {
    if (!object.activeSelf() || !object.Alive()) return;

    // One pass over the components: the canvas group, a mask, the graphic(s).
    float alpha = parent ? parent->alpha : 1;
    Graphic* graphic = nullptr;
    int graphics = 0;
    bool clips = false;
    bool showGraphic = true;
    RectTransform* t = object.transform();
    for (const auto& owned : object.components()) {
        Component* c = owned.get();
        if (c == t || !c->Alive()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c)) {
            if (!graphic) graphic = g;
            ++graphics;
        } else if (auto* group = dynamic_cast<CanvasGroup*>(c)) {
            if (group->enabled()) alpha = group->ignoreParentGroups ? group->alpha() : alpha * group->alpha();
        } else if (auto* rectMask = dynamic_cast<RectMask2D*>(c)) {
            clips = clips || rectMask->enabled();
        } else if (auto* mask = dynamic_cast<Mask*>(c)) {
            if (mask->enabled()) {
                clips = true;
                showGraphic = mask->showMaskGraphic;
            }
        }
    }
    if (!(alpha > 0)) return;  // nothing below can show

    // The same layout rules as RectTransform, worked out from the parent's results.
    Vec2 aMin = t->anchorMin(), aMax = t->anchorMax(), pivot = t->pivot(), sizeDelta = t->sizeDelta();
    Vec2 ps = parent ? parent->size : Vec2{};
    Node node;
    node.size = {ps.x * (aMax.x - aMin.x) + sizeDelta.x, ps.y * (aMax.y - aMin.y) + sizeDelta.y};
    node.pivot = pivot;
    node.alpha = alpha;
    Vec2 position = t->anchoredPosition();
    if (parent) {
        position += Vec2{-parent->pivot.x * ps.x + ps.x * Lerp(aMin.x, aMax.x, pivot.x),
                         -parent->pivot.y * ps.y + ps.y * Lerp(aMin.y, aMax.y, pivot.y)};
    }
    Vec3 scale = t->localScale();
    Affine2D local = Affine2D::Trs(position, t->localRotationZ(), {scale.x, scale.y});
    node.world = parent ? parent->world * local : local;
    Rect rect{-pivot.x * node.size.x, -pivot.y * node.size.y, node.size.x, node.size.y};

    if (graphic && showGraphic) {
        if (graphics == 1) {
            DrawGraphic(*graphic, renderer, node, rect);
        } else {
            for (const auto& owned : object.components())
                if (auto* g = dynamic_cast<Graphic*>(owned.get()); g && g->Alive()) DrawGraphic(*g, renderer, node, rect);
        }
    }

    const auto& children = object.children();
    if (children.empty()) return;
    if (clips) renderer.PushClip(WorldBounds(node.world, rect));
    for (std::size_t i = 0; i < children.size(); ++i) Walk(*children[i], &node, renderer);
    if (clips) renderer.PopClip();
}

void UiRenderer::DrawGraphic(Graphic& graphic, Renderer& renderer, const Node& node, Rect rect) {
    if (!graphic.enabled()) return;
    UiDrawContext context{renderer, node.alpha, node.world, rect, true};
    graphic.Draw(context);
    ++graphicsDrawn_;
}

} // namespace qg
