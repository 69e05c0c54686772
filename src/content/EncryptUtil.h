#pragma once
#include <string>
#include <string_view>

// Digests used to tag requests.
class EncryptUtil {
public:
    EncryptUtil() = delete;

    // MD5 of the UTF-8 bytes of `value` as 32 upper-case hexadecimal digits, in digest order.
    static std::string Md532(std::string_view value);
    // The same for a C string; throws std::invalid_argument when `value` is null (absent text).
    static std::string Md532(const char* value);
};
