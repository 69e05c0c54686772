/*
 * Turns text into Base64 of AES-256-CBC and back, taking both key and IV from one key text.
 * Encrypt and Decrypt start with CheckKey, so an unsuitable key throws before the message is
 * touched. CheckKey uses Utf8PrefixBytes to validate the whole key and measure its first 16
 * characters. No state is kept between calls.
 */
#include "content/AESUtil.h"

#include "platform/crypto/Aes256Cbc.h"
#include "platform/crypto/Base64.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace {

constexpr std::size_t kIvChars = 16;

// Byte length of the first `count` code points of `text`, or nothing when `text` is not valid
// UTF-8 (stray or missing continuation bytes, overlong forms, surrogates, beyond U+10FFFF) or
// has fewer code points.
std::optional<std::size_t> Utf8PrefixBytes(std::string_view text, std::size_t count) {
    std::optional<std::size_t> prefix;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Noted without leaving the loop, because the rest of the text must still prove valid.
        if (chars == count) prefix = i;
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        // Keeps the reads of text[i + k] below in bounds; i is less than size here, so the
        // subtraction cannot wrap.
        if (text.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, and is refused as overlong.
        constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        i += length;
        ++chars;
    }
    // The loop tests the count only before a further code point, so a text of exactly `count` code
    // points is caught here.
    if (chars == count) prefix = i;
    return prefix;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct KeyMaterial {
    qg::Aes256Cbc::Key key;
    qg::Aes256Cbc::Iv iv;
};

// Both views point into `keyText`, which must outlive the result.
KeyMaterial CheckKey(std::string_view keyText) {
    if (keyText.size() == qg::Aes256Cbc::KeySize) {
        std::optional<std::size_t> ivBytes = Utf8PrefixBytes(keyText, kIvChars);
        // An empty optional equals no size, so invalid UTF-8 ends at the throw as well. One
        // two-byte character among the first 16 makes 17 bytes and is refused, even if the key has
        // 32 bytes in total.
        if (ivBytes == qg::Aes256Cbc::IvSize) {
            auto bytes = Bytes(keyText);
            return {bytes.first<qg::Aes256Cbc::KeySize>(), bytes.first<qg::Aes256Cbc::IvSize>()};
        }
    }
    throw std::invalid_argument("AES-256 key must be 32 bytes long.");
}

// The game's own log sink for the self-test: it takes the texts and, as designed, writes nothing.
void DiscardLog(std::string_view /*heading*/, std::string_view /*text*/) {}

} // namespace

std::string AESUtil::Encrypt(std::string_view plainText, std::string_view key) {
    KeyMaterial material = CheckKey(key);
    return qg::Base64::Encode(qg::Aes256Cbc::Encrypt(material.key, material.iv, Bytes(plainText)));
}

std::string AESUtil::Decrypt(std::string_view base64CipherText, std::string_view key) {
    KeyMaterial material = CheckKey(key);
    std::vector<std::uint8_t> cipher = qg::Base64::Decode(base64CipherText);
    std::vector<std::uint8_t> plain = qg::Aes256Cbc::Decrypt(material.key, material.iv, cipher);
    // The decrypted bytes are returned as they are, without a check that they form UTF-8.
    return {plain.begin(), plain.end()};
}

void AESUtil::Main(std::string_view key) {
    if (key.empty()) return;
    constexpr std::string_view sample =
        R"({"version":"1.0.0","items":[{"fd":"bg_1001","n":1},{"fd":"bg_1002","n":2}],"uid":"100001"})";
    std::string encrypted = Encrypt(sample, key);
    std::string decrypted = Decrypt(encrypted, key);
    DiscardLog("加密结果：", encrypted);
    DiscardLog("解密结果：", decrypted);
}
