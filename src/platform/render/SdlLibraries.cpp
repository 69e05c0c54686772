/*
 * Starts SDL's image, font and video parts on demand, turning a failed start into a log line and a
 * false result.
 */
#include "platform/render/SdlLibraries.h"

#include "platform/core/Log.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <mutex>
#include <string>

namespace qg {

bool SdlLibraries::EnsureImage() {
    static std::once_flag once;
    static bool ok = false;
    // A second thread waits here until the first has finished, so ok is set before it is read; a
    // failed start is remembered and not retried.
    std::call_once(once, [] {
        int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
        int got = IMG_Init(wanted);
        // Missing JPEG support only warns, as the result depends on PNG alone.
        if ((got & IMG_INIT_JPG) == 0) Log::Warn(std::string("JPEG loading unavailable: ") + IMG_GetError());
        ok = (got & IMG_INIT_PNG) != 0;
        if (!ok) Log::Error(std::string("PNG loading unavailable: ") + IMG_GetError());
    });
    return ok;
}

bool SdlLibraries::EnsureTtf() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = TTF_Init() == 0;
        if (!ok) Log::Error(std::string("font engine failed to start: ") + TTF_GetError());
    });
    return ok;
}

bool SdlLibraries::AcquireVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("video subsystem failed to start: ") + SDL_GetError());
        return false;
    }
    return true;
}

void SdlLibraries::ReleaseVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

} // namespace qg
