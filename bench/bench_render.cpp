// Drawing as a window draws, redrawing only what changed since the last frame.
//
// BM_FrameDuringMerge: whole frames (update, routines, tweens, destruction, then the UI drawn
// the way a window draws it) on a board of 150 tiles while a triple merges, at 540 x 960 and
// 1080 x 1920. Its yardstick in the same program, BM_BareSdlBlend: plain SDL clearing the
// output and blending the board's tile pictures onto it, already scaled to the size they are
// shown at and in the output's own pixel format, one whole frame per iteration.
// BM_IdleLobbyCpu: the lobby left alone with its falling flowers, each frame of the manual
// clock drawn as a window would; reports the process's CPU time per second of frames.
// The "/whole" variants draw every frame in full, for comparison.
#include "app/AppComponents.h"
#include "board/NewMapView.h"
#include "platform/host/Engine.h"
#include "platform/host/HeadlessHost.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRenderer.h"
#include "screens/ScreensComponents.h"

#include "BenchBoardScene.h"
#include "BenchLogCounter.h"

#include <SDL.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchsupport::BoardScene;
using benchsupport::FindTriple;
using benchsupport::LogCounter;
using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Percentile99(const std::vector<double>& sorted) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

void Report(benchmark::State& state, std::vector<double>& frames, std::vector<double>& draws) {
    std::sort(frames.begin(), frames.end());
    std::sort(draws.begin(), draws.end());
    if (frames.empty()) return;
    state.counters["median_us"] = frames[frames.size() / 2];
    state.counters["p99_us"] = Percentile99(frames);
    state.counters["draw_median_us"] = draws[draws.size() / 2];
    state.counters["draw_p99_us"] = Percentile99(draws);
    state.counters["frames"] = static_cast<double>(frames.size());
}

constexpr int kFramesPerMerge = 80;
constexpr int kMergesPerBoard = 4;

void FrameDuringMerge(benchmark::State& state, int width, int height, bool damage) {
    LogCounter log;
    BoardScene scene(width, height);
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    NewMapView& board = *scene.board;
    qg::Loop& loop = scene.host.loop();
    qg::Engine& engine = scene.host.engine();
    qg::UiRenderer& ui = engine.ui();
    qg::Renderer& renderer = engine.renderer();
    ui.SetDamageTracking(damage);
    std::vector<double> frames, draws;
    int mergesOnBoard = 0;
    double partial = 0, drawn = 0, pixels = 0;
    for (auto _ : state) {
        if (mergesOnBoard == kMergesPerBoard) {
            board._curStageConTimes = 0;
            board.GenerateMapItem();
            loop.Advance(1.0);
            ui.DrawIfNeeded(renderer);
            mergesOnBoard = 0;
        }
        const std::vector<qg::GameObject*> triple = FindTriple(board);
        if (triple.size() != 3 || board._isStageOver) {
            state.SkipWithError("no triple left on the board");
            break;
        }
        double total = 0;
        for (int f = 0; f < kFramesPerMerge; ++f) {
            const auto start = Clock::now();
            if (f == 0)
                for (qg::GameObject* tile : triple) board.OnItemClick(tile);
            loop.RunFrames(1);
            const auto drawStart = Clock::now();
            const bool drew = ui.DrawIfNeeded(renderer);  // as the windowed engine does each frame
            const double micros = MicrosSince(start);
            frames.push_back(micros);
            draws.push_back(MicrosSince(drawStart));
            total += micros;
            if (drew) {
                ++drawn;
                if (!ui.lastFrameWasWhole()) ++partial;
                for (const qg::PixelRect& r : ui.lastDamage()) pixels += static_cast<double>(r.Area());
            }
        }
        state.SetIterationTime(total / 1e6);
        ++mergesOnBoard;
    }
    Report(state, frames, draws);
    state.counters["frames_drawn"] = drawn;
    state.counters["frames_in_part"] = partial;
    if (drawn > 0) state.counters["redrawn_share"] = pixels / drawn / (static_cast<double>(width) * height);
    state.counters["tiles"] = static_cast<double>(board._mapItemGos.size());
}

