/*
 * Checks AES-256-CBC encryption and decryption against a published example, by round trips at
 * sizes around the block boundaries, and with cipher texts that must be refused. The tests share
 * one key and IV, which the fixture decodes from hex for each test.
 */
#include "platform/crypto/Aes256Cbc.h"
#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace qg {
namespace {

std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    // Takes two digits a step; a last odd digit is ignored, and std::stoi throws when a pair does
    // not start with a hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

class Aes256CbcTest : public testing::Test {
protected:
    // The CBC-AES256 example of NIST SP 800-38A, appendix F.2.5.
    std::vector<std::uint8_t> key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    std::vector<std::uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");

    Aes256Cbc::Key Key() const { return Aes256Cbc::Key(key.data(), Aes256Cbc::KeySize); }
    Aes256Cbc::Iv Iv() const { return Aes256Cbc::Iv(iv.data(), Aes256Cbc::IvSize); }
};

TEST_F(Aes256CbcTest, MatchesTheNistExampleFollowedByAPaddingBlock) {
    auto plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // Four plain blocks (64 bytes) give five cipher blocks (80 bytes): a plain text that ends on a
    // block boundary gets a whole block of padding, the last line here.
    auto expected = FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"
                            "3f461796d6b0d6b2e0c2a72b4d80e644");
    auto cipher = Aes256Cbc::Encrypt(Key(), Iv(), plain);
    EXPECT_EQ(cipher, expected);
    EXPECT_EQ(Aes256Cbc::Decrypt(Key(), Iv(), cipher), plain);
}

TEST_F(Aes256CbcTest, RoundTripsAroundBlockBoundaries) {
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u}) {
        std::vector<std::uint8_t> plain(size);
        for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
        auto cipher = Aes256Cbc::Encrypt(Key(), Iv(), plain);
        // Padding adds 1 to 16 bytes, so the size goes up to the next multiple of 16 and never
        // stays equal: 15 gives 16, 16 gives 32, 33 gives 48.
        EXPECT_EQ(cipher.size(), (size / 16 + 1) * 16) << size;
        EXPECT_EQ(Aes256Cbc::Decrypt(Key(), Iv(), cipher), plain) << size;
    }
}

TEST_F(Aes256CbcTest, DecryptRejectsWrongLengthsAndBadPadding) {
    auto cipher = Aes256Cbc::Encrypt(Key(), Iv(), std::vector<std::uint8_t>(20, 0x41));
    ASSERT_EQ(cipher.size(), 32u);

    // Zero is a multiple of 16 but is refused too, since even an empty plain text encrypts to one
    // block.
    for (std::size_t size : {0u, 1u, 15u, 17u, 31u}) {
        EXPECT_THROW(Aes256Cbc::Decrypt(Key(), Iv(), std::span(cipher).first(size)), CryptoError) << size;
    }
    // Flipping a bit in the first block flips the same bit of the second plain block, whose last
    // byte is the pad count 12: it becomes 12 ^ 0x40, which no padding can be.
    auto garbled = cipher;
    garbled[15] ^= 0x40;
    EXPECT_THROW(Aes256Cbc::Decrypt(Key(), Iv(), garbled), CryptoError);
}

} // namespace
} // namespace qg
