// Decoding a full-screen photo (1080 x 1920 JPEG, quality 90) to RGBA: through the game's
// picture path, and with the bare JPEG library on the same bytes, so that the cost the game's
// path adds on top of the decoder itself shows as a ratio (BM_GamePathOverBare's counter
// "ratio", goal <= 1.2).
#include "platform/media/PictureDecoder.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// Something like a photo: smooth colour gradients, a bright blob, and sensor-like noise.
std::vector<std::uint8_t> MakeJpeg() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::mt19937 rng(1234);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float fx = static_cast<float>(x) / kWidth, fy = static_cast<float>(y) / kHeight;
            float dx = fx - 0.6f, dy = fy - 0.35f;
            float blob = 120.0f * std::exp(-(dx * dx + dy * dy) * 18.0f);
            float r = 60 + 150 * fx + blob + noise(rng);
            float g = 40 + 120 * fy + 0.6f * blob + noise(rng);
            float b = 150 - 90 * fy + 40 * std::sin(fx * 9.0f) + noise(rng);
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
            p[3] = 255;
        }
    }
    tjhandle handle = tjInitCompress();
    if (!handle) throw std::runtime_error("tjInitCompress failed");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(handle, rgba.data(), kWidth, 0, kHeight, TJPF_RGBA, &out, &size, TJSAMP_420, 90, 0);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("tjCompress2 failed");
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

const std::vector<std::uint8_t>& Jpeg() {
    static const std::vector<std::uint8_t> jpeg = MakeJpeg();
    return jpeg;
}

// The bare library: one handle, the output into a buffer allocated per picture.
bool BareDecode(tjhandle handle, const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    return tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), kWidth, 0, kHeight,
                         TJPF_RGBA, 0) == 0;
}

void BM_DecodeThroughPictureDecoder(benchmark::State& state) {
    const auto& jpeg = Jpeg();
    for (auto _ : state) {
        auto picture = qg::PictureDecoder::DecodeToRgba(jpeg);
        if (!picture || picture->width != kWidth || picture->height != kHeight) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(picture->rgba.data());
    }
    state.counters["jpeg_kB"] = static_cast<double>(jpeg.size()) / 1024.0;
}
BENCHMARK(BM_DecodeThroughPictureDecoder)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DecodeBareTurboJpeg(benchmark::State& state) {
    const auto& jpeg = Jpeg();
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        if (!BareDecode(handle, jpeg, out)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
}
BENCHMARK(BM_DecodeBareTurboJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Both decodes in turn on the same bytes, so that drift of the machine's speed falls on both
// alike; reports the median of each and their ratio.
void BM_GamePathOverBare(benchmark::State& state) {
    const auto& jpeg = Jpeg();
    tjhandle handle = tjInitDecompress();
    std::vector<double> game, bare;
    auto seconds = [](auto start) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::uint8_t> out;
            if (!BareDecode(handle, jpeg, out)) {
                state.SkipWithError("decode failed");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
        bare.push_back(seconds(start));
        start = std::chrono::steady_clock::now();
        {
            auto picture = qg::PictureDecoder::DecodeToRgba(jpeg);
            if (!picture) {
                state.SkipWithError("decode failed");
                break;
            }
            benchmark::DoNotOptimize(picture->rgba.data());
        }
        game.push_back(seconds(start));
    }
    tjDestroy(handle);
    if (game.empty() || bare.empty()) return;
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double g = median(game), b = median(bare);
    state.counters["game_ms"] = g * 1e3;
    state.counters["bare_ms"] = b * 1e3;
    state.counters["ratio"] = g / b;
}
BENCHMARK(BM_GamePathOverBare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
