#pragma once
#include "platform/core/Cancellation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qg {

namespace detail {
// One subscription made through Connect, as its Connection sees it.
struct ConnectionSlot {
    bool connected = true;
    std::function<void()> detach;  // takes the listener out of its event, if the event still exists
};
} // namespace detail

// A subscription to an Event (or an SDK notice, which is one): it ends when the handle goes,
// when Disconnect is called, or when the token given to EndOn is cancelled (a behaviour's
// Lifetime(), say). Once it has ended its listener is never called again, not even by a send
// in progress. Movable, not copyable; safe to outlive its event.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::shared_ptr<detail::ConnectionSlot> slot) : slot_(std::move(slot)) {}
    ~Connection() { Disconnect(); }
    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Disconnect() {
        auto slot = std::move(slot_);
        slot_.reset();
        if (!slot || !slot->connected) return;
        slot->connected = false;
        auto detach = std::move(slot->detach);
        slot->detach = nullptr;
        if (detach) detach();
    }
    bool Connected() const { return slot_ && slot_->connected; }

    // Ends the subscription also when `owner` is cancelled (at once if it is already).
    Connection& EndOn(const CancellationToken& owner) {
        if (!slot_) return *this;
        std::weak_ptr<detail::ConnectionSlot> weak = slot_;
        owner.OnCancel(weak, [weak] {
            if (auto slot = weak.lock()) Connection(slot).Disconnect();
        });
        return *this;
    }

private:
    std::shared_ptr<detail::ConnectionSlot> slot_;
};

// A list of listeners called in the order they were added (a button's onClick, a toggle's
// onValueChanged, an SDK's notices...). Two ways to subscribe:
//   - Connect gives a Connection that unsubscribes when it goes (prefer it for anything that
//     outlives a frame: a member of the listening object ends with it);
//   - AddListener gives an id for RemoveListener.
// Listeners added while it is invoked take effect from the next Invoke; so do listeners removed
// with RemoveListener, while a Connection that ends during an Invoke is not called by it any
// more. Copying an event copies its AddListener listeners, not its connections.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Event() = default;
    Event(const Event& other) { CopyPlain(other); }
    Event& operator=(const Event& other) {
        if (this != &other) {
            RemoveAllListeners();
            core_ = std::make_shared<Core>();
            CopyPlain(other);
        }
        return *this;
    }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;
    ~Event() { RemoveAllListeners(); }

    Id AddListener(Listener listener) { return Add(std::move(listener), nullptr); }
    void RemoveListener(Id id) {
        if (!core_) return;
        std::erase_if(core_->slots, [id](const std::shared_ptr<Slot>& s) {
            if (s->id != id) return false;
            if (s->connection) s->connection->connected = false;
            return true;
        });
    }
    [[nodiscard]] Connection Connect(Listener listener) {
        auto slot = std::make_shared<detail::ConnectionSlot>();
        Id id = Add(std::move(listener), slot);
        std::weak_ptr<Core> core = core_;
        slot->detach = [core, id] {
            if (auto c = core.lock())
                std::erase_if(c->slots, [id](const std::shared_ptr<Slot>& s) { return s->id == id; });
        };
        return Connection(std::move(slot));
    }
    void RemoveAllListeners() {
        if (!core_) return;
        for (auto& s : core_->slots)
            if (s->connection) s->connection->connected = false;
        core_->slots.clear();
    }
    std::size_t ListenerCount() const { return core_ ? core_->slots.size() : 0; }

    void Invoke(Args... args) const {
        if (!core_) return;
        auto snapshot = core_->slots;
        for (auto& s : snapshot) {
            if (s->connection && !s->connection->connected) continue;  // ended during this send
            s->fn(args...);
        }
    }

private:
    struct Slot {
        Id id;
        Listener fn;
        std::shared_ptr<detail::ConnectionSlot> connection;  // null for AddListener
    };
    struct Core {
        std::vector<std::shared_ptr<Slot>> slots;
        Id nextId = 1;
    };

    Id Add(Listener listener, std::shared_ptr<detail::ConnectionSlot> connection) {
        if (!core_) core_ = std::make_shared<Core>();
        Id id = core_->nextId++;
        core_->slots.push_back(std::make_shared<Slot>(Slot{id, std::move(listener), std::move(connection)}));
        return id;
    }
    void CopyPlain(const Event& other) {
        if (!other.core_) return;
        core_->nextId = other.core_->nextId;
        for (auto& s : other.core_->slots)
            if (!s->connection) core_->slots.push_back(std::make_shared<Slot>(Slot{s->id, s->fn, nullptr}));
    }

    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

} // namespace qg
