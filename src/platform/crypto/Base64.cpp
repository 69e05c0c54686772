#include "platform/crypto/Base64.h"

#include "platform/crypto/CryptoError.h"

#include <array>

namespace qg {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeReverse() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kReverse = MakeReverse();

// Looks up one character; an invalid one sets the high bit in `bad`, so that the whole text is
// checked with a single branch at the end.
inline std::uint32_t Sextet(char c, std::uint32_t& bad) {
    std::uint32_t v = kReverse[static_cast<unsigned char>(c)];
    bad |= v;
    return v & 0x3Fu;
}

[[noreturn]] void ThrowInvalidCharacter() { throw CryptoFormatError("Base64: invalid character"); }

} // namespace

std::string Base64::Encode(std::span<const std::uint8_t> bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    const std::uint8_t* in = bytes.data();
    std::size_t whole = bytes.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3, o += 4) {
        std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = kAlphabet[n >> 18];
        o[1] = kAlphabet[(n >> 12) & 0x3F];
        o[2] = kAlphabet[(n >> 6) & 0x3F];
        o[3] = kAlphabet[n & 0x3F];
    }
    std::size_t rest = bytes.size() - whole;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{in[whole]} << 16;
        if (rest == 2) n |= std::uint32_t{in[whole + 1]} << 8;
        o[0] = kAlphabet[n >> 18];
        o[1] = kAlphabet[(n >> 12) & 0x3F];
        if (rest == 2) o[2] = kAlphabet[(n >> 6) & 0x3F];
    }
    return out;
}

std::string Base64::Encode(std::string_view bytes) {
    return Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Base64::Decode(std::string_view text) {
    if (text.size() % 4 != 0) throw CryptoFormatError("Base64: length is not a multiple of 4");
    if (text.empty()) return {};

    std::size_t padding = 0;
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> out(text.size() / 4 * 3 - padding);
    std::uint8_t* o = out.data();

    // Every group but the last is four alphabet characters: '=' there is an invalid character,
    // as is a third '=' in the last group.
    std::size_t fullEnd = text.size() - 4;
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < fullEnd; i += 4, o += 3) {
        std::uint32_t n = (Sextet(text[i], bad) << 18) | (Sextet(text[i + 1], bad) << 12)
                          | (Sextet(text[i + 2], bad) << 6) | Sextet(text[i + 3], bad);
        o[0] = static_cast<std::uint8_t>(n >> 16);
        o[1] = static_cast<std::uint8_t>(n >> 8);
        o[2] = static_cast<std::uint8_t>(n);
    }

    const char* last = text.data() + fullEnd;
    std::uint32_t n = (Sextet(last[0], bad) << 18) | (Sextet(last[1], bad) << 12);
    if (padding < 2) n |= Sextet(last[2], bad) << 6;
    if (padding < 1) n |= Sextet(last[3], bad);
    if (bad & 0x80u) ThrowInvalidCharacter();
    // Bits below the last whole byte must be zero, or two texts would decode to the same bytes.
    std::uint32_t unused = padding == 2 ? 0xFFFFu : padding == 1 ? 0xFFu : 0u;
    if ((n & unused) != 0) throw CryptoFormatError("Base64: non-zero bits under the padding");

    o[0] = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) o[1] = static_cast<std::uint8_t>(n >> 8);
    if (padding < 1) o[2] = static_cast<std::uint8_t>(n);
    return out;
}

} // namespace qg
