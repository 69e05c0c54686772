#include "platform/crypto/Md5.h"

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/CryptoLibrary.h"

namespace qg {
namespace {

// Fetched once, for the same reason as the cipher in Aes256Cbc, and like it kept with the
// library it came from.
struct SharedMd {
    const CryptoLibrary::Functions* from;
    EVP_MD* md;
    ~SharedMd() {
        if (md) from->md_free(md);
    }
};

// The digest for one call: the shared one, or one of its own for another copy of the library.
class Md5Algorithm {
public:
    explicit Md5Algorithm(const CryptoLibrary::Functions& f) : f_(f) {
        static const SharedMd shared{&f, f.md_fetch(nullptr, "MD5", nullptr)};
        if (shared.from == &f) {
            md_ = shared.md;
        } else {
            own_ = f.md_fetch(nullptr, "MD5", nullptr);
            md_ = own_;
        }
        if (!md_) throw CryptoError("MD5: digest not available");
    }
    ~Md5Algorithm() {
        if (own_) f_.md_free(own_);
    }
    Md5Algorithm(const Md5Algorithm&) = delete;
    Md5Algorithm& operator=(const Md5Algorithm&) = delete;

    const EVP_MD* get() const { return md_; }

private:
    const CryptoLibrary::Functions& f_;
    EVP_MD* own_ = nullptr;
    const EVP_MD* md_ = nullptr;
};

} // namespace

std::array<std::uint8_t, Md5::DigestSize> Md5::Digest(std::string_view bytes) {
    const CryptoLibrary::Functions& f = CryptoLibrary::Require("MD5");
    Md5Algorithm md(f);
    std::array<std::uint8_t, DigestSize> digest{};
    unsigned int size = 0;
    if (f.digest(bytes.data(), bytes.size(), digest.data(), &size, md.get(), nullptr) != 1 || size != DigestSize) {
        throw CryptoError("MD5: digest failed");
    }
    return digest;
}

} // namespace qg
