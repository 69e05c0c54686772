/*
 * Keeps one ordered handler list per event id; sending looks up the list and calls its handlers
 * synchronously, before SendEvent returns.
 */
#include "app/GameMessenger.h"

void GameMessenger::RegisterEvent(std::uint32_t messageType, const MessengerHandle& handle) {
    if (handle.IsNone()) return;
    map[messageType].push_back(handle);
}

void GameMessenger::UnRegisterEvent(std::uint32_t messageType, const MessengerHandle& handle) {
    if (handle.IsNone()) return;
    auto it = map.find(messageType);
    if (it == map.end()) return;
    auto& handlers = it->second;
    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (*h == handle) {
            // A reverse iterator's base() lies one element further on, hence std::next. Removing A
            // from A, B, A leaves A, B; the loop must end here because erase invalidates its
            // iterators.
            handlers.erase(std::next(h).base());
            return;
        }
    }
}

void GameMessenger::SendEvent(std::uint32_t type, const std::any& data) {
    auto it = map.find(type);
    if (it == map.end() || it->second.empty()) return;
    // The handlers may change the lists (and the map) while they run: work on a copy.
    std::vector<MessengerHandle> snapshot = it->second;
    for (const auto& handler : snapshot) handler(type, data);
}

std::size_t GameMessenger::HandlerCount(std::uint32_t messageType) const {
    auto it = map.find(messageType);
    return it == map.end() ? 0 : it->second.size();
}
