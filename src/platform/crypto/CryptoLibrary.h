#pragma once
#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace qg {

// The system's libcrypto, opened at run time rather than linked, so that a program of the game
// maps it (4.5 MB and thousands of relocations) only when it first encrypts, decrypts or hashes
// something, not before main(). Its headers are used for types only; Aes256Cbc and Md5 call it
// through the table below.
//
// The library is opened once per process by its soname (from the build), with RTLD_NOW |
// RTLD_LOCAL, by whichever thread needs it first (the others wait). A library that cannot be
// opened or lacks one of the functions is an error with the reason, logged once; the outcome,
// good or bad, holds for the rest of the run. The library is never unloaded.
class CryptoLibrary {
public:
    CryptoLibrary() = delete;

#ifdef QG_CRYPTO_SONAME
    static constexpr const char* kFileName = QG_CRYPTO_SONAME;
#else
    static constexpr const char* kFileName = "libcrypto.so.3";
#endif

    // Exactly the functions the game calls, with OpenSSL's own signatures.
    struct Functions {
        decltype(&::EVP_CIPHER_fetch) cipher_fetch;
        decltype(&::EVP_CIPHER_free) cipher_free;
        decltype(&::EVP_CIPHER_CTX_new) cipher_ctx_new;
        decltype(&::EVP_CIPHER_CTX_free) cipher_ctx_free;
        decltype(&::EVP_EncryptInit_ex2) encrypt_init;
        decltype(&::EVP_EncryptUpdate) encrypt_update;
        decltype(&::EVP_EncryptFinal_ex) encrypt_final;
        decltype(&::EVP_DecryptInit_ex2) decrypt_init;
        decltype(&::EVP_DecryptUpdate) decrypt_update;
        decltype(&::EVP_DecryptFinal_ex) decrypt_final;
        decltype(&::EVP_MD_fetch) md_fetch;
        decltype(&::EVP_MD_free) md_free;
        decltype(&::EVP_Digest) digest;
    };

    // The table, opening the library on the first call. When it cannot be used, throws
    // CryptoError "<what>: the crypto library is unavailable: <reason>".
    static const Functions& Require(std::string_view what);
    // The library has been opened (in this process, by Require) and its table is in use.
    static bool IsLoaded();
    // The file the next load opens instead of the library (empty: back to the library), and
    // forgets the last outcome. A library opened already stays mapped. For tests.
    static void UsePath(const std::string& path);
};

} // namespace qg
