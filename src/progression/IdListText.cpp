/*
 * Turns text into integer lists and back. ParseList cuts the text with Split and passes each part
 * to ParseInt, which rejects a bad part without affecting its neighbours; Join writes the form
 * that ParseList reads. The functions keep no state.
 */
#include "progression/IdListText.h"

#include <charconv>
#include <system_error>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::optional<int> IdListText::ParseInt(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts a leading minus but not a plus, so the plus is taken off by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-1" is no number.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // Both checks are needed: "12a" converts without an error but stops before the end, while
    // "99999999999" reports an out-of-range error.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// The parts are views into the caller's characters, which must outlive them. "1,,2" gives "1", ""
// and "2".
std::vector<std::string_view> IdListText::Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<int> IdListText::ParseList(std::string_view text, char separator) {
    std::vector<int> ids;
    if (text.empty()) return ids;
    for (std::string_view part : Split(text, separator)) {
        if (auto id = ParseInt(part)) ids.push_back(*id);
    }
    return ids;
}

std::string IdListText::Join(const std::vector<int>& ids, char separator) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += separator;
        text += std::to_string(ids[i]);
    }
    return text;
}
