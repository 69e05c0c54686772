/*
 * Owns the root objects and runs behaviours from two main loop hooks. The Update hook starts and
 * updates registered behaviours in order of registration; the Destroy hook carries out the
 * requests queued by GameObject::Destroy. Behaviours and pending requests are held as Refs, so
 * entries whose target has died read as null and are skipped. A disabled behaviour stays
 * registered and is merely passed over.
 */
#include "platform/scene/Scene.h"

#include "platform/scene/Behaviour.h"

#include <algorithm>
#include <stdexcept>

namespace qg {

Scene::Scene() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("a scene needs a main loop");
    updateHook_ = loop->AddHook(FramePhase::Update, [this] { RunUpdate(); });
    destroyHook_ = loop->AddHook(FramePhase::Destroy, [this] { RunDestroy(); });
}

Scene::~Scene() {
    Clear();
    // Both hooks capture this, so they must leave the loop before the scene is gone.
    if (Loop* loop = Loop::Current()) {
        loop->RemoveHook(updateHook_);
        loop->RemoveHook(destroyHook_);
    }
}

Scene& Scene::Current() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return loop->Service<Scene>();
}

void Scene::Clear() {
    // Runs until no root is left, so roots created by goodbye hooks are torn down as well.
    while (!roots_.empty()) {
        GameObject* last = roots_.back().get();
        if (last->Alive()) last->DestroyNow();
        // Hooks may have added roots: remove exactly this one.
        auto it = std::find_if(roots_.begin(), roots_.end(), [last](auto& p) { return p.get() == last; });
        if (it != roots_.end()) roots_.erase(it);
    }
    behaviours_.clear();
    pendingObjects_.clear();
    pendingComponents_.clear();
}

GameObject* Scene::Find(std::string_view path, bool includeInactive) const {
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    // For "PopupLayout/NewGameResult" a root named "PopupLayout" is asked for "NewGameResult". If
    // that fails, or the result is inactive and unwanted, the next root of the same name is tried.
    for (auto& root : roots_) {
        if (!root->Alive() || root->name() != first) continue;
        GameObject* found = slash == std::string_view::npos ? root.get() : root->Find(path.substr(slash + 1));
        if (found && (includeInactive || found->activeInHierarchy())) return found;
    }
    return nullptr;
}

void Scene::AddRoot(std::unique_ptr<GameObject> object, int index) {
    object->parent_ = nullptr;
    // With three roots, -1 and 7 both become 3, which appends.
    if (index < 0 || index > static_cast<int>(roots_.size())) index = static_cast<int>(roots_.size());
    roots_.insert(roots_.begin() + index, std::move(object));
}

std::unique_ptr<GameObject> Scene::TakeRoot(GameObject* object) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [object](auto& p) { return p.get() == object; });
    if (it == roots_.end()) return nullptr;
    auto owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

void Scene::Register(Behaviour* behaviour) {
    // The flag survives disabling, so enabling again adds no second entry and Update still runs
    // once a frame.
    if (behaviour->registered_) return;
    behaviour->registered_ = true;
    behaviours_.emplace_back(behaviour);
}

void Scene::RequestDestroy(GameObject* object) { pendingObjects_.emplace_back(object); }
void Scene::RequestDestroy(Component* component) { pendingComponents_.emplace_back(component); }

void Scene::RunUpdate() {
    // Fixed before any hook runs: behaviours registered during this update wait for the next one.
    // The loops also test the current size, in case a hook shortens the list.
    std::size_t count = behaviours_.size();
    for (std::size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i].Get();
        if (b && !b->started_ && b->isActiveAndEnabled()) {
            b->started_ = true;
            b->Start();
        }
    }
    // A second pass, so the Starts due now come before the first Update. A behaviour that became
    // active only after its turn above has started_ false and waits.
    for (std::size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i].Get();
        if (b && b->started_ && b->isActiveAndEnabled()) b->Update();
    }
    // Forget destroyed behaviours, keeping the order of the rest.
    std::erase_if(behaviours_, [](const Ref<Behaviour>& r) { return !r; });
}

void Scene::SendApplicationPause(bool paused) {
    // The size is read anew, so behaviours registered by a handler are told too; Start need not
    // have run.
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        if (Behaviour* b = behaviours_[i].Get(); b && b->isActiveAndEnabled()) b->OnApplicationPause(paused);
}

void Scene::SendApplicationQuit() {
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        if (Behaviour* b = behaviours_[i].Get(); b && b->isActiveAndEnabled()) b->OnApplicationQuit();
}

void Scene::RunDestroy() {
    // Hooks may queue more components, which this same loop still reaches. One queued twice reads
    // as null the second time.
    for (std::size_t i = 0; i < pendingComponents_.size(); ++i) {
        Component* c = pendingComponents_[i].Get();
        if (!c) continue;
        GameObject* owner = c->gameObject();
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            b->routines_.StopAll();
            if (b->onEnableCalled_) {
                b->onEnableCalled_ = false;
                b->OnDisable();
            }
            if (b->awoken_) b->OnDestroy();
        }
        // Cleared before the cancel, so work ending there already sees Refs to this component as
        // null.
        c->life_->alive = false;
        if (auto* b = dynamic_cast<Behaviour*>(c)) b->lifetime_.Cancel();
        auto& list = owner->components_;
        // Frees the component, so c must not be used after this.
        list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
    }
    pendingComponents_.clear();
    // Objects come after components; a component queued by a hook in this loop waits for the next
    // run, unless it dies with its object.
    for (std::size_t i = 0; i < pendingObjects_.size(); ++i) {
        GameObject* o = pendingObjects_[i].Get();
        if (!o) continue;  // went with a parent destroyed before it
        o->DestroyNow();
        o->Detach();
    }
    pendingObjects_.clear();
    std::erase_if(behaviours_, [](const Ref<Behaviour>& r) { return !r; });
}

} // namespace qg
