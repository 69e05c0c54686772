/*
 * Keeps two short lists, both oldest first: a size enters the seen list on its first miss and
 * leaves it on the second, when the caller makes a copy and hands it to Keep.
 */
#include "platform/render/ScaledCopies.h"

#include <algorithm>
#include <utility>

namespace qg {

const Texture* ScaledCopies::Find(const Key& key) {
    auto it = std::find_if(copies_.begin(), copies_.end(), [&](const Entry& e) { return e.key == key; });
    if (it == copies_.end()) return nullptr;
    // Moves the hit to the back and leaves the others in order, so the front stays next to go.
    if (it + 1 != copies_.end()) std::rotate(it, it + 1, copies_.end());
    return &copies_.back().texture;
}

bool ScaledCopies::NoteMiss(const Key& key) {
    auto it = std::find(seen_.begin(), seen_.end(), key);
    if (it != seen_.end()) {
        // Forgotten here, so once its copy is dropped a size needs two misses again.
        seen_.erase(it);
        return true;
    }
    if (seen_.size() >= kMaxCandidates) seen_.erase(seen_.begin());
    seen_.push_back(key);
    return false;
}

void ScaledCopies::Keep(const Key& key, Texture copy) {
    auto it = std::find_if(copies_.begin(), copies_.end(), [&](const Entry& e) { return e.key == key; });
    if (it != copies_.end()) copies_.erase(it);
    if (copies_.size() >= kMaxCopies) copies_.erase(copies_.begin());
    copies_.push_back({key, std::move(copy)});
}

void ScaledCopies::Clear() {
    copies_.clear();
    seen_.clear();
}

} // namespace qg
