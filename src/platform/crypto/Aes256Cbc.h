#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace qg {

// AES-256 in CBC mode with PKCS7 padding, over OpenSSL's EVP interface (see CryptoLibrary).
class Aes256Cbc {
public:
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t IvSize = 16;
    static constexpr std::size_t BlockSize = 16;

    using Key = std::span<const std::uint8_t, KeySize>;
    using Iv = std::span<const std::uint8_t, IvSize>;

    // The result is always a whole number of blocks: an input that fills its last block gets
    // one more block of padding, so the empty input gives one block.
    static std::vector<std::uint8_t> Encrypt(Key key, Iv iv, std::span<const std::uint8_t> plain);

    // Throws CryptoError when the cipher text is empty or not a whole number of blocks, or when
    // the padding found after decryption is not valid PKCS7 (a wrong key usually shows as that).
    static std::vector<std::uint8_t> Decrypt(Key key, Iv iv, std::span<const std::uint8_t> cipher);
};

} // namespace qg
