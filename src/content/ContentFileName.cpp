/*
 * Keeps names made only of permitted characters and replaces any other name by its MD5 digest in
 * hexadecimal.
 */
#include "content/ContentFileName.h"

#include "platform/crypto/Md5.h"

#include <algorithm>
#include <cstdint>

namespace {

// Explicit ASCII ranges keep the result independent of the locale, unlike isalnum.
bool IsHandleChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

bool ContentFileName::IsSafe(std::string_view name) {
    return !name.empty() && name.size() <= MaxLength && std::all_of(name.begin(), name.end(), IsHandleChar);
}

std::string ContentFileName::Safe(std::string_view name) {
    if (IsSafe(name)) return std::string(name);
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(qg::Md5::DigestSize * 2);
    for (std::uint8_t b : qg::Md5::Digest(name)) {
        // High half first: 0xA3 becomes "a3".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}
