/*
 * Draws the UI's object trees, repainting only the pixels that changed when it can. One walk works
 * out each object's place, alpha and clip and lists draw and clip operations; a graphic's inputs
 * are compared with its record from the last walk, and differences add rectangles to the damage
 * list. The operations are then replayed, once for a whole frame or once per damaged rectangle.
 * Records carry the number of the walk that last reached them, which is how vanished graphics are
 * found. Operations point at graphics and records, so they must be replayed before either goes
 * away.
 */
#include "platform/ui/UiRenderer.h"

#include "platform/core/Loop.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

#include <algorithm>
#include <limits>

namespace qg {
namespace {

Rect WorldBounds(const Affine2D& m, Rect r) { return m.ApplyBounds(r); }

} // namespace

// The clear colour lies behind everything, so a change forces a whole frame; setting the same
// colour again costs nothing.
void UiRenderer::SetClearColor(Color color) {
    if (color == clearColor_) return;
    clearColor_ = color;
    clearColorChanged_ = true;
}

bool UiRenderer::DrawIfNeeded(Renderer& renderer) {
    // Both flags are taken before either is tested, so neither is left over to trigger another
    // frame.
    bool dirty = Scene::ConsumeDirty();
    bool all = Scene::ConsumeRedrawAll();
    if (!dirty && !all && !renderer.NeedsRedraw() && !clearColorChanged_) return false;
    // Partial drawing needs the last frame's pixels and records made with this same renderer;
    // lacking either, or with everything asked for anew, the whole output is drawn.
    bool whole = all || renderer.NeedsRedraw() || clearColorChanged_ || !damageTracking_ || !renderer.KeepsFrame() ||
                 framesDrawn_ == 0 || rendererId_ != renderer.Id();
    if (whole) {
        Draw(renderer);
        renderer.Present();
        return true;
    }
    damage_.clear();
    std::size_t clipDepth = renderer.ClipDepth();
    roots_ = Loop::Current() ? Canvas::RootsInDrawOrder() : std::vector<GameObject*>{};
    if (roots_ != lastRoots_) {
        // The canvases changed places: nothing to compare with.
        Draw(renderer);
        renderer.Present();
        return true;
    }
    ops_.clear();
    ++walks_;
    PixelSize size = renderer.OutputSize();
    PixelRect output{0, 0, size.width, size.height};
    for (GameObject* root : roots_) Collect(*root, nullptr, renderer, false);
    while (renderer.ClipDepth() > clipDepth) renderer.PopClip();
    // A record this walk did not reach belongs to a graphic that was removed, hidden or disabled,
    // and the place it occupied must be repainted. No operation points at such a record, so the
    // replay does not miss it.
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->second.frame != walks_) {
            AddDamage(it->second.bounds, output);
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
    roots_.clear();
    // Something was marked dirty but no graphic differs, so the frame on screen stays and Present
    // is not called.
    if (damage_.empty()) return false;

    graphicsDrawn_ = 0;
    counted_.assign(ops_.size(), 0);
    for (const PixelRect& area : damage_) {
        renderer.SetDamageClip(area);
        renderer.ClearArea(area, clearColor_);
        Replay(renderer, &area, false);
        while (renderer.ClipDepth() > clipDepth) renderer.PopClip();
    }
    renderer.SetDamageClip(std::nullopt);
    lastWhole_ = false;
    ++framesDrawn_;
    renderer.Present();
    return true;
}

// Leaves Present to the caller. Bounds are not measured beforehand, as they are for a partial
// frame, but taken from the real drawing during the replay.
void UiRenderer::Draw(Renderer& renderer) {
    clearColorChanged_ = false;
    graphicsDrawn_ = 0;
    rendererId_ = renderer.Id();
    renderer.Clear(clearColor_);
    ops_.clear();
    ++walks_;
    if (Loop::Current()) {
        std::size_t clipDepth = renderer.ClipDepth();
        roots_ = Canvas::RootsInDrawOrder();
        for (GameObject* root : roots_) Collect(*root, nullptr, renderer, true);
        while (renderer.ClipDepth() > clipDepth) renderer.PopClip();
        counted_.assign(ops_.size(), 0);
        Replay(renderer, nullptr, true);
        // A graphic that left a clip behind must not cut the next frame.
        while (renderer.ClipDepth() > clipDepth) renderer.PopClip();
        lastRoots_ = roots_;
        roots_.clear();
    }
    std::erase_if(records_, [this](const auto& entry) { return entry.second.frame != walks_; });
    PixelSize size = renderer.OutputSize();
    damage_.assign(1, PixelRect{0, 0, size.width, size.height});
    lastWhole_ = true;
    ++framesDrawn_;
}

void UiRenderer::Collect(GameObject& object, const Node* parent, Renderer& renderer, bool whole) {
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
            // Under a parent alpha of 0.5, a group at 0.4 gives 0.2, or 0.4 if it ignores its
            // parents.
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
    // The negated test also drops a NaN alpha.
    if (!(alpha > 0)) return;  // nothing below can show

    // The same layout rules as RectTransform, worked out from the parent's results.
    Vec2 aMin = t->anchorMin(), aMax = t->anchorMax(), pivot = t->pivot(), sizeDelta = t->sizeDelta();
    Vec2 ps = parent ? parent->size : Vec2{};
    Node node;
    // A 200 wide parent with anchors at 0.25 and 0.75 and a sizeDelta of 20 gives 100 + 20 = 120.
    // Equal anchors, or no parent, leave just sizeDelta.
    node.size = {ps.x * (aMax.x - aMin.x) + sizeDelta.x, ps.y * (aMax.y - aMin.y) + sizeDelta.y};
    node.pivot = pivot;
    node.alpha = alpha;
    // Stamps only grow: a move in the order anywhere above changes the largest one.
    node.order = std::max(parent ? parent->order : 0, t->orderStamp());
    Vec2 position = t->anchoredPosition();
    // Moves the origin from the parent's pivot to the anchor point. With that parent, its pivot at
    // 0.5 and this pivot at 0, x shifts by -100 + 50 = -50.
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
            Note(*graphic, renderer, node, rect, whole);
        } else {
            for (const auto& owned : object.components())
                if (auto* g = dynamic_cast<Graphic*>(owned.get()); g && g->Alive()) Note(*g, renderer, node, rect, whole);
        }
    }

    const auto& children = object.children();
    if (children.empty()) return;
    // Pushed after the object's own graphic was noted, so a mask cuts its children and not itself.
    // The renderer gets the clip now, for ClipInPixels in Note, and the list gets it for the
    // replay.
    if (clips) {
        Rect clip = WorldBounds(node.world, rect);
        renderer.PushClip(clip);
        ops_.push_back(Op{Op::Kind::PushClip, nullptr, nullptr, {}, clip, 1});
    }
    for (std::size_t i = 0; i < children.size(); ++i) Collect(*children[i], &node, renderer, whole);
    if (clips) {
        renderer.PopClip();
        ops_.push_back(Op{Op::Kind::PopClip, nullptr, nullptr, {}, {}, 1});
    }
}

