// One full UI frame on the off-screen renderer at 540 x 960: 500 images (plain colours and
// textures, some turned, in nested panels) and 100 texts on screen, redrawn from scratch every
// iteration. The idle case shows what a frame costs when nothing changed.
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

} // namespace
