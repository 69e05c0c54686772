#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qg {

// A list of listeners called in the order they were added (a button's onClick, a toggle's
// onValueChanged...). AddListener gives an id for RemoveListener. Listeners added or removed
// while it is invoked take effect from the next Invoke.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id AddListener(Listener listener) {
        Id id = nextId_++;
        listeners_.push_back({id, std::move(listener)});
        return id;
    }
    void RemoveListener(Id id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& e : snapshot) e.fn(args...);
    }

private:
    struct Entry {
        Id id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    Id nextId_ = 1;
};

} // namespace qg
