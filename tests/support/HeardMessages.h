#pragma once
// Records the game's bus messages of the given ids while it lives, with their data.
#include "app/GameConst.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qgtest {

struct Heard {
    std::vector<std::uint32_t> ids;
    std::vector<std::pair<std::uint32_t, std::any>> messages;

    explicit Heard(std::vector<std::uint32_t> list) : ids(std::move(list)) {
        for (auto id : ids) GameConst::Messenger().RegisterEvent(id, {this, &Heard::Hear});
    }
    ~Heard() {
        for (auto id : ids) GameConst::Messenger().UnRegisterEvent(id, {this, &Heard::Hear});
    }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;

    void Hear(std::uint32_t type, const std::any& data) { messages.emplace_back(type, data); }
    int Count(std::uint32_t id) const {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [id](auto& m) { return m.first == id; }));
    }
    // The data of the messages of `id` that carry a T, in order.
    template <class T>
    std::vector<T> Data(std::uint32_t id) const {
        std::vector<T> out;
        for (auto& [type, data] : messages)
            if (type == id && data.type() == typeid(T)) out.push_back(std::any_cast<T>(data));
        return out;
    }
    // Every message of `id`: its text, or "?" when it carries none.
    std::vector<std::string> Texts(std::uint32_t id) const {
        std::vector<std::string> out;
        for (auto& [type, data] : messages)
            if (type == id) out.push_back(data.type() == typeid(std::string) ? std::any_cast<std::string>(data) : "?");
        return out;
    }
    // Every message of `id`: its number, or -999 when it carries none.
    std::vector<int> Ints(std::uint32_t id) const {
        std::vector<int> out;
        for (auto& [type, data] : messages)
            if (type == id) out.push_back(data.type() == typeid(int) ? std::any_cast<int>(data) : -999);
        return out;
    }
};

} // namespace qgtest
