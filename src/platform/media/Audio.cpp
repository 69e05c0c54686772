#include "platform/media/Audio.h"

#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/media/AudioClip.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace qg {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;

// The mixer always runs in this one format (SDL converts for the device), so clips can be
// decoded for it before the device is open.
constexpr std::uint64_t kFormatKey =
    (std::uint64_t(kFrequency) << 24) | (std::uint64_t(AUDIO_S16SYS) << 8) | std::uint64_t(kChannels);

// A sound asked for while the device was still being opened: it starts when the mixer runs.
struct PendingVoice {
    Mix_Chunk* chunk = nullptr;
    bool loop = false;
    int volume = MIX_MAX_VOLUME;
    bool paused = false;
};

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

    // Opening the device off the main loop (see Init).
    SDL_Thread* opener = nullptr;  // an SDL thread, so that SDL frees what it keeps per thread
    std::atomic<bool> openerDone{false};
    bool openerOpened = false;  // set by the opener before openerDone
    std::string openerWhy;
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool hold = false;  // see HoldOpening
    std::map<std::uint64_t, PendingVoice> pending;  // by voice id
    std::map<std::uint64_t, int> started;           // pending voices since started: their channels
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
    if (Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, kChannels, kBufferFrames, nullptr, 0) != 0) {
        why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void Settle();
bool FinishOpening(bool opened, const std::string& why, const std::string& driver);

int ToMixVolume(float volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::min(volume, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

// The channel the voice owns now, or -1.
int ChannelOf(const Audio::Voice& voice) {
    Settle();
    auto& state = State();
    if (voice.id == 0 || !state.open) return -1;
    int channel = voice.channel;
    if (channel < 0) {
        auto it = state.started.find(voice.id);
        if (it == state.started.end()) return -1;
        channel = it->second;
    }
    return channel < static_cast<int>(state.owners.size()) && state.owners[channel] == voice.id ? channel : -1;
}

bool Owns(const Audio::Voice& voice) { return ChannelOf(voice) >= 0; }

PendingVoice* PendingOf(const Audio::Voice& voice) {
    auto& state = State();
    if (voice.id == 0 || voice.channel >= 0) return nullptr;
    auto it = state.pending.find(voice.id);
    return it == state.pending.end() ? nullptr : &it->second;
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
    if (state.open || state.opener) return true;

    std::string driver = AppSettings::Get("audio_driver");
    const char* env = std::getenv("SDL_AUDIODRIVER");
    bool chosen = !driver.empty() || (env && *env);
    if (driver.empty() && headless && !chosen) driver = "dummy";
    // A hint set with override priority wins over the environment variable of the same name.
    if (!driver.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);

    if ((Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3) & MIX_INIT_OGG) == 0)
        Log::Info(std::string("audio: no OGG decoder: ") + Mix_GetError());

    if (!chosen && !headless) {
        // SDL tries its drivers one by one, and on a machine without a sound card that takes a
        // while: the first frames do not wait for it. Sounds played meanwhile start once it is done.
        state.openerDone = false;
        auto open = [](void*) -> int {
            auto& state = State();
            state.openerOpened = OpenMixer(state.openerWhy);
            {
                std::unique_lock lock(state.holdMutex);
                state.holdChanged.wait(lock, [&state] { return !state.hold; });
            }
            state.openerDone.store(true, std::memory_order_release);
            return 0;
        };
        state.opener = SDL_CreateThread(open, "audio-open", nullptr);
        if (state.opener) return true;
        Log::Warn(std::string("audio: no thread to open the device with (") + SDL_GetError() + "); opening it now");
    }
    std::string why;
    bool opened = OpenMixer(why);
    return FinishOpening(opened, why, driver);
}

namespace {
// Takes the result of opening the device: falls back to the dummy driver when it failed, and
// starts the sounds asked for meanwhile.
bool FinishOpening(bool opened, const std::string& why, const std::string& driver) {
    auto& state = State();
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
        state.pending.clear();
        return false;
    }

    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    state.open = true;
    state.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    state.formatKey = (std::uint64_t(frequency) << 24) | (std::uint64_t(format) << 8) | std::uint64_t(channels);
    state.owners.assign(Mix_AllocateChannels(Audio::kInitialChannels), 0);
    state.warnedFull = false;
    state.warnedFormat = false;
    Log::Info("audio: " + state.driver + ", " + std::to_string(frequency) + " Hz, " + std::to_string(channels) +
              " channels");

    // What was asked for while the device was being opened, oldest first.
    auto pending = std::move(state.pending);
    state.pending.clear();
    for (auto& [id, voice] : pending) {
        if (state.formatKey != kFormatKey) break;
        int channel = FreeChannel();
        if (channel < 0) break;
        Mix_Volume(channel, voice.volume);
        if (Mix_PlayChannel(channel, voice.chunk, voice.loop ? -1 : 0) < 0) continue;
        if (voice.paused) Mix_Pause(channel);
        state.owners[channel] = id;
        state.started[id] = channel;
    }
    return true;
}
} // namespace

bool Audio::IsOpening() { return State().opener && !State().openerDone.load(std::memory_order_acquire); }

void Audio::HoldOpening(bool hold) {
    auto& state = State();
    {
        std::lock_guard lock(state.holdMutex);
        state.hold = hold;
    }
    state.holdChanged.notify_all();
}

void Audio::WaitUntilOpen() {
    auto& state = State();
    if (state.opener) {
        HoldOpening(false);
        SDL_WaitThread(state.opener, nullptr);
        state.opener = nullptr;
        FinishOpening(state.openerOpened, state.openerWhy, "");
    }
}

std::uint64_t Audio::MixerFormatKey() { return kFormatKey; }

void Audio::ForgetChunk(const Mix_Chunk* chunk) {
    std::erase_if(State().pending, [chunk](const auto& entry) { return entry.second.chunk == chunk; });
}

void Audio::Shutdown() {
    auto& state = State();
    WaitUntilOpen();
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
    state.pending.clear();
    state.started.clear();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

namespace {
// Takes the opener's result once it is there (main loop only).
void Settle() {
    auto& state = State();
    if (state.opener && state.openerDone.load(std::memory_order_acquire)) Audio::WaitUntilOpen();
}
} // namespace

bool Audio::IsOpen() {
    Settle();
    return State().open;
}
bool Audio::HasDevice() {
    Settle();
    return State().open && State().hasDevice;
}
std::string Audio::DriverName() {
    Settle();
    return State().driver;
}
std::uint64_t Audio::FormatKey() {
    Settle();
    if (IsOpening()) return kFormatKey;
    return State().formatKey;
}
int Audio::ChannelCount() {
    Settle();
    return static_cast<int>(State().owners.size());
}

Audio::Voice Audio::Play(const AudioClip& clip, bool loop, float volume) {
    Settle();
    auto& state = State();
    if (IsOpening() && clip.chunk() && clip.formatKey() == kFormatKey) {
        Voice voice{-1, state.nextId++};
        state.pending[voice.id] = {clip.chunk(), loop, ToMixVolume(volume), false};
        return voice;
    }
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

bool Audio::IsCurrent(const Voice& voice) { return Owns(voice) || PendingOf(voice); }

bool Audio::IsSounding(const Voice& voice) {
    int channel = ChannelOf(voice);
    return channel >= 0 && Mix_Playing(channel) && !Mix_Paused(channel);
}

void Audio::Pause(const Voice& voice) {
    if (int channel = ChannelOf(voice); channel >= 0) Mix_Pause(channel);
    else if (PendingVoice* p = PendingOf(voice)) p->paused = true;
}

void Audio::Resume(const Voice& voice) {
    if (int channel = ChannelOf(voice); channel >= 0) Mix_Resume(channel);
    else if (PendingVoice* p = PendingOf(voice)) p->paused = false;
}

void Audio::SetVolume(const Voice& voice, float volume) {
    if (int channel = ChannelOf(voice); channel >= 0) Mix_Volume(channel, ToMixVolume(volume));
    else if (PendingVoice* p = PendingOf(voice)) p->volume = ToMixVolume(volume);
}

void Audio::Stop(Voice& voice, int fadeMs) {
    if (int channel = ChannelOf(voice); channel >= 0) {
        if (fadeMs > 0 && Mix_Playing(channel) && !Mix_Paused(channel))
            Mix_FadeOutChannel(channel, fadeMs);
        else
            Mix_HaltChannel(channel);
        State().owners[channel] = 0;
    }
    State().pending.erase(voice.id);
    State().started.erase(voice.id);
    voice = {};
}

void Audio::Release(Voice& voice) {
    // A one-shot not started yet is dropped: its clip may go before the device is open.
    if (int channel = ChannelOf(voice); channel >= 0) State().owners[channel] = 0;
    State().pending.erase(voice.id);
    State().started.erase(voice.id);
    voice = {};
}

} // namespace qg
