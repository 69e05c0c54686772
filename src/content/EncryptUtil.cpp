/*
 * Writes the MD5 digest of a text as upper-case hexadecimal, high half of each byte first.
 */
#include "content/EncryptUtil.h"

#include "platform/crypto/Md5.h"

#include <stdexcept>

std::string EncryptUtil::Md532(std::string_view value) {
    constexpr char kHex[] = "0123456789ABCDEF";
    auto digest = qg::Md5::Digest(value);
    std::string out;
    out.reserve(digest.size() * 2);
    for (std::uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

std::string EncryptUtil::Md532(const char* value) {
    // Building a string_view from null is undefined behaviour, so null is stopped first.
    if (value == nullptr) throw std::invalid_argument("EncryptUtil::Md532: value is null");
    return Md532(std::string_view(value));
}
