#pragma once
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/scene/Ref.h"

#include <any>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qg {

class GameObject;
class Component;

// What a component says about the fields that a template may set: each component's Reflect
// lists them by name. Fields that hold other objects of the same template are bound by path
// (e.g. "BtnRemove": "Bottom/BtnRemove"), resolved once the whole tree exists.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void Field(std::string_view name, bool& value) = 0;
    virtual void Field(std::string_view name, int& value) = 0;
    virtual void Field(std::string_view name, float& value) = 0;
    virtual void Field(std::string_view name, std::string& value) = 0;
    virtual void Field(std::string_view name, Vec2& value) = 0;
    virtual void Field(std::string_view name, Vec3& value) = 0;
    virtual void Field(std::string_view name, Color& value) = 0;
    virtual void Field(std::string_view name, std::vector<std::string>& value) = 0;
    // An enumeration written in templates by its names.
    virtual void EnumField(std::string_view name, int& value, std::initializer_list<std::pair<const char*, int>> names) = 0;
    // A path to one object; `assign` receives it (or null) and says whether it fits.
    virtual void ObjectField(std::string_view name, const std::function<bool(GameObject*)>& assign) = 0;
    // A list of paths.
    virtual void ObjectListField(std::string_view name, const std::function<void(const std::vector<GameObject*>&)>& assign) = 0;
    // Listeners bound in the template: each entry names an object, one of its components by
    // type name and a method of it; `bind` receives the component and the method's name.
    virtual void BindingField(std::string_view name, const std::function<bool(qg::Component*, const std::string&)>& bind) = 0;

    // An event whose listeners the template binds to methods of other components (found
    // with Component::FindMethod). A listener does nothing once its component is destroyed.
    template <class... Args>
    void Listeners(std::string_view name, Event<Args...>& event);

    template <class E>
    void Enum(std::string_view name, E& value, std::initializer_list<std::pair<const char*, int>> names) {
        int v = static_cast<int>(value);
        EnumField(name, v, names);
        value = static_cast<E>(v);
    }
    void Object(std::string_view name, Ref<GameObject>& ref);
    template <class T>
    void Component(std::string_view name, Ref<T>& ref);
    template <class T>
    void ComponentList(std::string_view name, std::vector<Ref<T>>& list);
    void ObjectList(std::string_view name, std::vector<Ref<GameObject>>& list);
};

} // namespace qg

#include "platform/scene/GameObject.h"

namespace qg {

inline void FieldVisitor::Object(std::string_view name, Ref<GameObject>& ref) {
    ObjectField(name, [&ref](GameObject* o) {
        ref.Reset(o);
        return true;
    });
}

template <class T>
void FieldVisitor::Component(std::string_view name, Ref<T>& ref) {
    ObjectField(name, [&ref](GameObject* o) {
        T* c = o ? o->GetComponent<T>() : nullptr;
        ref.Reset(c);
        return o == nullptr || c != nullptr;
    });
}

template <class T>
void FieldVisitor::ComponentList(std::string_view name, std::vector<Ref<T>>& list) {
    ObjectListField(name, [&list](const std::vector<GameObject*>& objects) {
        list.clear();
        for (GameObject* o : objects) list.emplace_back(o ? o->GetComponent<T>() : nullptr);
    });
}

template <class... Args>
void FieldVisitor::Listeners(std::string_view name, Event<Args...>& event) {
    BindingField(name, [&event](qg::Component* target, const std::string& method) {
        std::any found = target->FindMethod(method);
        auto* fn = std::any_cast<std::function<void(Args...)>>(&found);
        if (!fn) return false;
        Ref<qg::Component> alive(target);
        event.AddListener([alive, call = *fn](Args... args) {
            if (alive) call(args...);
        });
        return true;
    });
}

inline void FieldVisitor::ObjectList(std::string_view name, std::vector<Ref<GameObject>>& list) {
    ObjectListField(name, [&list](const std::vector<GameObject*>& objects) {
        list.clear();
        for (GameObject* o : objects) list.emplace_back(o);
    });
}

} // namespace qg
