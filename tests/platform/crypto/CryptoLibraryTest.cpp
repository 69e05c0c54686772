/*
 * Checks that libcrypto is opened only when a cipher or digest is first needed, and that each call
 * reports a clear error when it cannot be opened. The library state belongs to the whole process,
 * so the tests affect one another: the first can only run while nothing has opened the library,
 * and the second swaps its path and must put it back.
 */
#include "platform/crypto/Aes256Cbc.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/CryptoLibrary.h"
#include "platform/crypto/Md5.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qg {
namespace {

using qgtest::LogCapture;
using testing::StartsWith;

// Looks for `name` anywhere in the lines of Linux's list of this process's memory mappings, so a
// versioned file name such as libcrypto.so.3 matches "libcrypto".
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

std::string Hex(const std::array<std::uint8_t, Md5::DigestSize>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        // High half first, then low: 0x90 becomes "90".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// What `call` throws as a CryptoError; "no error" when it returns.
std::string Failure(const std::function<void()>& call) {
    // An exception of another type is not caught here and fails the calling test.
    try {
        call();
    } catch (const CryptoError& e) {
        return e.what();
    }
    return "no error";
}

const std::array<std::uint8_t, Aes256Cbc::KeySize> kKey{1, 2, 3};
const std::array<std::uint8_t, Aes256Cbc::IvSize> kIv{4, 5, 6};
const std::vector<std::uint8_t> kPlain{'q', 'u', 'e', 'n', 'b', 'y'};

TEST(CryptoLibraryTest, IsOpenedOnTheFirstCallFromWhicheverThreadMakesIt) {
    // Only an earlier test in this process can have opened it.
    if (CryptoLibrary::IsLoaded()) GTEST_SKIP() << "the crypto library was opened by an earlier test in this process";
    EXPECT_FALSE(Mapped("libcrypto"));

    std::vector<std::string> digests(4);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each thread writes to its own
    // element and none of them moves.
    for (std::string& digest : digests) threads.emplace_back([&digest] { digest = Hex(Md5::Digest("abc")); });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& digest : digests) EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");

    EXPECT_TRUE(CryptoLibrary::IsLoaded());
    EXPECT_TRUE(Mapped("libcrypto"));
}

TEST(CryptoLibraryTest, WithoutTheLibraryEveryCallFailsWithTheReasonLoggedOnce) {
    // Being a destructor, this puts the path back however the test ends, so later tests do not
    // inherit a broken one.
    struct RestorePath {
        ~RestorePath() { CryptoLibrary::UsePath(""); }
    } restore;
    // A cipher text made while the library works, to decrypt while it does not.
    const std::vector<std::uint8_t> cipher = Aes256Cbc::Encrypt(kKey, kIv, kPlain);

    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {"/nonexistent/libcrypto.so.3", "the crypto library is unavailable: cannot open /nonexistent/libcrypto.so.3"},
        // A real library that is not libcrypto.
        {"libz.so.1", "the crypto library is unavailable: libz.so.1 has no EVP_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CryptoLibrary::UsePath(c.path);
        LogCapture failures;
        // Two rounds of three calls make six failures for each path, but the log may hold only one
        // error; the second round also shows that the message stays the same on later calls.
        for (int round = 0; round < 2; ++round) {
            EXPECT_THAT(Failure([] { Aes256Cbc::Encrypt(kKey, kIv, kPlain); }), StartsWith("AES-256-CBC: " + c.says));
            EXPECT_THAT(Failure([&] { Aes256Cbc::Decrypt(kKey, kIv, cipher); }), StartsWith("AES-256-CBC: " + c.says));
            EXPECT_THAT(Failure([] { Md5::Digest("abc"); }), StartsWith("MD5: " + c.says));
        }
        EXPECT_FALSE(CryptoLibrary::IsLoaded());
        EXPECT_EQ(failures.Count(Log::Level::Error), 1);
    }

    // A failed load is not final: with the path reset, the same process encrypts again and can
    // still read the text made before the failures.
    CryptoLibrary::UsePath("");
    EXPECT_EQ(Aes256Cbc::Decrypt(kKey, kIv, Aes256Cbc::Encrypt(kKey, kIv, kPlain)), kPlain);
    EXPECT_EQ(Aes256Cbc::Decrypt(kKey, kIv, cipher), kPlain);
    EXPECT_EQ(Hex(Md5::Digest("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(CryptoLibrary::IsLoaded());
}

} // namespace
} // namespace qg
