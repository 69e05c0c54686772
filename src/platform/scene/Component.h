#pragma once
#include "platform/scene/Ref.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qg {

class GameObject;
class Transform;
class RectTransform;
class FieldVisitor;

// What a component tells about itself in a dump of the scene (the automation driver's "dump").
struct ComponentFacts {
    std::optional<std::string> text;
    std::optional<std::string> sprite;
    std::optional<bool> interactable;
};

// Base of everything attached to a game object. Owned by its object; held by others through Ref.
class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    RectTransform* rectTransform() const;
    const std::string& name() const;
    // The name under which templates know this kind of component ("Image", "Button", ...).
    virtual const char* TypeName() const { return "Component"; }
    // Lists the fields a template may set (derived classes call their base first).
    virtual void Reflect(FieldVisitor&) {}
    // Fills in what a scene dump shows of this component (text, sprite, interactable).
    virtual void Describe(ComponentFacts&) const {}
    // A method that templates may bind an event to, as a std::function of the event's
    // signature (e.g. std::function<void(RectTransform*, int)>); empty when there is none.
    virtual std::any FindMethod(std::string_view /*name*/) { return {}; }

    std::weak_ptr<const Life> LifeToken() const { return life_; }
    bool Alive() const { return life_->alive; }

protected:
    friend class GameObject;
    friend class Scene;
    GameObject* gameObject_ = nullptr;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

} // namespace qg