// The board's tile pictures as the renderer shows them: each scaled once to its size on the
// output, in the output's format, blended whole onto a cleared output every iteration.
void BareSdlBlend(benchmark::State& state, int width, int height) {
    LogCounter log;
    BoardScene scene(width, height);
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    qg::Renderer& renderer = scene.host.engine().renderer();
    SDL_Renderer* sdl = renderer.Native();
    struct Piece {
        SDL_Texture* texture;
        SDL_Rect dst;
    };
    std::vector<Piece> pieces;
    for (const auto& ref : scene.board->_mapItemGos) {
        qg::GameObject* tile = ref.Get();
        if (!tile || !tile->activeInHierarchy()) continue;
        for (qg::Image* image : tile->GetComponentsInChildren<qg::Image>()) {
            if (!image->gameObject()->activeInHierarchy() || !image->enabled()) continue;
            const qg::Texture& texture = image->texture();
            if (!texture.Valid()) continue;
            const qg::Rect r = image->rectTransform()->WorldRect();
            const qg::Vec2 a = renderer.CanvasToPixel({r.xMin(), r.yMax()});
            const qg::Vec2 b = renderer.CanvasToPixel({r.xMax(), r.yMin()});
            SDL_Rect dst{static_cast<int>(a.x), static_cast<int>(a.y), std::max(1, static_cast<int>(b.x - a.x)),
                         std::max(1, static_cast<int>(b.y - a.y))};
            SDL_Texture* scaled =
                SDL_CreateTexture(sdl, renderer.TextureFormat(), SDL_TEXTUREACCESS_TARGET, dst.w, dst.h);
            if (!scaled) continue;
            SDL_SetRenderTarget(sdl, scaled);
            SDL_SetTextureBlendMode(texture.Native(), SDL_BLENDMODE_NONE);
            SDL_RenderCopy(sdl, texture.Native(), nullptr, nullptr);
            SDL_SetTextureBlendMode(texture.Native(), SDL_BLENDMODE_BLEND);
            SDL_SetRenderTarget(sdl, nullptr);
            SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_BLEND);
            pieces.push_back({scaled, dst});
        }
    }
    SDL_RenderSetClipRect(sdl, nullptr);
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = Clock::now();
        SDL_SetRenderDrawColor(sdl, 30, 30, 33, 255);
        SDL_RenderClear(sdl);
        for (const Piece& p : pieces) SDL_RenderCopy(sdl, p.texture, nullptr, &p.dst);
        SDL_RenderPresent(sdl);  // runs the queued draws
        const double micros = MicrosSince(start);
        frames.push_back(micros);
        state.SetIterationTime(micros / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_us"] = frames[frames.size() / 2];
        state.counters["p99_us"] = Percentile99(frames);
    }
    state.counters["pictures"] = static_cast<double>(pieces.size());
    for (const Piece& p : pieces) SDL_DestroyTexture(p.texture);
}

void BM_BareSdlBlend(benchmark::State& state) { BareSdlBlend(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))); }
void BM_FrameDuringMerge(benchmark::State& state) {
    FrameDuringMerge(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
}
void BM_FrameDuringMergeWhole(benchmark::State& state) {
    FrameDuringMerge(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
}
BENCHMARK(BM_BareSdlBlend)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(400);
BENCHMARK(BM_FrameDuringMerge)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(16);
BENCHMARK(BM_FrameDuringMergeWhole)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The lobby page alone under a canvas, its flowers falling; one iteration is ten seconds of
// frames of the manual clock, each drawn as a window draws.
void IdleLobby(benchmark::State& state, bool damage) {
    RegisterAppFrameComponents();
    RegisterScreensComponents();
    LogCounter log;
    qg::HeadlessHost host(540, 960);
    if (!qg::Templates::Exists("HomePage")) {
        state.SkipWithError("template HomePage not found");
        return;
    }
    qg::GameObject* canvas = host.engine().CreateCanvasRoot("Canvas", 0);
    if (!qg::Templates::Instantiate("HomePage", canvas->transform())) {
        state.SkipWithError("HomePage not instantiated");
        return;
    }
    qg::UiRenderer& ui = host.engine().ui();
    qg::Renderer& renderer = host.engine().renderer();
    ui.SetDamageTracking(damage);
    constexpr int kFrames = 600;
    for (int i = 0; i < 300; ++i) {  // five seconds: flowers all over the screen
        host.loop().RunFrames(1);
        ui.DrawIfNeeded(renderer);
    }
    double cpu = 0, seconds = 0, drawn = 0, pixels = 0;
    for (auto _ : state) {
        const double before = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) {
            host.loop().RunFrames(1);
            if (ui.DrawIfNeeded(renderer)) {
                ++drawn;
                for (const qg::PixelRect& r : ui.lastDamage()) pixels += static_cast<double>(r.Area());
            }
        }
        const double used = CpuSeconds() - before;
        cpu += used;
        seconds += kFrames / 60.0;
        state.SetIterationTime(used);
    }
    state.counters["cpu_percent_of_a_core"] = seconds > 0 ? 100 * cpu / seconds : 0;
    state.counters["frames_drawn"] = drawn;
    if (drawn > 0) state.counters["redrawn_share"] = pixels / drawn / (540.0 * 960.0);
}
void BM_IdleLobbyCpu(benchmark::State& state) { IdleLobby(state, true); }
void BM_IdleLobbyCpuWhole(benchmark::State& state) { IdleLobby(state, false); }
BENCHMARK(BM_IdleLobbyCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IdleLobbyCpuWhole)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
