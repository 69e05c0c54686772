#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace qg {

// MD5 over OpenSSL's EVP interface (see CryptoLibrary). For checksums and request tags only, never for secrets.
class Md5 {
public:
    static constexpr std::size_t DigestSize = 16;
    static std::array<std::uint8_t, DigestSize> Digest(std::string_view bytes);
};

} // namespace qg
