#pragma once
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qg {

class Behaviour;

// A named node of the scene: active flag, parent, ordered children (sibling order is draw
// order, last on top) and components, the first of which is always its RectTransform.
// The parent owns its children; objects without a parent belong to the scene.
class GameObject {
public:
    // A new, active, empty object, last child of `parent` (or a scene root).
    static GameObject* Create(std::string name, Transform* parent = nullptr);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    // Marks an object that outlives scene changes (there is one scene; kept for the record).
    void DontDestroyOnLoad() { persistent_ = true; }
    bool persistent() const { return persistent_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    RectTransform* transform() const { return transform_; }
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    // Scene path from the root, e.g. "PopupLayout/NewGameResult/BtnAd".
    std::string Path() const;
    // A descendant by relative path ("Img/img"), or null.
    GameObject* Find(std::string_view path) const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }
    // Adds an already made component (templates create components by type name).
    Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->Alive()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->Alive()) out.push_back(t);
        return out;
    }
    // Depth-first, this object first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Removed at the end of the frame (children with it); Refs turn null then.
    static void Destroy(GameObject* object);
    static void Destroy(Component* component);
    // At once; for tests and teardown.
    static void DestroyImmediate(GameObject* object);

    bool destroyRequested() const { return destroyRequested_; }
    // The template description this object was built from, if any (lets it be copied).
    const std::shared_ptr<const void>& templateDocument() const { return templateDocument_; }
    const void* templateNode() const { return templateNode_; }
    void SetTemplateSource(std::shared_ptr<const void> document, const void* node) {
        templateDocument_ = std::move(document);
        templateNode_ = node;
    }
    std::weak_ptr<const Life> LifeToken() const { return life_; }
    bool Alive() const { return life_->alive; }

private:
    friend class Transform;
    friend class Scene;
    explicit GameObject(std::string name);

    Component* Attach(std::unique_ptr<Component> component);
    void SetParentInternal(GameObject* newParent, int index);
    std::unique_ptr<GameObject> Detach();
    void ActivationChanged(bool nowActive);
    void DestroyNow();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->Alive()) out.push_back(t);
        for (auto& child : children_) child->CollectInChildren(out, includeInactive);
    }

    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool persistent_ = false;
    bool destroyRequested_ = false;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    RectTransform* transform_ = nullptr;
    std::shared_ptr<const void> templateDocument_;
    const void* templateNode_ = nullptr;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

} // namespace qg
