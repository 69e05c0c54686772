#pragma once

namespace qg {

// Explicit, idempotent start-up of the SDL libraries the renderer uses.
//
// SDL_image and SDL_ttf are started once and stay up for the life of the process (their
// global state is tiny and quitting them while a font or a decoder is in use elsewhere is
// worse than never quitting). The video subsystem is reference-counted: only windowed
// renderers need it, headless ones never touch it, so they run without any display.
class SdlLibraries {
public:
    SdlLibraries() = delete;

    // PNG and JPEG loaders (SVG needs no start-up). Thread-safe; true when PNG loading works.
    static bool EnsureImage();
    // The font engine. Thread-safe; true when it is up.
    static bool EnsureTtf();
    // SDL_InitSubSystem(SDL_INIT_VIDEO) / SDL_QuitSubSystem, balanced per call.
    static bool AcquireVideo();
    static void ReleaseVideo();
};

} // namespace qg
