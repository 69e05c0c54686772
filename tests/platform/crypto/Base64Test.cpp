#include "platform/crypto/Base64.h"
#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace qg {
namespace {

std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64Test, Rfc4648VectorsEncodeAndDecode) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64::Encode(plain), encoded) << plain;
        EXPECT_EQ(AsText(Base64::Decode(encoded)), plain) << encoded;
    }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    // Three lengths so that each padding form carries high bytes too.
    for (std::size_t drop : {0u, 1u, 2u}) {
        std::span<const std::uint8_t> bytes(all.data() + drop, all.size() - drop);
        std::string text = Base64::Encode(bytes);
        EXPECT_EQ(Base64::Decode(text), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    EXPECT_EQ(Base64::Encode(std::span<const std::uint8_t>(all.data() + 250, 6)), "+vv8/f7/");
}

TEST(Base64Test, DecodeRejectsAnythingEncodeWouldNotProduce) {
    const std::string invalid[] = {
        "Zg",          // length not a multiple of four
        "Zg=",         //
        "Zm9vY",       //
        "Zm9v\n",      // whitespace is not skipped
        "Zm9\n",       //
        " Zm9",        //
        "Zm 9",        //
        "Zm9v\r\nYm",
        "Zm-v",        // URL-safe alphabet
        "Zm_v",        //
        "Zm\xC3\xA9",  // non-ASCII
        std::string("Zm\0v", 4),
        "====",        // padding only
        "Z===",        // three padding characters
        "Zg=a",        // '=' before the end
        "Zg==Zm9v",    // padding in the middle
        "Zm9v====",    // a whole group of padding
        "Zh==",        // non-zero bits under the padding
        "Zm9=",        //
    };
    for (const std::string& text : invalid) {
        EXPECT_THROW(Base64::Decode(text), CryptoFormatError) << text;
    }
}

} // namespace
} // namespace qg
