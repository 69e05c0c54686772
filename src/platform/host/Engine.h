#pragma once
#include "platform/core/GameContext.h"
#include "platform/core/Loop.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"

#include <memory>
#include <string>

namespace qg {

class UiRenderer;

// Boots the engine: the main loop, the renderer (a window, or an off-screen surface when
// headless), the scene and the UI's input and drawing. The game builds its screens on top;
// tests boot it headless and step the manual clock.
class Engine {
public:
    struct Options {
        bool headless = false;
        int width = 540;
        int height = 960;
        std::string title = "Quenby Glint";
    };

    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    Loop& loop() { return *loop_; }
    // The run's game context: the managers and the links between subsystems.
    GameContext& context() { return *context_; }
    Renderer& renderer() { return *renderer_; }
    UiRenderer& ui() { return *ui_; }
    bool headless() const { return options_.headless; }

    // A root of the UI: a full-canvas object with a Canvas of the given sorting order.
    GameObject* CreateCanvasRoot(const std::string& name, int sortingOrder);

    // Runs on the real clock until the window closes or something calls Quit.
    void Run();
    // Draws the current screen now (a screenshot wants it even when nothing changed).
    void DrawNow();
    bool SaveScreenshot(const std::string& path);
    // The orderly end: behaviours hear OnApplicationQuit, the settings store is saved.
    void Shutdown();

private:
    void PumpPlatformEvents();
    void DrawIfNeeded();

    Options options_;
    std::unique_ptr<GameContext> context_;
    std::unique_ptr<Loop> loop_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<UiRenderer> ui_;
    bool shutDown_ = false;
};

} // namespace qg
