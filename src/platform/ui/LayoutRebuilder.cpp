/*
 * Finds the layouts that are out of date and recomputes them. RebuildDirty climbs from every
 * enabled controller and every marked rect to its layout root, hashes what that root's layout
 * depends on, and rebuilds where the hash differs from the stored one or a mark forces it. A
 * rebuild walks the object tree, letting components calculate their sizes and then letting fitters
 * and groups set rects, one axis after the other. The hash is taken again after a rebuild, because
 * the rebuild itself changes values that go into it.
 */
#include "platform/ui/LayoutRebuilder.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <unordered_set>

namespace qg {
namespace {

enum class Property { Min, Preferred, Flexible };

bool Enabled(const Behaviour* b) { return b && b->Alive() && b->isActiveAndEnabled(); }

float Read(const ILayoutElement& e, Property p, int axis) {
    switch (p) {
    case Property::Min: return axis == 0 ? e.minWidth() : e.minHeight();
    case Property::Preferred: return axis == 0 ? e.preferredWidth() : e.preferredHeight();
    case Property::Flexible: return axis == 0 ? e.flexibleWidth() : e.flexibleHeight();
    }
    // Reached only with a value outside the enum; LayoutProperty takes a negative number as no
    // answer.
    return -1;
}

// The highest-priority answer among the object's layout elements (largest at equal priority).
float LayoutProperty(const RectTransform* rect, Property p, int axis, float defaultValue) {
    if (!rect || !rect->gameObject()) return defaultValue;
    float result = defaultValue;
    int maxPriority = INT_MIN;
    for (auto& c : rect->gameObject()->components()) {
        if (!c->Alive()) continue;
        float value;
        int priority;
        // The element test comes first, so a component that is both an ILayoutElement and a Text
        // answers through the interface with its own priority.
        if (auto* e = dynamic_cast<const ILayoutElement*>(c.get())) {
            auto* b = dynamic_cast<const Behaviour*>(c.get());
            if (b && !b->isActiveAndEnabled()) continue;
            priority = e->layoutPriority();
            if (priority < maxPriority) continue;
            value = Read(*e, p, axis);
        } else if (auto* t = dynamic_cast<const Text*>(c.get())) {
            if (!t->isActiveAndEnabled()) continue;
            priority = 0;
            if (priority < maxPriority) continue;
            // A Text asks for no minimum and gives no flexible answer (-1); only its preferred
            // size counts, at priority 0.
            value = p == Property::Min ? 0 : p == Property::Flexible ? -1 : axis == 0 ? t->preferredWidth() : t->preferredHeight();
        } else {
            continue;
        }
        // Skipped before maxPriority rises, so an element without an opinion does not silence
        // lower priorities. With a Text preferring 80, an element of priority 1 answering -1
        // leaves 80, while one answering 50 wins whichever comes first.
        if (value < 0) continue;
        if (priority > maxPriority) {
            result = value;
            maxPriority = priority;
        } else if (value > result) {
            result = value;
        }
    }
    return result;
}

LayoutGroup* EnabledGroup(const GameObject* o) {
    if (!o) return nullptr;
    // Tests only the component's own flag; LayoutRoot and RebuildDirty check separately that the
    // object is active.
    for (auto* g : o->GetComponents<LayoutGroup>())
        if (g->enabled()) return g;
    return nullptr;
}

bool IsController(const GameObject* o) {
    if (EnabledGroup(o)) return true;
    for (auto* f : o->GetComponents<ContentSizeFitter>())
        if (f->enabled()) return true;
    return false;
}

// Sizes asked for, children before their parents.
void CalculatePass(GameObject* o, bool horizontal) {
    // Size and element are read again on each turn, so a callback that adds children leaves no
    // invalid iterator behind.
    for (std::size_t i = 0; i < o->children().size(); ++i) {
        GameObject* child = o->children()[i].get();
        if (child->Alive() && child->activeSelf()) CalculatePass(child, horizontal);
    }
    for (std::size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        auto* e = dynamic_cast<ILayoutElement*>(c);
        if (!e || !c->Alive()) continue;
        // An element that is not a Behaviour has no enabled flag and takes part whenever it is
        // alive.
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->enabled()) continue;
        if (horizontal) e->CalculateLayoutInputHorizontal();
        else e->CalculateLayoutInputVertical();
    }
}

// Sizes and positions set, parents before their children; an object's fitter before its group.
void ControlPass(GameObject* o, bool horizontal) {
    for (auto* f : o->GetComponents<ContentSizeFitter>()) {
        if (!f->enabled()) continue;
        if (horizontal) f->SetLayoutHorizontal();
        else f->SetLayoutVertical();
    }
    // The group arranges children inside this object's rect, so that rect has to be settled by the
    // fitter before.
    for (auto* g : o->GetComponents<LayoutGroup>()) {
        if (!g->enabled()) continue;
        if (horizontal) g->SetLayoutHorizontal();
        else g->SetLayoutVertical();
    }
    for (std::size_t i = 0; i < o->children().size(); ++i) {
        GameObject* child = o->children()[i].get();
        if (child->Alive() && child->activeSelf()) ControlPass(child, horizontal);
    }
}

void RebuildNow(GameObject* o) {
    CalculatePass(o, true);
    ControlPass(o, true);
    CalculatePass(o, false);
    ControlPass(o, false);
}

void MixVec(std::uint64_t& h, Vec2 v) {
    LayoutRebuilder::Mix(h, v.x);
    LayoutRebuilder::Mix(h, v.y);
}

// Everything the layout of `o` depends on (but not where code has moved its children).
void Signature(const GameObject* o, std::uint64_t& h, bool isRoot) {
    // The object's address goes in, so swapping two children of equal size still changes the hash.
    LayoutRebuilder::Mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(o)));
    LayoutRebuilder::Mix(h, static_cast<std::uint64_t>(o->activeSelf()));
    // Nothing below an inactive object is hashed: edits there cause no rebuild, but switching it
    // on or off does.
    if (!o->activeSelf()) return;
    const RectTransform* rt = o->transform();
    // A root with stretched anchors can change size along with its parent while its sizeDelta
    // stays the same.
    if (isRoot) MixVec(h, rt->size());
    MixVec(h, rt->anchorMin());
    MixVec(h, rt->anchorMax());
    MixVec(h, rt->pivot());
    MixVec(h, rt->sizeDelta());
    bool group = false;
    for (auto& owned : o->components()) {
        Component* c = owned.get();
        if (!c->Alive()) continue;
        auto* b = dynamic_cast<Behaviour*>(c);
        bool on = b && b->enabled();
        // LayoutElement and LayoutGroup are ILayoutElements too, so they must be tested before the
        // general case below. Their tags are mixed in before the enabled check, and the settings
        // after it, so toggling a component changes the hash.
        if (auto* le = dynamic_cast<LayoutElement*>(c)) {
            LayoutRebuilder::Mix(h, std::uint64_t{0x4c45});
            if (!on) continue;
            LayoutRebuilder::Mix(h, static_cast<std::uint64_t>(le->ignoreLayout()));
            for (int axis = 0; axis < 2; ++axis)
                for (Property p : {Property::Min, Property::Preferred, Property::Flexible}) LayoutRebuilder::Mix(h, Read(*le, p, axis));
            LayoutRebuilder::Mix(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(le->layoutPriority())));
        } else if (auto* g = dynamic_cast<LayoutGroup*>(c)) {
            LayoutRebuilder::Mix(h, std::uint64_t{0x4c47});
            if (!on) continue;
            group = true;
            g->HashSettings(h);
        } else if (auto* f = dynamic_cast<ContentSizeFitter*>(c)) {
            LayoutRebuilder::Mix(h, std::uint64_t{0x4353});
            if (!on) continue;
            // Packs both modes into one number, apart as long as the horizontal one is below 16:
            // values 2 and 1 give 2 | 16 = 18.
            LayoutRebuilder::Mix(h, static_cast<std::uint64_t>(f->horizontalFit) | static_cast<std::uint64_t>(f->verticalFit) << 4);
        } else if (auto* e = dynamic_cast<ILayoutElement*>(c)) {
            if (b && !on) continue;
            // Calculated here so that the hash sees present values, not those of the last rebuild.
            // Such elements must therefore accept these calls outside a rebuild, on every frame.
            e->CalculateLayoutInputHorizontal();
            e->CalculateLayoutInputVertical();
            for (int axis = 0; axis < 2; ++axis)
                for (Property p : {Property::Min, Property::Preferred, Property::Flexible}) LayoutRebuilder::Mix(h, Read(*e, p, axis));
            LayoutRebuilder::Mix(h, static_cast<std::uint64_t>(static_cast<std::int64_t>(e->layoutPriority())));
        } else if (auto* t = dynamic_cast<Text*>(c)) {
            if (!on) continue;
            LayoutRebuilder::Mix(h, t->preferredWidth());
            LayoutRebuilder::Mix(h, t->preferredHeight());
        }
    }
    // Without an enabled group this object does not arrange its children, and a group or fitter
    // further down has a root of its own.
    if (!group) return;
    for (auto& child : o->children())
        if (child->Alive()) Signature(child.get(), h, false);
}

