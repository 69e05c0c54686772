// From nothing to the first drawn frame of the game, headless: the engine boots, the start
// scene is built, the first frame runs the start-up (sound, loading overlay, saved state,
// services, configuration request) and the screen is drawn. The configuration server is
// unreachable, so the built-in configuration is what the game will take.
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/AudioClip.h"
#include "startup/StartScene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            qg::HeadlessHost host;
            qg::AppSettings::Set("server_url", "http://127.0.0.1:9/api");
            StartScene::Build(host.engine());
            host.loop().RunFrames(1);
            host.engine().DrawNow();
            // Tearing down is not part of starting.
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// What the start pays for the background music: reading it and making it ready for the mixer.
void BM_LoadMusic(benchmark::State& state) {
    qg::HeadlessHost host;
    for (auto _ : state) benchmark::DoNotOptimize(qg::AudioClip::Load("Music/BGM", "background"));
}
BENCHMARK(BM_LoadMusic)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
