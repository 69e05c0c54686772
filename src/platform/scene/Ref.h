#pragma once
#include <cstddef>
#include <memory>

namespace qg {

// The life of a scene object or component: shared by its owner, watched by every Ref.
struct Life {
    bool alive = true;
};

// Holds an object or component that the holder does not own. Reads as null once the target
// has been destroyed (at the end of the frame that destroyed it), like the engine's destroyed
// objects compare to null. The only way to keep hold of scene things across frames.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : life_(other.LifeToken()), ptr_(other.Raw()) {}

    void Reset(T* target = nullptr) {
        ptr_ = target;
        life_ = target ? target->LifeToken() : std::weak_ptr<const Life>();
    }

    T* Get() const {
        if (!ptr_) return nullptr;
        auto life = life_.lock();
        return life && life->alive ? ptr_ : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    template <class U>
    bool operator==(const Ref<U>& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }

    // For Ref conversions; not for general use.
    std::weak_ptr<const Life> LifeToken() const { return life_; }
    T* Raw() const { return ptr_; }

private:
    std::weak_ptr<const Life> life_;
    T* ptr_ = nullptr;
};

} // namespace qg
