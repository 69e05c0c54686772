#pragma once
#include "platform/core/GameContext.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace singleton_detail {

// The type's own name without namespaces or template arguments ("SoundManager").
template <class T>
std::string SimpleTypeName() {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(T).name();
    if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

} // namespace singleton_detail

// Base of the plain managers: one instance per type and game context, made by its
// parameterless constructor on the first Instance() and kept until the context ends (the
// engine's context lives as long as its loop; each test has its own). A manager with a private
// constructor declares `friend class Singleton<Manager>;`.
template <class T>
class Singleton {
public:
    static T& Instance() {
        // Made here, where the manager's private constructor and destructor are reachable.
        return qg::GameContext::Current().Get<T>([] { return std::shared_ptr<T>(new T(), [](T* p) { delete p; }); });
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
};

// Base of the managers that are scene components (they run routines, own child objects or
// hear the engine's notices). The instance is kept in the current game context. Instance() makes an object named after the type, with one T
// component, when there is none; a T component created anywhere while none is adopted
// becomes the instance when it awakes. A manager that overrides Awake calls this one first if
// it wants to be adopted.
template <class T>
class SingletonMono : public qg::Behaviour {
public:
    static T* Instance() {
        qg::Ref<T>& instance = Slot();
        if (!instance) {
            qg::GameObject* object = qg::GameObject::Create(singleton_detail::SimpleTypeName<T>());
            T* component = object->AddComponent<T>();
            instance.Reset(component);
            object->DontDestroyOnLoad();
        }
        return instance.Get();
    }
    // The current instance, or null; never makes one.
    static T* GetInstance() {
        qg::GameContext* context = qg::GameContext::Find();
        InstanceSlot* slot = context ? context->TryGet<InstanceSlot>() : nullptr;
        return slot ? slot->instance.Get() : nullptr;
    }

    // The creation hook: adopts this component while no instance is set. A later component is
    // left alone (it runs on as an ordinary component).
    void Awake() override {
        qg::Ref<T>& instance = Slot();
        if (!instance) instance.Reset(static_cast<T*>(this));
    }
    virtual void OnInit() {}
    // Destroys the instance's object and forgets it; the next Instance() makes a fresh one.
    virtual void OnClear() {
        qg::Ref<T>& instance = Slot();
        if (T* current = instance.Get()) {
            qg::GameObject::Destroy(current->gameObject());
            instance.Reset();
        }
    }

protected:
    SingletonMono() = default;

private:
    struct InstanceSlot {
        qg::Ref<T> instance;
    };
    static qg::Ref<T>& Slot() { return qg::GameContext::Current().Get<InstanceSlot>().instance; }
};
