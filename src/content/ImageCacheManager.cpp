/*
 * Keeps photo bytes in a hash map beside a list of the keys in order of last use. Each map entry
 * holds the list position of its own key, so a hit, a removal or an eviction reaches its list node
 * without a search. The two containers must change together: a key in one and not in the other
 * would break eviction.
 */
#include "content/ImageCacheManager.h"

#include "platform/core/Loop.h"

#include <list>
#include <unordered_map>
#include <utility>

namespace {

// The entries and their recency, most recent first.
struct ImageMemoryStore {
    struct Entry {
        ImageCacheManager::Bytes bytes;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, Entry> entries;
    std::list<std::string> recency;

    // Splicing relinks the node without copying the key, so the stored positions stay valid.
    void Touch(Entry& entry) { recency.splice(recency.begin(), recency, entry.position); }
};

ImageMemoryStore& Store() {
    if (qg::Loop* loop = qg::Loop::Current()) return loop->Service<ImageMemoryStore>();
    static ImageMemoryStore withoutLoop;
    return withoutLoop;
}

} // namespace

std::optional<ImageCacheManager::Bytes> ImageCacheManager::Get(const std::string& key) {
    ImageMemoryStore& store = Store();
    auto it = store.entries.find(key);
    if (it == store.entries.end()) return std::nullopt;
    store.Touch(it->second);
    return it->second.bytes;
}

void ImageCacheManager::Add(const std::string& key, Bytes bytes) {
    if (bytes.empty()) return;
    ImageMemoryStore& store = Store();
    if (auto it = store.entries.find(key); it != store.entries.end()) {
        it->second.bytes = std::move(bytes);
        store.Touch(it->second);
        return;
    }
    if (store.entries.size() >= MaxCapacity && !store.recency.empty()) {
        // The map entry goes first, because the key passed to erase lives in the list node that
        // pop_back destroys. With 50 entries held, a 51st key drops the last one here.
        store.entries.erase(store.recency.back());
        store.recency.pop_back();
    }
    store.recency.push_front(key);
    store.entries.emplace(key, ImageMemoryStore::Entry{std::move(bytes), store.recency.begin()});
}

bool ImageCacheManager::Remove(const std::string& key) {
    ImageMemoryStore& store = Store();
    auto it = store.entries.find(key);
    if (it == store.entries.end()) return false;
    store.recency.erase(it->second.position);
    store.entries.erase(it);
    return true;
}

void ImageCacheManager::Clear() {
    ImageMemoryStore& store = Store();
    store.entries.clear();
    store.recency.clear();
}

std::size_t ImageCacheManager::Count() { return Store().entries.size(); }

bool ImageCacheManager::Contains(const std::string& key) { return Store().entries.count(key) > 0; }
