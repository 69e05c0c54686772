#include "platform/crypto/Aes256Cbc.h"

#include "platform/crypto/CryptoError.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace qg {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// Fetched once: initialising a context from an already fetched cipher skips the provider
// look-up that EVP_aes_256_cbc() would repeat on every call. A fetched cipher is safe to share
// between threads.
const EVP_CIPHER* Cipher() {
    static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
    if (!cipher) throw CryptoError("AES-256-CBC: cipher not available");
    return cipher.get();
}

CipherCtx NewContext() {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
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
    CipherCtx ctx = NewContext();
    if (EVP_EncryptInit_ex2(ctx.get(), Cipher(), key.data(), iv.data(), nullptr) != 1) {
        throw CryptoError("AES-256-CBC: encrypt init failed");
    }
    std::vector<std::uint8_t> out(plain.size() / BlockSize * BlockSize + BlockSize);
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written, plain.data(), inLength) != 1) {
        throw CryptoError("AES-256-CBC: encrypt failed");
    }
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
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
    CipherCtx ctx = NewContext();
    if (EVP_DecryptInit_ex2(ctx.get(), Cipher(), key.data(), iv.data(), nullptr) != 1) {
        throw CryptoError("AES-256-CBC: decrypt init failed");
    }
    // With padding on, DecryptUpdate may write up to one block more than it was given.
    std::vector<std::uint8_t> out(cipher.size() + BlockSize);
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, cipher.data(), inLength) != 1) {
        throw CryptoError("AES-256-CBC: decrypt failed");
    }
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
        throw CryptoError("AES-256-CBC: bad padding");
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
    return out;
}

} // namespace qg
