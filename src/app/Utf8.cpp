/*
 * Decodes one UTF-8 sequence, falling back to the single lead byte whenever the sequence is not
 * whole.
 */
#include "app/Utf8.h"

std::pair<std::uint32_t, std::size_t> Utf8::Decode(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80            ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 1;
    if (length == 1 || i + length > text.size()) return {lead, 1};
    // Keeps the lead byte's payload bits: for C3 A9 that is 3, and the loop then makes 0xE9.
    std::uint32_t cp = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {lead, 1};
        cp = (cp << 6) | (next & 0x3Fu);
    }
    return {cp, length};
}
