// The level photo content, measured on the real paths:
// - BM_LevelPhotoSetFetch: one level photo set of 3 photos asked from the local content server
//   (in-process, on 127.0.0.1) and cached the way the start-up preload does it: the set
//   request, then photo by photo its video and its small picture through V4PhotoLoader. The
//   cache is emptied before every set. The main loop runs on the real clock, paced like the
//   game's (argument 60: 60 frames a second) or frame after frame without pacing (argument 0),
//   so the second shows what the transfers and files cost and the first what a player waits.
//   Time: wall time per set; counters "bytes_per_set", "frames_per_set" and "median_ms"; the
//   paced run also has "paced_over_unpaced", its median set over the unpaced run's (goal: 1.5).
// - BM_FrameWhileDecodingPictures: three full-screen photos (1080 x 1920 JPEG) shown at once in
//   three containers through ShowPhotoUtil (stored file read, decoding on a worker, texture
//   upload and drawing on the main loop), while the main loop runs paced at 60 frames a second
//   on the real clock. Counters: the worst and the median frame (goal: no frame over 33 ms) and
//   the frames over 33 ms; time: until all three are on screen.
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "content-server/ContentServer.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/Files.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"

#include "BenchLocalServer.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the local server, one for the program ------------------------------------------------------

using benchsupport::LocalServer;

// Runs frames on the real clock until `done` holds: paced like the game's main loop at
// `framesPerSecond` (between frames the loop runs what completes, as Loop::Run does), or back
// to back when it is 0. The frame count, or -1 after `limit` seconds.
int RunFramesUntil(qg::Loop& loop, const std::function<bool()>& done, int framesPerSecond, double limit) {
    const auto start = Clock::now();
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerSecond > 0 ? 1.0 / framesPerSecond : 0.0));
    auto last = start;
    int frames = 0;
    while (!done()) {
        const auto now = Clock::now();
        if (Seconds(now - start) > limit) return -1;
        loop.RunFrame(frames == 0 ? qg::Loop::kFrameSeconds : std::min(Seconds(now - last), 1.0 / 3.0));
        last = now;
        ++frames;
        if (framesPerSecond > 0) loop.WaitForFrame(now + period, done);
    }
    return frames;
}

// ---- (a) a level photo set, fetched and cached -------------------------------------------------

