/*
 * Boots the subsystems in dependency order, feeds SDL events to the UI and tears everything down
 * in a fixed order. In a windowed engine, the loop's Events phase turns SDL events into actions
 * queued on the EventSystem, and its Render phase draws through the UiRenderer. A headless engine
 * polls no events and draws only when DrawNow or SaveScreenshot is called. The engine constructed
 * last is reachable through Current until it is destroyed.
 */
#include "platform/host/Engine.h"

#include "platform/core/Log.h"
#include "platform/host/Input.h"
#include "platform/media/Audio.h"
#include "platform/media/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/UiInteraction.h"
#include "platform/ui/UiRenderer.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace qg {
namespace {
Engine*& CurrentEngine() {
    static Engine* engine = nullptr;
    return engine;
}
} // namespace

Engine::Engine(Options options) : options_(std::move(options)) {
    context_ = std::make_unique<GameContext>();
    loop_ = std::make_unique<Loop>();
    renderer_ = options_.headless ? Renderer::CreateHeadless(options_.width, options_.height)
                                  : Renderer::CreateWindowed(options_.title, options_.width, options_.height, true);
    if (!renderer_) throw std::runtime_error(options_.headless ? "cannot create the off-screen renderer"
                                                               : "cannot open the game window (is there a display?)");
    // The worker threads the first frames use start before the audio thread begins mapping the
    // mixer library: while it does, the loader is locked and a thread started meanwhile would
    // wait for it (see Audio::BeginOpening).
    loop_->Workers();
    loop_->FileIo();
    Resources::StartDecoders();
    Audio::Init(options_.headless);
    Audio::BeginOpening();
    RegisterUiGraphics();
    RegisterUiInteraction();
    ui_ = std::make_unique<UiRenderer>();
    Scene::Current();
    // The UI's input is delivered by a behaviour that must update before every other one.
    loop_->Service<EventSystem>().MakeDriver();
    if (!options_.headless) loop_->AddHook(FramePhase::Events, [this] { PumpPlatformEvents(); });
    loop_->AddHook(FramePhase::Render, [this] { DrawIfNeeded(); });
    // Set last, so a constructor that throws leaves no dangling pointer here.
    CurrentEngine() = this;
}

Engine::~Engine() {
    // Runs while everything still exists, because behaviours hear the quit and the settings are
    // saved here; after an earlier explicit Shutdown it does nothing.
    Shutdown();
    // A newer engine may have taken the place since; it stays current.
    if (CurrentEngine() == this) CurrentEngine() = nullptr;
    // The scene (and every texture its graphics hold) goes before the renderer.
    Scene::Current().Clear();
    // Then the managers, newest first, while the loop and the renderer they use still exist.
    context_->Clear();
    ui_.reset();
    loop_.reset();
    Audio::Shutdown();
    renderer_.reset();
    context_.reset();
}

Engine* Engine::Current() { return CurrentEngine(); }

GameObject* Engine::CreateCanvasRoot(const std::string& name, int sortingOrder) {
    GameObject* root = GameObject::Create(name);
    root->transform()->SetSizeDelta(Renderer::kReferenceSize);
    root->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return root;
}

void Engine::PumpPlatformEvents() {
    // The UI hears the input after the Start step of this frame (see EventSystem).
    EventSystem& events = loop_->Service<EventSystem>();
    // The queued actions run after this function has returned, so they capture the point by value;
    // the EventSystem is taken by reference just for the queueing.
    auto down = [&events](Vec2 at) { events.Queue([at](EventSystem& e) { e.PointerDown(at); }); };
    auto up = [&events](Vec2 at) { events.Queue([at](EventSystem& e) { e.PointerUp(at); }); };
    auto move = [&events](Vec2 at) { events.Queue([at](EventSystem& e) { e.PointerMove(at); }); };
    auto key = [&events](UiKey k) { events.Queue([k](EventSystem& e) { e.KeyDown(k); }); };
    // Clears the last frame's presses before polling, so a key reads as down from this pump until
    // the next.
    Input::BeginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: loop_->Quit(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer_->OnResize(e.window.data1, e.window.data2);
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) renderer_->RequestRedraw();
            else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) Scene::Current().SendApplicationPause(true);
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED) Scene::Current().SendApplicationPause(false);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a touch as a mouse event. Those are skipped, or one tap would
            // press twice: here and through the finger events below.
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                down(renderer_->PixelToCanvas({float(e.button.x), float(e.button.y)}));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                up(renderer_->PixelToCanvas({float(e.button.x), float(e.button.y)}));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) move(renderer_->PixelToCanvas({float(e.motion.x), float(e.motion.y)}));
            break;
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            // The wheel event is used for its amounts only; the pointer's position is asked for
            // separately.
            SDL_GetMouseState(&x, &y);
            const Vec2 at = renderer_->PixelToCanvas({float(x), float(y)});
            const Vec2 delta{float(e.wheel.x), float(e.wheel.y)};
            events.Queue([at, delta](EventSystem& es) { es.Scroll(at, delta); });
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            auto size = renderer_->OutputSize();
            // Finger positions run from 0 to 1 across the window, so they are scaled to pixels
            // first: 0.5 on an output 540 wide gives 270.
            Vec2 pos = renderer_->PixelToCanvas({e.tfinger.x * size.width, e.tfinger.y * size.height});
            if (e.type == SDL_FINGERDOWN) down(pos);
            else if (e.type == SDL_FINGERUP) up(pos);
            else move(pos);
            break;
        }
        // The text is copied because the next poll overwrites the event before the queued action
        // runs.
        case SDL_TEXTINPUT: events.Queue([text = std::string(e.text.text)](EventSystem& es) { es.TextInput(text); }); break;
        case SDL_KEYDOWN:
            // Auto-repeat is left out of Input, while a held Backspace, Enter or Escape reaches
            // the UI again with each repeat.
            if (!e.key.repeat) Input::KeyPressed(e.key.keysym.sym);
            if (e.key.keysym.sym == SDLK_BACKSPACE) key(UiKey::Backspace);
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) key(UiKey::Enter);
            else if (e.key.keysym.sym == SDLK_ESCAPE) key(UiKey::Escape);
            break;
        default: break;
        }
    }
}

void Engine::DrawIfNeeded() {
    if (!options_.headless) ui_->DrawIfNeeded(*renderer_);
}

void Engine::DrawNow() {
    Scene::MarkDirty();
    ui_->DrawIfNeeded(*renderer_);
}

bool Engine::SaveScreenshot(const std::string& path) {
    Scene::MarkDirty();
    ui_->Draw(*renderer_);
    return renderer_->SavePng(path);
}

void Engine::Run() {
    if (options_.headless) throw std::logic_error("a headless engine runs on the manual clock");
    loop_->Run();
}

void Engine::Shutdown() {
    if (shutDown_) return;
    // Set before the work, so a second call, such as the destructor's, neither sends the quit
    // again nor saves twice.
    shutDown_ = true;
    Scene::Current().SendApplicationQuit();
    // Saved last, so that what behaviours store on hearing the quit is kept.
    SettingsStore::Main().Save();
}

} // namespace qg