std::uint64_t SignatureOf(const RectTransform* root) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    Signature(root->gameObject(), h, true);
    return h;
}

int Depth(const GameObject* o) {
    int d = 0;
    for (const GameObject* p = o->parent(); p; p = p->parent()) ++d;
    return d;
}

} // namespace

LayoutRebuilder::LayoutRebuilder() {
    // The scene's destruction hook must come first, so the layout sees the tree as drawn.
    (void)Scene::Current();
    hook_ = Loop::Current()->AddHook(FramePhase::Destroy, [this] { RebuildDirty(); });
}

// The hook captures this, so it must be removed before the rebuilder goes away.
LayoutRebuilder::~LayoutRebuilder() {
    if (Loop* loop = Loop::Current()) loop->RemoveHook(hook_);
}

LayoutRebuilder* LayoutRebuilder::Find() {
    Loop* loop = Loop::Current();
    return loop ? loop->FindService<LayoutRebuilder>() : nullptr;
}

// Each value is folded into the state left by the earlier ones, so order matters as well as
// content. The multiplication carries changes only towards the high bits; the shift brings them
// back down.
void LayoutRebuilder::Mix(std::uint64_t& hash, std::uint64_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL;
    hash *= 0x100000001b3ULL;
    hash ^= hash >> 29;
}

