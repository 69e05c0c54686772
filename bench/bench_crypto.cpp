/*
 * Times two content helpers: an AES encryption followed by decryption of one generated JSON body,
 * and an Md532 digest of a short tag. Both inputs are built before the timed loops, so generating
 * them costs the results nothing.
 */
#include "content/AESUtil.h"
#include "content/EncryptUtil.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::string_view kKey = "Qg7#mK2pL9xR4vT8nB6wE1zY5cH3jF0d";

// A request body of about 4 KB shaped like the game's: a header and a list of small records.
std::string RequestBody() {
    std::string body = R"({"version":"1.0.0","uid":"100001","items":[)";
    // The size is tested before each record: 43 header bytes and 173 records give 4021, and the
    // closing brackets make 4023.
    for (int i = 0; body.size() < 4000; ++i) {
        if (i > 0) body += ',';
        body += R"({"fd":"bg_)" + std::to_string(1000 + i) + R"(","n":)" + std::to_string(i % 7) + "}";
    }
    body += "]}";
    return body;
}

void BM_AesRoundTrip4K(benchmark::State& state) {
    const std::string body = RequestBody();
    for (auto _ : state) {
        std::string cipher = AESUtil::Encrypt(body, kKey);
        std::string plain = AESUtil::Decrypt(cipher, kKey);
        benchmark::DoNotOptimize(plain);
    }
    // Counts the body once per round trip, although each iteration both encrypts and decrypts it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
    state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_AesRoundTrip4K);

void BM_Md532ShortTag(benchmark::State& state) {
    const std::string tag = "bg_1001:100001:1700000000";
    for (auto _ : state) {
        std::string digest = EncryptUtil::Md532(tag);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_Md532ShortTag);

} // namespace
