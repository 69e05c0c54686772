/*
 * Checks that Utf8::Decode returns a code point with the number of bytes it used, and that a byte
 * starting no complete sequence comes back alone with its own value.
 */
#include "app/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(Utf8Test, DecodesEachLengthAndTakesBrokenSequencesByteByByte) {
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t cp;
        std::size_t length;
    } cases[] = {
        {"ASCII", "A", 'A', 1},
        {"two bytes", "\xC3\xA9x", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"ideographic space", "\xE3\x80\x80", 0x3000, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"cut short", "\xE2\x82", 0xE2, 1},
        {"a stray continuation byte", "\x80", 0x80, 1},
        {"a lead followed by ASCII", "\xC3" "A", 0xC3, 1},
        {"a byte that starts nothing", "\xFF\x80", 0xFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // E2 82 AC gives 0x20AC and 3, but E2 82 gives 0xE2 and 1, leaving 82 for the next call.
        auto [cp, length] = Utf8::Decode(c.text, 0);
        EXPECT_EQ(cp, c.cp);
        EXPECT_EQ(length, c.length);
    }
    // Decoding starts where it is asked to.
    EXPECT_EQ(Utf8::Decode("a\xC3\xA9", 1), (std::pair<std::uint32_t, std::size_t>{0xE9, 2}));
}
