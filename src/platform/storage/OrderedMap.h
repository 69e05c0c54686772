#pragma once
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace qg {

// A small map that keeps its entries in insertion order, for the game's dictionaries whose
// written order matters. Entries live in a vector: lookups are linear, which suits the few
// dozen entries such dictionaries hold. Assigning to an existing key keeps its position;
// erasing keeps the order of the rest. Keys must not be changed through iteration.
template <class K, class V>
class OrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using size_type = std::size_t;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries) {
        for (const auto& entry : entries) {
            insert_or_assign(entry.first, entry.second);
        }
    }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    size_type size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    void reserve(size_type n) { items_.reserve(n); }

    // Lookups accept anything comparable with the key (a string map finds by string_view).
    template <class Q>
    iterator find(const Q& key) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->first == key) {
                return it;
            }
        }
        return items_.end();
    }
    template <class Q>
    const_iterator find(const Q& key) const {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->first == key) {
                return it;
            }
        }
        return items_.end();
    }
    template <class Q>
    bool contains(const Q& key) const { return find(key) != end(); }
    template <class Q>
    size_type count(const Q& key) const { return contains(key) ? 1 : 0; }

    V& at(const K& key) {
        auto it = find(key);
        if (it == end()) {
            throw std::out_of_range("OrderedMap::at: no such key");
        }
        return it->second;
    }
    const V& at(const K& key) const {
        auto it = find(key);
        if (it == end()) {
            throw std::out_of_range("OrderedMap::at: no such key");
        }
        return it->second;
    }

    // Adds a default value at the end when the key is new.
    V& operator[](const K& key) {
        auto it = find(key);
        if (it != end()) {
            return it->second;
        }
        return items_.emplace_back(key, V{}).second;
    }
    V& operator[](K&& key) {
        auto it = find(key);
        if (it != end()) {
            return it->second;
        }
        return items_.emplace_back(std::move(key), V{}).second;
    }

    // Adds at the end when the key is new; otherwise leaves the existing entry alone.
    std::pair<iterator, bool> insert(value_type entry) {
        auto it = find(entry.first);
        if (it != end()) {
            return {it, false};
        }
        items_.push_back(std::move(entry));
        return {std::prev(items_.end()), true};
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(K key, Args&&... args) {
        auto it = find(key);
        if (it != end()) {
            return {it, false};
        }
        items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
        return {std::prev(items_.end()), true};
    }
    // Replaces the value in place, or adds the entry at the end.
    template <class M>
    std::pair<iterator, bool> insert_or_assign(K key, M&& value) {
        auto it = find(key);
        if (it != end()) {
            it->second = std::forward<M>(value);
            return {it, false};
        }
        items_.emplace_back(std::move(key), std::forward<M>(value));
        return {std::prev(items_.end()), true};
    }

    size_type erase(const K& key) {
        auto it = find(key);
        if (it == end()) {
            return 0;
        }
        items_.erase(it);
        return 1;
    }
    iterator erase(const_iterator pos) { return items_.erase(pos); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

private:
    std::vector<value_type> items_;
};

} // namespace qg
