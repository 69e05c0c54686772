/*
 * Checks the MD5 text digest, written as 32 upper-case hex digits, against known answers, on
 * non-ASCII and NUL bytes, and on null pointers.
 */
#include "content/EncryptUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(EncryptUtilTest, Md532GivesTheRfc1321DigestsInUpperCase) {
    // The 62-byte text leaves no room for padding and length in one 64-byte block, and the 80-byte
    // text spans two.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(EncryptUtil::Md532(text), digest) << text;
        // The temporary string supplies the terminating NUL that a view does not promise, and it
        // lives until the call returns.
        EXPECT_EQ(EncryptUtil::Md532(std::string(text).c_str()), digest) << text;
    }
}

TEST(EncryptUtilTest, Md532DigestsTheUtf8BytesOfNonAsciiText) {
    // `printf '中文' | md5sum`: the six UTF-8 bytes, not any other encoding.
    EXPECT_EQ(EncryptUtil::Md532("中文"), "A7BAC2239FCDCB3A067903D8077C4A07");
    // A NUL inside a view is data, not an end.
    EXPECT_EQ(EncryptUtil::Md532(std::string_view("a\0b", 3)), "70350F6027BCE3713F6B76473084309B");
}

// A typed null pointer and the nullptr literal can pick different overloads, so each is tried.
TEST(EncryptUtilTest, Md532RefusesAnAbsentText) {
    const char* absent = nullptr;
    EXPECT_THROW(EncryptUtil::Md532(absent), std::invalid_argument);
    EXPECT_THROW(EncryptUtil::Md532(nullptr), std::invalid_argument);
}

} // namespace