// The preload's road for one set: the request, then each photo's video and small picture.
// Yields the bytes of the files cached.
qg::Task<std::int64_t> FetchAndCacheSet(std::string tag) {
    qg::Task<V4PhotoManager::URLDataResult> post = V4PhotoManager::V4URLDataPost(tag, 3);
    V4PhotoManager::URLDataResult result = co_await post;
    if (!result.first || !result.second) throw std::runtime_error("the server refused the level photo set");
    auto list = result.second->Items.find(tag);
    if (list == result.second->Items.end() || list->second.size() != 3)
        throw std::runtime_error("the level photo set lacks its 3 photos");
    std::int64_t bytes = 0;
    for (const V4PhotoInfo& photo : list->second) {
        if (!photo.v.empty()) {
            qg::Task<std::string> video = V4PhotoLoader::DownloadFilePathAsync(photo.id, photo.v);
            std::string path = co_await video;
            bytes += static_cast<std::int64_t>(fs::file_size(path));
        }
        qg::Task<Bytes> small = V4PhotoLoader::DownloadFileAsync(photo.id, photo.s, "s");
        Bytes picture = co_await small;
        bytes += static_cast<std::int64_t>(picture.size());
    }
    co_return bytes;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The unpaced run's median set (seconds), the yardstick of the paced run that follows it.
double& UnpacedMedianSeconds() {
    static double seconds = 0;
    return seconds;
}

void BM_LevelPhotoSetFetch(benchmark::State& state) {
    qg::ContentServer* server = LocalServer::Get("bench_content").server();
    if (!server) {
        state.SkipWithError("the local content server did not start");
        return;
    }
    qg::HeadlessHost host;
    qg::AppSettings::Set("server_url", server->ApiUrl());
    // The signatures come from the configuration's characters: the server's copy is the built-in one.
    std::optional<std::string> configText = qg::Resources::LoadText("Config/gameConfig");
    GameConst::gameConfig() = configText ? GameConfig::Parse(*configText) : nullptr;
    if (!GameConst::gameConfig() || GameConst::gameConfig()->content_config.character.empty()) {
        state.SkipWithError("no configuration with characters");
        return;
    }
    const std::string tag = GameConst::gameConfig()->content_config.character.front().rl;

    const int framesPerSecond = static_cast<int>(state.range(0));
    std::int64_t totalBytes = 0, totalFrames = 0;
    std::vector<double> setSeconds;
    for (auto _ : state) {
        V4PhotoLoader::ClearAllCache();
        const auto start = Clock::now();
        qg::Task<std::int64_t> fetch = FetchAndCacheSet(tag);
        const int frames = RunFramesUntil(host.loop(), [&] { return fetch.IsCompleted(); }, framesPerSecond, 60);
        if (frames < 0 || fetch.IsFaulted()) {
            state.SkipWithError("the set was not fetched and cached");
            break;
        }
        setSeconds.push_back(Seconds(Clock::now() - start));
        state.SetIterationTime(setSeconds.back());
        totalBytes += fetch.Result();
        totalFrames += frames;
    }
    V4PhotoLoader::ClearAllCache();
    GameConst::gameConfig().reset();
    if (state.iterations() > 0) {
        const auto sets = static_cast<double>(state.iterations());
        state.counters["bytes_per_set"] = static_cast<double>(totalBytes) / sets;
        state.counters["frames_per_set"] = static_cast<double>(totalFrames) / sets;
        const double median = Median(setSeconds);
        state.counters["median_ms"] = median * 1000.0;
        if (framesPerSecond == 0) UnpacedMedianSeconds() = median;
        else if (UnpacedMedianSeconds() > 0) state.counters["paced_over_unpaced"] = median / UnpacedMedianSeconds();
        state.SetBytesProcessed(totalBytes);
    }
}
BENCHMARK(BM_LevelPhotoSetFetch)->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// ---- (b) frames while three full-screen pictures decode ----------------------------------------

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr std::array<int, 3> kPhotoIds = {900001, 900002, 900003};

// Something like a photo (smooth gradients, a bright blob, sensor-like noise), JPEG quality 90.
Bytes MakePhotoJpeg(unsigned seed) {
    Bytes rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    const float cx = 0.3f + 0.2f * static_cast<float>(seed % 3), cy = 0.35f;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float fx = static_cast<float>(x) / kWidth, fy = static_cast<float>(y) / kHeight;
            const float dx = fx - cx, dy = fy - cy;
            const float blob = 120.0f * std::exp(-(dx * dx + dy * dy) * 18.0f);
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            p[0] = static_cast<std::uint8_t>(std::clamp(60 + 150 * fx + blob + noise(rng), 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(40 + 120 * fy + 0.6f * blob + noise(rng), 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(
                std::clamp(150 - 90 * fy + 40 * std::sin(fx * 9.0f) + noise(rng), 0.0f, 255.0f));
            p[3] = 255;
        }
    }
    tjhandle handle = tjInitCompress();
    if (!handle) throw std::runtime_error("tjInitCompress failed");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, rgba.data(), kWidth, 0, kHeight, TJPF_RGBA, &out, &size, TJSAMP_420, 90, 0);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("tjCompress2 failed");
    Bytes jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

struct Container {
    qg::RectTransform* bg = nullptr;
    qg::Image* img = nullptr;
};

// A photo container as the screens have it: "img", and "video" with a player and a raw image.
Container MakeContainer(qg::GameObject* canvas, float x) {
    Container c;
    qg::GameObject* bg = qg::GameObject::Create("bg", canvas->transform());
    c.bg = bg->transform();
    c.bg->SetSizeDelta({340, 604});
    c.bg->SetAnchoredPosition({x, 0});
    c.img = qg::GameObject::Create("img", c.bg)->AddComponent<qg::Image>();
    qg::GameObject* video = qg::GameObject::Create("video", c.bg);
    video->AddComponent<qg::VideoPlayer>();
    video->AddComponent<qg::RawImage>();
    video->SetActive(false);
    return c;
}

// Shows the three photos, stepping paced frames on the real clock until all three are drawn.
// Appends each frame's duration (seconds); returns the time until the last one was drawn.
double ShowThreeAndStep(qg::Loop& loop, const std::array<Container, 3>& containers, std::vector<double>& frames) {
    constexpr double kFrame = 1.0 / 60.0;
    std::array<qg::Texture, 3> before;
    for (std::size_t i = 0; i < containers.size(); ++i) before[i] = containers[i].img->texture();
    auto allShown = [&] {
        for (std::size_t i = 0; i < containers.size(); ++i) {
            const qg::Texture& now = containers[i].img->texture();
            if (!now.Valid() || now == before[i]) return false;
        }
        return true;
    };
    const auto start = Clock::now();
    auto frameStart = start;
    double dt = kFrame;
    bool requested = false;
    while (Seconds(Clock::now() - start) < 30) {
        frameStart = Clock::now();
        if (!requested) {  // the requests are part of the frame that makes them
            for (std::size_t i = 0; i < containers.size(); ++i)
                ShowPhotoUtil::ShowLocalMedia(containers[i].bg, kPhotoIds[i], "l", false, {}, {}, false);
            requested = true;
        }
        loop.RunFrame(dt);  // the frame draws what changed
        const auto frameEnd = Clock::now();
        frames.push_back(Seconds(frameEnd - frameStart));
        if (allShown()) return Seconds(frameEnd - start);
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(kFrame)));
        dt = Seconds(Clock::now() - frameStart);
    }
    return -1;
}

