#include "content/AESUtil.h"

#include "platform/core/Log.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 32 ASCII characters; the halves differ, so a vector taken from the wrong half shows.
constexpr std::string_view kKey = "Qg7#mK2pL9xR4vT8nB6wE1zY5cH3jF0d";
constexpr std::string_view kSample =
    R"({"version":"1.0.0","items":[{"fd":"bg_1001","n":1},{"fd":"bg_1002","n":2}],"uid":"100001"})";
constexpr std::string_view kKeyError = "AES-256 key must be 32 bytes long.";

// Runs `call`, which must throw std::invalid_argument with the key message.
template <typename Call>
void ExpectKeyError(Call call, std::string_view what) {
    try {
        call();
        ADD_FAILURE() << what << ": no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string_view(e.what()), kKeyError) << what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": wrong exception: " << e.what();
    }
}

// Expected values made with `openssl enc -aes-256-cbc -K <key hex> -iv <hex of first 16 chars>
// -base64 -A`.
TEST(AESUtilTest, MatchesOpensslKnownAnswers) {
    struct Case {
        std::string_view key;
        std::string_view plain;
        std::string_view cipher;
    };
    const Case cases[] = {
        {kKey, kSample,
         "773lczSyntv7invxPwlAb+MoJPa7g4iuNjs2yMqNi68HnhfBgmczao1B3G/egfxvmFj9IkgLWlvLbpdHJA55FFWfe4yS1gLyAjbntli"
         "ANecLvIaVQhfTq0AmaT7uWKfg"},
        {kKey, "玩家 Lina 🎉 通关！", "fv5h2gfLi6RN3UEQI4Co05AJxPCttCQ3hU7J2Sjpp/k="},
        // The empty text is one block of padding: 24 Base64 characters.
        {kKey, "", "chBXg5PaTcoKeiWfejHBOA=="},
        // 31 characters, 32 bytes: the two-byte character lies past the vector, so the cipher
        // takes the key as it is.
        {"Qg7#mK2pL9xR4vT8nB6wE1zY5cH3jFé", "hello", "HcS7UuI34/aTQct+959YhA=="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AESUtil::Encrypt(c.plain, c.key), c.cipher) << c.plain;
        EXPECT_EQ(AESUtil::Decrypt(c.cipher, c.key), c.plain) << c.cipher;
    }
}

TEST(AESUtilTest, RoundTripsTextsOfEveryShape) {
    std::string body(4096, 'x');
    const std::string texts[] = {
        "a",
        "0123456789abcdef",  // exactly one block: padding adds a second
        "中文请求体，含标点。",
        "😀🎮🧩 emoji only in the astral planes 🐉",
        std::string("nul\0inside", 10),
        body,
    };
    for (const std::string& text : texts) {
        std::string cipher = AESUtil::Encrypt(text, kKey);
        std::size_t cipherBytes = (text.size() / 16 + 1) * 16;
        EXPECT_EQ(cipher.size(), (cipherBytes + 2) / 3 * 4);
        EXPECT_EQ(AESUtil::Decrypt(cipher, kKey), text) << text.substr(0, 40);
    }
}

TEST(AESUtilTest, BothDirectionsRefuseKeysTheCipherCannotTake) {
    const std::string cipher = AESUtil::Encrypt(kSample, kKey);
    const std::pair<std::string, std::string_view> keys[] = {
        {std::string(kKey.substr(0, 31)), "31 bytes"},
        {std::string(kKey) + "Z", "33 bytes"},
        {"", "empty"},
        // 31 characters, 32 bytes, with the two-byte character among the first 16: the vector
        // would be 17 bytes long.
        {"Qg7#mK2é" + std::string(kKey.substr(9)), "two-byte character in the vector"},
        {"😀😀😀😀😀😀😀😀", "eight four-byte characters"},
        {"\xFF" + std::string(kKey.substr(1)), "not UTF-8"},
        {std::string(kKey.substr(0, 30)) + "\xC3", "truncated UTF-8 sequence at the end"},
    };
    for (const auto& [key, what] : keys) {
        ExpectKeyError([&] { AESUtil::Encrypt(kSample, key); }, what);
        ExpectKeyError([&] { AESUtil::Decrypt(cipher, key); }, what);
    }
    // The key is checked before the cipher text is looked at.
    ExpectKeyError([] { AESUtil::Decrypt("not base64!", "short"); }, "bad key and bad text");
}

TEST(AESUtilTest, DecryptRejectsDamagedCipherTexts) {
    const std::string cipher = AESUtil::Encrypt(kSample, kKey);  // 96 bytes, 128 characters
    ASSERT_EQ(cipher.size(), 128u);

    // Not Base64 at all.
    for (std::string_view text : {"not base64!", "773lczSy ntv7", "773lczSyntv", "773l\nczSy"}) {
        EXPECT_THROW(AESUtil::Decrypt(text, kKey), qg::CryptoFormatError) << text;
    }
    EXPECT_THROW(AESUtil::Decrypt(cipher.substr(0, cipher.size() - 1), kKey), qg::CryptoFormatError);

    // Valid Base64 whose bytes are not a whole number of blocks, or none.
    EXPECT_THROW(AESUtil::Decrypt(cipher.substr(0, cipher.size() - 4), kKey), qg::CryptoError);
    EXPECT_THROW(AESUtil::Decrypt("", kKey), qg::CryptoError);
    EXPECT_THROW(AESUtil::Decrypt("QUJD", kKey), qg::CryptoError);

    // Whole blocks, but garbled: a bit flipped in the last byte of the next-to-last block lands
    // on the pad count (6 for this sample) and makes it 6 ^ 0x80.
    std::vector<std::uint8_t> bytes = qg::Base64::Decode(cipher);
    bytes[bytes.size() - 17] ^= 0x80;
    EXPECT_THROW(AESUtil::Decrypt(qg::Base64::Encode(bytes), kKey), qg::CryptoError);
}

class AESUtilMainTest : public testing::Test {
protected:
    void SetUp() override {
        qg::Log::SetSink([this](qg::Log::Level, std::string_view line) { logged.emplace_back(line); });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    void TearDown() override { qg::Log::SetSink({}); }

    // Ends the capture and checks that nothing at all was written.
    void ExpectSilence() {
        std::fflush(stdout);
        std::fflush(stderr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(logged.empty()) << logged.front();
    }

    std::vector<std::string> logged;
};

TEST_F(AESUtilMainTest, SelfTestWritesNothing) {
    AESUtil::Main(kKey);
    AESUtil::Main();
    ExpectSilence();
}

TEST_F(AESUtilMainTest, SelfTestRaisesAKeyErrorWithoutWriting) {
    ExpectKeyError([] { AESUtil::Main("too short"); }, "Main");
    ExpectSilence();
}

} // namespace
