#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

// Standard Base64 (RFC 4648 alphabet, '=' padding).
class Base64 {
public:
    static std::string Encode(std::span<const std::uint8_t> bytes);
    static std::string Encode(std::string_view bytes);

    // Strict: the text must be exactly what Encode produces. A length that is not a multiple of
    // four, a character outside the alphabet (whitespace and the URL-safe '-' '_' included),
    // misplaced or surplus '=', or non-zero bits under the padding throw CryptoFormatError.
    static std::vector<std::uint8_t> Decode(std::string_view text);
};

} // namespace qg
