// One full UI frame on the off-screen renderer at 540 x 960: 500 images (plain colours and
// textures, some turned, in nested panels) and 100 texts on screen, redrawn from scratch every
// iteration. The idle case shows what a frame costs when nothing changed. BM_UiThreeTilesMove
// moves and scales three tiles a frame, drawn in part as a window draws (and /whole: every
// frame drawn whole), next to its yardstick BM_BareSdlBlendTiles: plain SDL clearing the output
// and blending the scene's textured tiles, already at their size and in the output's format.
#include "platform/core/Loop.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"
#include "platform/ui/UiRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct UiScene {
    std::unique_ptr<qg::Renderer> renderer;
    std::unique_ptr<qg::Loop> loop;
    qg::UiRenderer ui;

    std::vector<qg::Transform*> tiles;

    explicit UiScene(int width = 540, int height = 960) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        renderer = qg::Renderer::CreateHeadless(width, height);
        loop = std::make_unique<qg::Loop>();
        std::vector<std::uint8_t> rgba(32 * 32 * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = static_cast<std::uint8_t>(i * 7);
            rgba[i + 1] = 200;
            rgba[i + 2] = static_cast<std::uint8_t>(i / 4);
            rgba[i + 3] = 255;
        }
        qg::Texture picture = renderer->CreateTextureFromRgba(32, 32, rgba);

        qg::GameObject* canvas = qg::GameObject::Create("Canvas");
        canvas->AddComponent<qg::Canvas>();
        canvas->transform()->SetSizeDelta(qg::Renderer::kReferenceSize);
        // 20 panels of 25 images (5 x 5 tiles of 40 units), each panel holding 5 texts.
        for (int p = 0; p < 20; ++p) {
            qg::GameObject* panel = qg::GameObject::Create("Panel" + std::to_string(p), canvas->transform());
            auto* pt = panel->transform();
            pt->SetSizeDelta({250, 350});
            pt->SetAnchoredPosition({-405.0f + static_cast<float>(p % 4) * 270, 760.0f - static_cast<float>(p / 4) * 380});
            panel->AddComponent<qg::Image>()->SetColor(qg::Color(0.2f, 0.2f, 0.3f));
            for (int i = 0; i < 24; ++i) {
                qg::GameObject* tile = qg::GameObject::Create("Tile", panel->transform());
                auto* tt = tile->transform();
                tt->SetSizeDelta({40, 40});
                tt->SetAnchoredPosition({-100.0f + static_cast<float>(i % 5) * 50, 150.0f - static_cast<float>(i / 5) * 50});
                if (i % 8 == 3) tt->SetLocalRotationZ(15);
                tiles.push_back(tt);
                auto* image = tile->AddComponent<qg::Image>();
                if (i % 2) image->SetTexture(picture);
                else image->SetColor(qg::Color(0.9f, 0.5f, 0.1f, 0.8f));
            }
            for (int t = 0; t < 5; ++t) {
                qg::GameObject* label = qg::GameObject::Create("Label", panel->transform());
                auto* lt = label->transform();
                lt->SetSizeDelta({240, 22});
                lt->SetAnchoredPosition({0, -90.0f - static_cast<float>(t) * 22});
                auto* text = label->AddComponent<qg::Text>();
                text->SetFontSize(20);
                text->SetAlignment(qg::TextAnchor::MiddleCenter);
                text->SetText("Level " + std::to_string(p * 5 + t + 1));
            }
        }
        ui.DrawIfNeeded(*renderer);  // renders the texts into the cache
    }
    ~UiScene() {
        loop.reset();  // the scene goes before the renderer its textures belong to
    }
};

