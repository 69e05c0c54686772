#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// Reading UTF-8 text one code point at a time, forgivingly: a byte that starts no sequence, a
// sequence cut short or one with a stray byte inside counts as that one byte (its value as the
// code point), so any text can be walked to its end.
class Utf8 {
public:
    Utf8() = delete;

    // The code point that starts at byte `i` (< text.size()) and its length in bytes (1 to 4).
    static std::pair<std::uint32_t, std::size_t> Decode(std::string_view text, std::size_t i);
};
