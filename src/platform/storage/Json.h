#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace qg {

// The engine's JSON tree. Objects keep their members in the order they were read or added,
// which the game relies on when it writes dictionaries back out.
using Json = nlohmann::ordered_json;

// How deeply arrays and objects may nest in a JSON text that comes from outside the process:
// server replies, stored files, templates, settings. The game's own documents stay far below
// it. A deeper text is refused before any tree is built, so the trees the game holds are never
// deep enough for copying or walking them to exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when no array or object in `text` lies more than `limit` levels deep (a top-level
// array or object is level 1). One pass over the text; brackets inside strings do not count.
// Says nothing about whether the text is valid JSON.
bool JsonDepthWithin(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Parses a whole JSON text read from outside the process. A text that is not JSON, or nests
// deeper than kMaxJsonDepth, gives a discarded value (is_discarded()) and, with `why`, the
// reason. J is Json or nlohmann::json. Never throws.
template <class J = Json>
J ParseJsonText(std::string_view text, std::string* why = nullptr) {
    if (!JsonDepthWithin(text)) {
        if (why) *why = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
        return J(J::value_t::discarded);
    }
    J tree = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (tree.is_discarded() && why) *why = "not valid JSON";
    return tree;
}

} // namespace qg
