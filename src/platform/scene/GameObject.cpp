/*
 * Builds the object tree and runs the behaviour hooks that changes in it call for. An object is
 * held by one unique_ptr, in its parent's children_ or the scene's roots, and Detach takes it out
 * of there. SetActive and SetParentInternal compare activity in the hierarchy before and after the
 * change, and ActivationChanged walks the subtree only when it differs. Destroy merely queues a
 * request with the scene; DestroyNow runs the final hooks, and removal from the owner then frees
 * the memory.
 */
#include "platform/scene/GameObject.h"

#include "platform/core/Log.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Scene.h"

#include <algorithm>

namespace qg {

GameObject::GameObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_unique<RectTransform>();
    transform_ = t.get();
    t->gameObject_ = this;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    life_->alive = false;
    for (auto& c : components_) c->life_->alive = false;
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    std::unique_ptr<GameObject> owned(new GameObject(std::move(name)));
    GameObject* raw = owned.get();
    Scene::Current().AddRoot(std::move(owned));
    // The object becomes a root first because Detach can only move something that already has an
    // owner; -1 puts it last among the children.
    if (parent) raw->SetParentInternal(parent->gameObject(), -1);
    return raw;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

std::string GameObject::Path() const {
    std::string path = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) path = o->name_ + "/" + path;
    return path;
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* at = this;
    // For "Img/img" the first pass matches "Img" and leaves "img", the second leaves an empty path
    // and ends. An empty path yields this object itself. Among siblings of equal name only the
    // first living one is followed, without backtracking.
    while (!path.empty() && at) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& child : at->children_) {
            if (child->Alive() && child->name_ == part) {
                next = child.get();
                break;
            }
        }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(at);
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    // On an inactive object no hook runs yet; ActivationChanged calls Awake when the object first
    // becomes active.
    if (auto* b = dynamic_cast<Behaviour*>(raw); b && activeInHierarchy()) {
        b->awoken_ = true;
        b->Awake();
        // Awake may have switched off the behaviour or its object, so the state is tested again.
        if (b->enabled_ && b->Alive() && activeInHierarchy()) {
            b->onEnableCalled_ = true;
            Scene::Current().Register(b);
            b->OnEnable();
        }
    }
    return raw;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool before = activeInHierarchy();
    activeSelf_ = active;
    Scene::MarkChanged();
    bool after = activeInHierarchy();
    // Under an inactive parent both values are false, so only the flag changes and no hook runs.
    if (before != after) ActivationChanged(after);
}

// Walks the subtree whose hierarchy activity just changed, parents first.
void GameObject::ActivationChanged(bool nowActive) {
    // Indexed, with the size read anew, because a hook may add components and so move the vector's
    // storage.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(components_[i].get());
        if (!b || !b->Alive()) continue;
        if (nowActive) {
            if (!b->awoken_) {
                b->awoken_ = true;
                b->Awake();
            }
            if (b->enabled_ && !b->onEnableCalled_ && activeInHierarchy()) {
                b->onEnableCalled_ = true;
                Scene::Current().Register(b);
                b->OnEnable();
            }
        } else {
            // Outside the onEnableCalled_ test because StartCoroutine does not ask for enabled_: a
            // disabled behaviour can have routines to stop too.
            b->routines_.StopAll();
            if (b->onEnableCalled_) {
                b->onEnableCalled_ = false;
                b->OnDisable();
            }
        }
        // The nested change has already walked the subtree with the new state; going on would send
        // the children the old one.
        if (activeInHierarchy() != nowActive) return;  // a hook changed it again
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        GameObject* child = children_[i].get();
        // A child switched off on its own keeps its state.
        if (child->Alive() && child->activeSelf_) child->ActivationChanged(nowActive);
    }
}

void GameObject::SetParentInternal(GameObject* newParent, int index) {
    if (transform()) transform()->Reordered();
    else Scene::MarkChanged();
    // Read before Detach, which clears parent_ and with it the activity inherited from there.
    bool before = activeInHierarchy();
    std::unique_ptr<GameObject> self = Detach();
    if (!self) return;
    if (newParent) {
        auto& kids = newParent->children_;
        // Detach has already run, so the index counts the siblings without this object: moving the
        // first of three to index 2 makes it last. Negative or too large values also mean last.
        if (index < 0 || index > static_cast<int>(kids.size())) index = static_cast<int>(kids.size());
        self->parent_ = newParent;
        kids.insert(kids.begin() + index, std::move(self));
    } else {
        Scene::Current().AddRoot(std::move(self), index);
    }
    bool after = activeInHierarchy();
    if (before != after) ActivationChanged(after);
}

std::unique_ptr<GameObject> GameObject::Detach() {
    if (!parent_) return Scene::Current().TakeRoot(this);
    auto& kids = parent_->children_;
    auto it = std::find_if(kids.begin(), kids.end(), [this](auto& p) { return p.get() == this; });
    if (it == kids.end()) return nullptr;
    // Ownership leaves the slot first, so erasing the slot does not destroy the object.
    std::unique_ptr<GameObject> self = std::move(*it);
    kids.erase(it);
    parent_ = nullptr;
    return self;
}

void GameObject::Destroy(GameObject* object) {
    // destroyRequested_ keeps repeated calls from queueing the object twice.
    if (!object || !object->Alive() || object->destroyRequested_) return;
    object->destroyRequested_ = true;
    Scene::Current().RequestDestroy(object);
}

void GameObject::Destroy(Component* component) {
    if (!component || !component->Alive()) return;
    if (component == component->gameObject()->transform()) {
        Log::Warn("a transform cannot be destroyed on its own: destroy its object");
        return;
    }
    Scene::Current().RequestDestroy(component);
}

void GameObject::DestroyImmediate(GameObject* object) {
    if (!object || !object->Alive()) return;
    // The hooks run while the object is still in the tree, so they can still use its parent and
    // path.
    object->DestroyNow();
    object->Detach();  // frees the object and its subtree
}

// Runs the goodbye hooks of this subtree (last child first) and marks everything dead; the
// caller then frees it by removing it from its owner.
void GameObject::DestroyNow() {
    // Taken before the children's hooks, which could change it; OnDisable below depends on the
    // state the teardown began with.
    bool wasActive = activeInHierarchy();
    for (std::size_t i = children_.size(); i-- > 0;) {
        // A child's hooks may shorten children_, so the index is checked again.
        if (i < children_.size() && children_[i]->Alive()) children_[i]->DestroyNow();
    }
    for (auto& c : components_) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b || !b->Alive()) continue;
        b->routines_.StopAll();
        if (b->onEnableCalled_ && wasActive) {
            b->onEnableCalled_ = false;
            b->OnDisable();
        }
    }
    // A separate pass, so the OnDisable calls of this object's behaviours come before its first
    // OnDestroy.
    for (auto& c : components_) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && b->Alive() && b->awoken_) b->OnDestroy();
    }
    // From here Refs read as null, though the memory stays until the owner lets go.
    for (auto& c : components_) c->life_->alive = false;
    life_->alive = false;
    // Work tied to the behaviours ends last; what it runs on ending may touch this object.
    std::vector<Behaviour*> ending;
    for (auto& c : components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) ending.push_back(b);
    // Walks the separate list, so work that changes components_ as it ends does not disturb this
    // loop.
    for (Behaviour* b : ending) b->lifetime_.Cancel();
    Scene::MarkChanged();
}

} // namespace qg
