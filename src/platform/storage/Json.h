#pragma once
#include <nlohmann/json.hpp>

namespace qg {

// The engine's JSON tree. Objects keep their members in the order they were read or added,
// which the game relies on when it writes dictionaries back out.
using Json = nlohmann::ordered_json;

} // namespace qg
