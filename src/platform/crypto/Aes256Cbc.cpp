#include "platform/crypto/Aes256Cbc.h"

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/CryptoLibrary.h"

#include <climits>
#include <memory>

namespace qg {
namespace {

struct CipherCtxFree {
    const CryptoLibrary::Functions* f;
    void operator()(EVP_CIPHER_CTX* ctx) const { f->cipher_ctx_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Fetched once: initialising a context from an already fetched cipher skips the provider
// look-up that EVP_aes_256_cbc() would repeat on every call. A fetched cipher is safe to share
// between threads.
struct SharedCipher {
    const CryptoLibrary::Functions* from;
    EVP_CIPHER* cipher;
    ~SharedCipher() {
        if (cipher) from->cipher_free(cipher);
    }
};

// The cipher for one call. The shared one belongs to the library it was fetched from; were
// another copy of the library loaded since (only a test points the loader elsewhere), the
// call fetches its own.
class Cipher {
public:
    explicit Cipher(const CryptoLibrary::Functions& f) : f_(f) {
        static const SharedCipher shared{&f, f.cipher_fetch(nullptr, "AES-256-CBC", nullptr)};
        if (shared.from == &f) {
            cipher_ = shared.cipher;
        } else {
            own_ = f.cipher_fetch(nullptr, "AES-256-CBC", nullptr);
            cipher_ = own_;
        }
        if (!cipher_) throw CryptoError("AES-256-CBC: cipher not available");
    }
    ~Cipher() {
        if (own_) f_.cipher_free(own_);
    }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    const EVP_CIPHER* get() const { return cipher_; }

private:
    const CryptoLibrary::Functions& f_;
    EVP_CIPHER* own_ = nullptr;
    const EVP_CIPHER* cipher_ = nullptr;
};

CipherCtx NewContext(const CryptoLibrary::Functions& f) {
    CipherCtx ctx(f.cipher_ctx_new(), CipherCtxFree{&f});
    if (!ctx) throw CryptoError("AES-256-CBC: out of memory");
    return ctx;
}

int CheckedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX) - Aes256Cbc::BlockSize) {
        throw CryptoError("AES-256-CBC: input too large");
    }
    return static_cast<int>(size);
}

} // namespace

std::vector<std::uint8_t> Aes256Cbc::Encrypt(Key key, Iv iv, std::span<const std::uint8_t> plain) {
    int inLength = CheckedLength(plain.size());
    const CryptoLibrary::Functions& f = CryptoLibrary::Require("AES-256-CBC");
    CipherCtx ctx = NewContext(f);
    Cipher cipher(f);
    if (f.encrypt_init(ctx.get(), cipher.get(), key.data(), iv.data(), nullptr) != 1) {
        throw CryptoError("AES-256-CBC: encrypt init failed");
    }
    std::vector<std::uint8_t> out(plain.size() / BlockSize * BlockSize + BlockSize);
    int written = 0;
    if (f.encrypt_update(ctx.get(), out.data(), &written, plain.data(), inLength) != 1) {
        throw CryptoError("AES-256-CBC: encrypt failed");
    }
    int tail = 0;
    if (f.encrypt_final(ctx.get(), out.data() + written, &tail) != 1) {
        throw CryptoError("AES-256-CBC: encrypt failed");
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
    return out;
}

std::vector<std::uint8_t> Aes256Cbc::Decrypt(Key key, Iv iv, std::span<const std::uint8_t> cipher) {
    if (cipher.empty() || cipher.size() % BlockSize != 0) {
        throw CryptoError("AES-256-CBC: cipher text is not a whole number of blocks");
    }
    int inLength = CheckedLength(cipher.size());
    const CryptoLibrary::Functions& f = CryptoLibrary::Require("AES-256-CBC");
    CipherCtx ctx = NewContext(f);
    Cipher algorithm(f);
    if (f.decrypt_init(ctx.get(), algorithm.get(), key.data(), iv.data(), nullptr) != 1) {
        throw CryptoError("AES-256-CBC: decrypt init failed");
    }
    // With padding on, DecryptUpdate may write up to one block more than it was given.
    std::vector<std::uint8_t> out(cipher.size() + BlockSize);
    int written = 0;
    if (f.decrypt_update(ctx.get(), out.data(), &written, cipher.data(), inLength) != 1) {
        throw CryptoError("AES-256-CBC: decrypt failed");
    }
    int tail = 0;
    if (f.decrypt_final(ctx.get(), out.data() + written, &tail) != 1) {
        throw CryptoError("AES-256-CBC: bad padding");
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
    return out;
}

} // namespace qg