void UiRenderer::Note(Graphic& graphic, Renderer& renderer, const Node& node, Rect rect, bool whole) {
    if (!graphic.enabled()) return;
    const Affine2D& m = node.world;
    // Holds what the picture depends on. An input to Draw that is missing here could change
    // without the graphic being repainted.
    Key key;
    key.values = {m.a, m.b, m.c, m.d, m.tx, m.ty, rect.x, rect.y, rect.width, rect.height, node.alpha};
    key.clip = renderer.ClipInPixels();
    key.order = node.order;
    key.version = graphic.drawVersion();
    key.content = graphic.contentVersion();

    auto [it, added] = records_.try_emplace(&graphic);
    Record& record = it->second;
    PixelSize size = renderer.OutputSize();
    PixelRect output{0, 0, size.width, size.height};
    if (!added && record.graphic.Get() != &graphic) {
        // A graphic that went, and another one made where it was.
        if (!whole) AddDamage(record.bounds, output);
        added = true;
    }
    bool same = !added && record.key == key;
    if (added) record.graphic.Reset(&graphic);
    if (!same && !whole) {
        // Where it lands now, found by drawing it with the renderer measuring.
        renderer.SetMeasuring(true);
        // Throws away what was touched before, so the next call reports this graphic alone.
        renderer.TakeTouched();
        UiDrawContext context{renderer, node.alpha, node.world, rect, true};
        graphic.Draw(context);
        PixelRect bounds = renderer.TakeTouched();
        renderer.SetMeasuring(false);
        // The old and the new place both need paint: moving from x 0-10 to 20-30 uncovers the
        // first and covers the second.
        if (!added) AddDamage(record.bounds, output);
        AddDamage(bounds, output);
        record.bounds = bounds;
    }
    record.key = key;
    record.frame = walks_;
    ops_.push_back(Op{Op::Kind::Draw, &graphic, &record, node.world, rect, node.alpha});
}

void UiRenderer::AddDamage(PixelRect r, const PixelRect& output) {
    r = r.Intersection(output);
    if (r.Empty()) return;
    // Overlapping rectangles become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < damage_.size(); ++i) {
            if (damage_[i].Intersects(r)) {
                // The union can reach rectangles that `r` did not, so the scan restarts; each
                // round removes one entry, so it ends.
                r = r.Union(damage_[i]);
                damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    damage_.push_back(r);
    // Too many: join the two whose union adds the fewest pixels.
    while (damage_.size() > kMaxDamageRects) {
        std::size_t bi = 0, bj = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < damage_.size(); ++i) {
            for (std::size_t j = i + 1; j < damage_.size(); ++j) {
                // Two 10 by 10 squares side by side with a 10 pixel gap cost 300 - 200 = 100 extra
                // pixels.
                long long added = damage_[i].Union(damage_[j]).Area() - damage_[i].Area() - damage_[j].Area();
                if (added < best) {
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        }
        // The join may overlap other entries; shared pixels are then painted twice with the same
        // result, since each area is cleared first.
        damage_[bi] = damage_[bi].Union(damage_[bj]);
        damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

void UiRenderer::Replay(Renderer& renderer, const PixelRect* area, bool record) {
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        Op& op = ops_[i];
        switch (op.kind) {
        // Clips are replayed even when the draws between them are skipped, to keep pushes and pops
        // paired.
        case Op::Kind::PushClip: renderer.PushClip(op.rect); break;
        case Op::Kind::PopClip: renderer.PopClip(); break;
        case Op::Kind::Draw: {
            if (area && !op.record->bounds.Intersects(*area)) break;
            UiDrawContext context{renderer, op.alpha, op.world, op.rect, true};
            if (record) renderer.TakeTouched();
            op.graphic->Draw(context);
            if (record) op.record->bounds = renderer.TakeTouched();
            // A graphic crossing several areas is drawn in each but counted once.
            if (!counted_[i]) {
                counted_[i] = 1;
                ++graphicsDrawn_;
            }
            break;
        }
        }
    }
}

} // namespace qg
