#pragma once
#include <SDL_mixer.h>

#include <string>

namespace qg {

// The sound mixer library, opened at run time rather than linked: the game maps it (and the
// many decoder libraries it pulls in) on the thread that opens the audio device, not before
// main() and not on the main loop. Its header is used for types only; every call into the
// mixer goes through the function pointers below.
//
// The library is the system's, by the soname of the one the game was built against; it is
// opened with RTLD_NOW | RTLD_LOCAL and every function is resolved at once. A missing file or a
// missing function is an error with a message (see Load): the game then runs without sound.
// Once loaded, it stays loaded for the rest of the run.
class MixerLibrary {
public:
#ifdef QG_MIXER_SONAME
    static constexpr const char* kFileName = QG_MIXER_SONAME;
#else
    static constexpr const char* kFileName = "libSDL2_mixer-2.0.so.0";
#endif

    // Opens the library and resolves its functions once; later calls give the same table. Any
    // thread. Null with `error` set when it cannot be used; each later call tries again.
    static const MixerLibrary* Load(std::string& error);
    // The table once Load has succeeded (null before, or after a failure). Any thread; what
    // the functions then touch is the mixer's business (see Audio).
    static const MixerLibrary* Get();
    // The file the next Load opens instead of kFileName (empty: back to it). A library already
    // loaded stays mapped, but a new path drops its table until the next Load. For tests, while
    // no mixer is open.
    static void UsePath(const std::string& path);

    // Frees a chunk: through the mixer (which first stops every channel playing it) once a
    // library has been loaded, else directly (no mixer can be playing it then).
    static void FreeChunk(Mix_Chunk* chunk);

    decltype(&::Mix_Init) Init = nullptr;
    decltype(&::Mix_Quit) Quit = nullptr;
    decltype(&::Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&::Mix_Volume) Volume = nullptr;
    decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&::Mix_Pause) Pause = nullptr;
    decltype(&::Mix_Resume) Resume = nullptr;
    decltype(&::Mix_Playing) Playing = nullptr;
    decltype(&::Mix_Paused) Paused = nullptr;
    decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&::Mix_FadeOutChannel) FadeOutChannel = nullptr;
    decltype(&::Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&::Mix_FreeChunk) FreeChunkNow = nullptr;
    decltype(&::Mix_GetChunk) GetChunk = nullptr;
    decltype(&::Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
};

} // namespace qg