void BM_FrameWhileDecodingPictures(benchmark::State& state) {
    qg::HeadlessHost host;
    // The photo display finds the stored files in the level photo cache, as the game wires it.
    ShowPhotoUtil::Links().LocalFileBytes.Wire([](int id, const std::string& kind) { return V4PhotoLoader::GetLocalFileBytes(id, kind); });
    ShowPhotoUtil::Links().LocalFilePath.Wire([](int id) { return V4PhotoLoader::GetLocalFilePath(id); });
    ShowPhotoUtil::Links().DiscardLocalFile.Wire([](int id, const std::string& kind) { V4PhotoLoader::DiscardLocalFile(id, kind); });
    for (std::size_t i = 0; i < kPhotoIds.size(); ++i) {
        const fs::path file = V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(kPhotoIds[i], "l", "png");
        if (!qg::Files::WriteAllBytes(file, MakePhotoJpeg(static_cast<unsigned>(i + 1)))) {
            state.SkipWithError("cannot store the pictures");
            return;
        }
    }
    qg::GameObject* canvas = host.engine().CreateCanvasRoot("Canvas", 0);
    const std::array<Container, 3> containers = {MakeContainer(canvas, -360), MakeContainer(canvas, 0),
                                                 MakeContainer(canvas, 360)};
    host.loop().RunFrames(2);

    std::vector<double> warmUp;  // first use of the workers, the file thread and the allocator
    if (ShowThreeAndStep(host.loop(), containers, warmUp) < 0) {
        state.SkipWithError("the pictures were not shown");
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        const double shown = ShowThreeAndStep(host.loop(), containers, frames);
        if (shown < 0) {
            state.SkipWithError("the pictures were not shown");
            break;
        }
        state.SetIterationTime(shown);
    }
    if (frames.empty()) return;
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.back();
    const double median = sorted[sorted.size() / 2];
    state.counters["worst_frame_ms"] = worst * 1000;
    state.counters["median_frame_ms"] = median * 1000;
    state.counters["frames_over_33ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 0.033; }));
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["warmup_worst_ms"] = *std::max_element(warmUp.begin(), warmUp.end()) * 1000;
}
BENCHMARK(BM_FrameWhileDecodingPictures)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
