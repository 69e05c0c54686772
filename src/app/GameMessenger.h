#pragma once
#include "platform/scene/Ref.h"

#include <any>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// The game's one in-process message bus: an unsigned 32-bit id (see EventName) and one
// optional data object (std::any: a text, a boxed number or boolean, a record, or nothing).
// Main loop only; no locking.
class GameMessenger {
public:
    using Function = std::function<void(std::uint32_t type, const std::any& data)>;

    // A handler: an owner object and one of its member functions (or a free function). Two
    // handlers made separately from the same object and function are equal, so an owner can
    // unregister with a handler made anew. A default-made handler is none and is ignored.
    // A handler whose owner is a scene component is skipped once that component is gone.
    class MessengerHandle {
    public:
        MessengerHandle() = default;
        MessengerHandle(std::nullptr_t) {}

        template <class T, class C>
            requires std::derived_from<T, C>
        MessengerHandle(T* owner, void (C::*method)(std::uint32_t, const std::any&))
            : owner_(static_cast<C*>(owner)), ownerType_(typeid(C)) {
            static_assert(sizeof(method) <= sizeof(Key), "member function pointer too large");
            std::memcpy(key_.data(), &method, sizeof(method));
            if (!owner) return;
            C* target = owner;
            if constexpr (requires(const T& t) { t.LifeToken(); }) {
                std::weak_ptr<const qg::Life> life = owner->LifeToken();
                call_ = [target, method, life](std::uint32_t type, const std::any& data) {
                    auto alive = life.lock();
                    if (alive && alive->alive) (target->*method)(type, data);
                };
            } else {
                call_ = [target, method](std::uint32_t type, const std::any& data) { (target->*method)(type, data); };
            }
        }

        MessengerHandle(void (*function)(std::uint32_t, const std::any&)) : ownerType_(typeid(void)) {
            static_assert(sizeof(function) <= sizeof(Key), "function pointer too large");
            std::memcpy(key_.data(), &function, sizeof(function));
            if (function) call_ = function;
        }

        bool IsNone() const { return !call_; }
        void operator()(std::uint32_t type, const std::any& data) const {
            if (call_) call_(type, data);
        }
        bool operator==(const MessengerHandle& other) const {
            return owner_ == other.owner_ && ownerType_ == other.ownerType_ && key_ == other.key_;
        }

    private:
        using Key = std::array<unsigned char, 2 * sizeof(void*)>;
        const void* owner_ = nullptr;
        std::type_index ownerType_ = typeid(void);
        Key key_{};
        Function call_;
    };

    // Appends the handler to the list of the id (registering it twice makes it run twice).
    void RegisterEvent(std::uint32_t messageType, const MessengerHandle& handle);
    // Removes the last registration equal to the handler; an unknown id or handler changes nothing.
    void UnRegisterEvent(std::uint32_t messageType, const MessengerHandle& handle);
    // Calls every handler registered for the id when the send begins, in registration order.
    // Registrations and removals made by the handlers count from the next send on.
    void SendEvent(std::uint32_t type, const std::any& data = {});

    // How many registrations the id has.
    std::size_t HandlerCount(std::uint32_t messageType) const;

private:
    std::unordered_map<std::uint32_t, std::vector<MessengerHandle>> map;
};
