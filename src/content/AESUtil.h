#pragma once
#include <string>
#include <string_view>

// Encrypts and decrypts the bodies exchanged with the game's servers.
//
// The key text is 32 characters whose UTF-8 form is the 32-byte AES-256 key; the IV is the UTF-8
// form of its first 16 characters, so every message under one key uses the same vector. Cipher
// text is standard Base64 of AES-256-CBC with PKCS7 padding over the plain text's UTF-8 bytes.
// Errors reach the caller; nothing here logs, least of all the key.
class AESUtil {
public:
    AESUtil() = delete;

    // Throws std::invalid_argument "AES-256 key must be 32 bytes long." when the key's UTF-8 form
    // is not 32 bytes, or its first 16 characters are not 16 bytes (a multi-byte character among
    // them), or it is not valid UTF-8.
    static std::string Encrypt(std::string_view plainText, std::string_view key);

    // The same key check first; then qg::CryptoFormatError for text that is not strict Base64 and
    // qg::CryptoError for a cipher text of the wrong length or with bad padding.
    static std::string Decrypt(std::string_view base64CipherText, std::string_view key);

    // Self-test of a sample request under `key`: encrypts it and decrypts it again, discarding
    // both results. Nothing calls it and it writes nothing; with an empty key it does nothing.
    static void Main(std::string_view key = {});
};
