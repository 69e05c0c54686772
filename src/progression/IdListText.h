#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The id lists that the side modes keep as text in the settings store, such as "1,2,7".
class IdListText {
public:
    // A decimal 32-bit integer, with optional white space around it and an optional leading
    // sign; nothing for anything else (empty, other characters, out of the int range).
    static std::optional<int> ParseInt(std::string_view text);
    // The parts of `text` between separators, empty parts included ("" gives one empty part).
    static std::vector<std::string_view> Split(std::string_view text, char separator);
    // The parts of `text` that parse as integers, in order; the other parts are skipped.
    static std::vector<int> ParseList(std::string_view text, char separator = ',');
    // The ids in decimal joined by the separator, without blanks; "" for no ids.
    static std::string Join(const std::vector<int>& ids, char separator = ',');
};