void BM_UiFullRedraw(benchmark::State& state) {
    UiScene scene;
    if (!scene.renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    for (auto _ : state) {
        qg::Scene::MarkDirty();
        benchmark::DoNotOptimize(scene.ui.DrawIfNeeded(*scene.renderer));
    }
    state.counters["graphics"] = static_cast<double>(scene.ui.graphicsDrawn());
}
BENCHMARK(BM_UiFullRedraw)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_UiIdleFrame(benchmark::State& state) {
    UiScene scene;
    if (!scene.renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(scene.ui.DrawIfNeeded(*scene.renderer));
}
BENCHMARK(BM_UiIdleFrame)->Unit(benchmark::kNanosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A whole frame of the main loop (behaviours, routines, 50 running tweens, destruction step)
// plus drawing, timed one frame at a time so that the median and the 99th percentile can be
// told. The 540 x 960 case includes the software rasteriser filling every pixel; the 54 x 96
// case leaves out most of that fill and shows the engine's own work per frame.
void FrameWithTweens(benchmark::State& state, int width, int height) {
    UiScene scene(width, height);
    if (!scene.renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    for (int i = 0; i < 50; ++i) {
        qg::Transform* t = scene.tiles[static_cast<std::size_t>(i * 9 % static_cast<int>(scene.tiles.size()))];
        qg::DOLocalRotateZ(t, 360, 1.5f, qg::RotateMode::FastBeyond360).SetLoops(-1, qg::LoopType::Restart);
        qg::DOScale(t, 0.7f, 0.8f).SetLoops(-1, qg::LoopType::Yoyo);
    }
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scene.loop->RunFrame(qg::Loop::kFrameSeconds);
        scene.ui.DrawIfNeeded(*scene.renderer);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
void BM_FrameWithTweens540x960(benchmark::State& state) { FrameWithTweens(state, 540, 960); }
void BM_FrameWithTweens54x96(benchmark::State& state) { FrameWithTweens(state, 54, 96); }
BENCHMARK(BM_FrameWithTweens540x960)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FrameWithTweens54x96)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Three tiles in different panels move and grow a little every frame, as tiles do when they
// fly to the slot bar; the rest stays.
void ThreeTilesMove(benchmark::State& state, bool damage) {
    UiScene scene;
    if (!scene.renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    scene.ui.SetDamageTracking(damage);
    qg::Transform* moving[3] = {scene.tiles[30], scene.tiles[200], scene.tiles[410]};
    qg::Vec2 home[3];
    for (int i = 0; i < 3; ++i) home[i] = static_cast<qg::RectTransform*>(moving[i])->anchoredPosition();
    std::vector<double> micros;
    double pixels = 0;
    int frame = 0;
    for (auto _ : state) {
        const float t = static_cast<float>(frame++ % 60) / 60.0f;
        for (int i = 0; i < 3; ++i) {
            static_cast<qg::RectTransform*>(moving[i])->SetAnchoredPosition(home[i] + qg::Vec2{30 * t, -40 * t});
            moving[i]->SetLocalScale({1 + 0.3f * t, 1 + 0.3f * t, 1});
        }
        auto start = std::chrono::steady_clock::now();
        scene.ui.DrawIfNeeded(*scene.renderer);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        for (const qg::PixelRect& r : scene.ui.lastDamage()) pixels += static_cast<double>(r.Area());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
        state.counters["redrawn_share"] = pixels / static_cast<double>(micros.size()) / (540.0 * 960.0);
    }
}
void BM_UiThreeTilesMove(benchmark::State& state) { ThreeTilesMove(state, true); }
void BM_UiThreeTilesMoveWhole(benchmark::State& state) { ThreeTilesMove(state, false); }
BENCHMARK(BM_UiThreeTilesMove)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_UiThreeTilesMoveWhole)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_BareSdlBlendTiles(benchmark::State& state) {
    UiScene scene;
    if (!scene.renderer) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    qg::Renderer& renderer = *scene.renderer;
    SDL_Renderer* sdl = renderer.Native();
    struct Piece {
        SDL_Texture* texture;
        SDL_Rect dst;
    };
    std::vector<Piece> pieces;
    for (qg::Transform* t : scene.tiles) {
        auto* image = t->gameObject()->GetComponent<qg::Image>();
        if (!image || !image->texture().Valid() || t->localRotationZ() != 0) continue;
        const qg::Rect r = static_cast<qg::RectTransform*>(t)->WorldRect();
        const qg::Vec2 a = renderer.CanvasToPixel({r.xMin(), r.yMax()});
        const qg::Vec2 b = renderer.CanvasToPixel({r.xMax(), r.yMin()});
        SDL_Rect dst{static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)),
                     std::max(1, static_cast<int>(std::lround(b.x - a.x))), std::max(1, static_cast<int>(std::lround(b.y - a.y)))};
        SDL_Texture* scaled = SDL_CreateTexture(sdl, renderer.TextureFormat(), SDL_TEXTUREACCESS_TARGET, dst.w, dst.h);
        if (!scaled) continue;
        SDL_SetRenderTarget(sdl, scaled);
        SDL_SetTextureBlendMode(image->texture().Native(), SDL_BLENDMODE_NONE);
        SDL_RenderCopy(sdl, image->texture().Native(), nullptr, nullptr);
        SDL_SetRenderTarget(sdl, nullptr);
        SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_BLEND);
        pieces.push_back({scaled, dst});
    }
    SDL_RenderSetClipRect(sdl, nullptr);
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SDL_SetRenderDrawColor(sdl, 30, 30, 33, 255);
        SDL_RenderClear(sdl);
        for (const Piece& p : pieces) SDL_RenderCopy(sdl, p.texture, nullptr, &p.dst);
        SDL_RenderPresent(sdl);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["pictures"] = static_cast<double>(pieces.size());
    for (const Piece& p : pieces) SDL_DestroyTexture(p.texture);
}
BENCHMARK(BM_BareSdlBlendTiles)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace
