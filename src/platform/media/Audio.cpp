#include "platform/media/Audio.h"

#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/media/AudioClip.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qg {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;

struct MixerState {
    bool open = false;
    bool hasDevice = false;
    std::string driver;
    std::uint64_t formatKey = 0;
    // The id of the voice that owns each channel (0: none).
    std::vector<std::uint64_t> owners;
    std::uint64_t nextId = 1;
    bool warnedFull = false;
    bool warnedFormat = false;
};

MixerState& State() {
    static MixerState state;
    return state;
}

bool OpenMixer(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannels, kBufferFrames) != 0) {
        why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

int ToMixVolume(float volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::min(volume, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

bool Owns(const Audio::Voice& voice) {
    auto& state = State();
    return voice.id != 0 && state.open && voice.channel >= 0 &&
           voice.channel < static_cast<int>(state.owners.size()) && state.owners[voice.channel] == voice.id;
}

// A channel the mixer is not using (a paused channel counts as used), growing the pool when
// every one is busy. -1 when the pool is at its limit.
int FreeChannel() {
    auto& state = State();
    int count = static_cast<int>(state.owners.size());
    for (int ch = 0; ch < count; ++ch)
        if (!Mix_Playing(ch)) return ch;
    if (count >= Audio::kMaxChannels) return -1;
    int grown = std::min(count * 2, Audio::kMaxChannels);
    state.owners.resize(Mix_AllocateChannels(grown), 0);
    return static_cast<int>(state.owners.size()) > count ? count : -1;
}

} // namespace

bool Audio::Init(bool headless) {
    auto& state = State();
    if (state.open) return true;

    std::string driver = AppSettings::Get("audio_driver");
    const char* env = std::getenv("SDL_AUDIODRIVER");
    if (driver.empty() && headless && !(env && *env)) driver = "dummy";
    // A hint set with override priority wins over the environment variable of the same name.
    if (!driver.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);

    if ((Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3) & MIX_INIT_OGG) == 0)
        Log::Info(std::string("audio: no OGG decoder: ") + Mix_GetError());

    std::string why;
    bool opened = OpenMixer(why);
    state.hasDevice = opened;
    if (!opened) {
        std::string fallbackWhy;
        bool triedDummy = driver == "dummy";
        if (!triedDummy) {
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            opened = OpenMixer(fallbackWhy);
        }
        if (opened)
            Log::Warn("no audio device (" + why + "): the game runs without sound");
        else
            Log::Warn("no audio device (" + why + (fallbackWhy.empty() ? "" : "; " + fallbackWhy) +
                      "): the game runs without sound or mixer");
    }
    if (!opened) {
        Mix_Quit();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        return false;
    }

    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    state.open = true;
    state.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    state.formatKey = (std::uint64_t(frequency) << 24) | (std::uint64_t(format) << 8) | std::uint64_t(channels);
    state.owners.assign(Mix_AllocateChannels(kInitialChannels), 0);
    state.warnedFull = false;
    state.warnedFormat = false;
    Log::Info("audio: " + state.driver + ", " + std::to_string(frequency) + " Hz, " + std::to_string(channels) +
              " channels");
    return true;
}

void Audio::Shutdown() {
    auto& state = State();
    if (state.open) {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state.open = false;
    state.hasDevice = false;
    state.driver.clear();
    state.formatKey = 0;
    state.owners.clear();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

bool Audio::IsOpen() { return State().open; }
bool Audio::HasDevice() { return State().open && State().hasDevice; }
std::string Audio::DriverName() { return State().driver; }
std::uint64_t Audio::FormatKey() { return State().formatKey; }
int Audio::ChannelCount() { return static_cast<int>(State().owners.size()); }

Audio::Voice Audio::Play(const AudioClip& clip, bool loop, float volume) {
    auto& state = State();
    if (!state.open || !clip.chunk()) return {};
    if (clip.formatKey() != state.formatKey) {
        if (!state.warnedFormat)
            Log::Warn("audio clip " + clip.name() + " was decoded for another output format: it plays silently");
        state.warnedFormat = true;
        return {};
    }
    int channel = FreeChannel();
    if (channel < 0) {
        if (!state.warnedFull) Log::Warn("audio: all mixer channels are busy; further sounds play silently");
        state.warnedFull = true;
        return {};
    }
    // The volume goes first, so that not one buffer is mixed at the channel's old volume.
    Mix_Volume(channel, ToMixVolume(volume));
    if (Mix_PlayChannel(channel, clip.chunk(), loop ? -1 : 0) < 0) {
        Log::Warn("audio clip " + clip.name() + " not played: " + Mix_GetError());
        return {};
    }
    Voice voice{channel, state.nextId++};
    state.owners[channel] = voice.id;
    return voice;
}

bool Audio::IsCurrent(const Voice& voice) { return Owns(voice); }

bool Audio::IsSounding(const Voice& voice) {
    return Owns(voice) && Mix_Playing(voice.channel) && !Mix_Paused(voice.channel);
}

void Audio::Pause(const Voice& voice) {
    if (Owns(voice)) Mix_Pause(voice.channel);
}

void Audio::Resume(const Voice& voice) {
    if (Owns(voice)) Mix_Resume(voice.channel);
}

void Audio::SetVolume(const Voice& voice, float volume) {
    if (Owns(voice)) Mix_Volume(voice.channel, ToMixVolume(volume));
}

void Audio::Stop(Voice& voice, int fadeMs) {
    if (Owns(voice)) {
        if (fadeMs > 0 && Mix_Playing(voice.channel) && !Mix_Paused(voice.channel))
            Mix_FadeOutChannel(voice.channel, fadeMs);
        else
            Mix_HaltChannel(voice.channel);
        State().owners[voice.channel] = 0;
    }
    voice = {};
}

void Audio::Release(Voice& voice) {
    if (Owns(voice)) State().owners[voice.channel] = 0;
    voice = {};
}

} // namespace qg