// Compares bits, not numbers: 0 and -0 hash differently, which costs at most a needless rebuild,
// and an unchanged NaN does not look like a change.
void LayoutRebuilder::Mix(std::uint64_t& hash, float value) { Mix(hash, static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value))); }

float LayoutRebuilder::GetMinSize(const RectTransform* rect, int axis) { return LayoutProperty(rect, Property::Min, axis, 0); }

float LayoutRebuilder::GetPreferredSize(const RectTransform* rect, int axis) {
    // An element with a minimum of 120 and a preferred size of 80 yields 120.
    return std::max(GetMinSize(rect, axis), LayoutProperty(rect, Property::Preferred, axis, 0));
}

float LayoutRebuilder::GetFlexibleSize(const RectTransform* rect, int axis) { return LayoutProperty(rect, Property::Flexible, axis, 0); }

bool LayoutRebuilder::IgnoresLayout(const RectTransform* rect) {
    if (!rect || !rect->gameObject()) return false;
    for (auto* le : rect->gameObject()->GetComponents<LayoutElement>())
        if (le->isActiveAndEnabled() && le->ignoreLayout()) return true;
    return false;
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!rect || !rect->Alive()) return;
    GameObject* o = rect->gameObject();
    if (!o->activeInHierarchy()) return;
    RebuildNow(o);
    // Storing the new signature keeps the next frame step from repeating this work; without a
    // rebuilder the layout is still done.
    if (LayoutRebuilder* self = Find()) self->Remember(rect);
}

RectTransform* LayoutRebuilder::LayoutRoot(RectTransform* rect) {
    RectTransform* root = rect;
    // The climb ends at the first parent without an enabled group; a fitter alone on a parent does
    // not continue it.
    for (GameObject* p = rect->gameObject()->parent(); p && EnabledGroup(p) && p->activeInHierarchy(); p = p->parent())
        root = p->transform();
    return root;
}

// One rect may be queued several times; RebuildDirty merges the marks by root.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!rect || !rect->Alive()) return;
    // Without a rebuilder no layout component was ever enabled: there is nothing to redo.
    if (LayoutRebuilder* self = Find()) self->marked_.emplace_back(rect);
}

// A controller stays listed while disabled and is filtered out each frame; it is dropped once its
// reference is dead.
void LayoutRebuilder::Register(Behaviour* controller) {
    for (auto& c : controllers_)
        if (c.Get() == controller) return;
    controllers_.emplace_back(controller);
}

void LayoutRebuilder::Remember(RectTransform* root) {
    // Signatures are looked up by root, so one for a rect inside a larger layout would be of no
    // use.
    if (LayoutRoot(root) != root) return;
    std::uint64_t sig = SignatureOf(root);
    for (auto& r : roots_) {
        if (r.rect.Get() == root) {
            r.signature = sig;
            return;
        }
    }
    roots_.push_back({Ref<RectTransform>(root), sig});
}

void LayoutRebuilder::RebuildDirty() {
    std::erase_if(controllers_, [](const Ref<Behaviour>& c) { return !c; });
    std::vector<RectTransform*> found;
    // A root found first through a controller can still be forced by a later mark, hence a set
    // apart from seen.
    std::unordered_set<RectTransform*> seen, forced;
    auto add = [&](RectTransform* root, bool force) {
        if (seen.insert(root).second) found.push_back(root);
        if (force) forced.insert(root);
    };
    for (auto& c : controllers_)
        if (Enabled(c.Get())) add(LayoutRoot(c->rectTransform()), false);
    for (auto& m : marked_) {
        RectTransform* rect = m.Get();
        if (!rect || !rect->gameObject()->activeInHierarchy()) continue;
        RectTransform* root = LayoutRoot(rect);
        // A mark whose root has neither group nor fitter has nothing to compute and is dropped, as
        // are marks on inactive rects.
        if (IsController(root->gameObject())) add(root, true);
    }
    // Cleared before the rebuilds, so a mark set during one of them waits for the next frame.
    marked_.clear();
    // Outer roots go first, since rebuilding one may resize a root nested deeper. That root's
    // signature is taken only when its turn comes, so it catches the new size in the same frame.
    std::stable_sort(found.begin(), found.end(),
                     [](RectTransform* a, RectTransform* b) { return Depth(a->gameObject()) < Depth(b->gameObject()); });

    std::vector<Root> next;
    next.reserve(found.size());
    for (RectTransform* root : found) {
        std::uint64_t sig = SignatureOf(root);
        auto old = std::find_if(roots_.begin(), roots_.end(), [root](const Root& r) { return r.rect.Get() == root; });
        if (forced.count(root) || old == roots_.end() || old->signature != sig) {
            RebuildNow(root->gameObject());
            // Keeping the hash from before the rebuild would make the root look changed again on
            // the next frame.
            sig = SignatureOf(root);
        }
        next.push_back({Ref<RectTransform>(root), sig});
    }
    // Roots not found this frame are forgotten, so a group that is enabled again later gets
    // rebuilt.
    roots_ = std::move(next);
}

} // namespace qg
