#include "platform/crypto/Md5.h"

#include "platform/crypto/CryptoError.h"

#include <openssl/evp.h>

#include <memory>

namespace qg {
namespace {

struct MdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Fetched once, for the same reason as the cipher in Aes256Cbc.
const EVP_MD* Md5Algorithm() {
    static const std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, "MD5", nullptr));
    if (!md) throw CryptoError("MD5: digest not available");
    return md.get();
}

} // namespace

std::array<std::uint8_t, Md5::DigestSize> Md5::Digest(std::string_view bytes) {
    std::array<std::uint8_t, DigestSize> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, Md5Algorithm(), nullptr) != 1
        || size != DigestSize) {
        throw CryptoError("MD5: digest failed");
    }
    return digest;
}

} // namespace qg
