#include "platform/media/Audio.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/media/AudioClip.h"
#include "platform/media/MixerLibrary.h"

#include <SDL.h>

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

// A sound asked for while the device was still being opened, or before its clip's samples were
// decoded: it starts when the mixer runs and the samples are there.
struct PendingVoice {
    const AudioClip* clip = nullptr;
    bool loop = false;
    int volume = MIX_MAX_VOLUME;
    bool paused = false;
};

// What the opener found: the library, its decoders and the device.
struct OpenResult {
    const MixerLibrary* mix = nullptr;
    std::string libraryWhy;  // why there is no library
    std::string noOggWhy;    // set when the library has no OGG decoder
    bool opened = false;
    std::string why;  // why the device did not open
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

    const MixerLibrary* mix = nullptr;  // while open

    // Opening the device off the main loop (see Init).
    SDL_Thread* opener = nullptr;  // an SDL thread, so that SDL frees what it keeps per thread
    std::atomic<bool> openerDone{false};
    std::string openerDriver;  // the driver asked for ("" for SDL's own search)
    OpenResult opened;         // set by the opener before openerDone
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool hold = false;  // see HoldOpening
    bool begun = false;     // see BeginOpening
    bool cancelled = false; // shut down before the opener began: it opens nothing
    std::map<std::uint64_t, PendingVoice> pending;  // by voice id
    std::map<std::uint64_t, int> started;           // pending voices since started: their channels
};

MixerState& State() {
    static MixerState state;
    return state;
}

bool OpenMixer(const MixerLibrary& mix, std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (mix.OpenAudioDevice(kFrequency, AUDIO_S16SYS, kChannels, kBufferFrames, nullptr, 0) != 0) {
        why = SDL_GetError();  // the mixer's errors are SDL's
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// The opener's work: the library (mapped here, with its decoders), then the device.
OpenResult OpenDevice() {
    OpenResult result;
    result.mix = MixerLibrary::Load(result.libraryWhy);
    if (!result.mix) return result;
    if ((result.mix->Init(MIX_INIT_OGG | MIX_INIT_MP3) & MIX_INIT_OGG) == 0) {
        result.noOggWhy = SDL_GetError();
        if (result.noOggWhy.empty()) result.noOggWhy = "unknown error";
    }
    result.opened = OpenMixer(*result.mix, result.why);
    return result;
}

void Settle();
bool FinishOpening(const OpenResult& result, const std::string& driver);
void StartPending();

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
        if (!state.mix->Playing(ch)) return ch;
    if (count >= Audio::kMaxChannels) return -1;
    int grown = std::min(count * 2, Audio::kMaxChannels);
    state.owners.resize(state.mix->AllocateChannels(grown), 0);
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

    // Mapping the mixer library and its decoders takes a while, and so does SDL's search through
    // its drivers on a machine without a sound card: the first frames do not wait for either.
    // Sounds played meanwhile start once it is done.
    state.openerDone = false;
    state.openerDriver = driver;
    {
        std::lock_guard lock(state.holdMutex);
        state.begun = false;
        state.cancelled = false;
    }
    auto open = [](void*) -> int {
        auto& state = State();
        bool cancelled = false;
        {
            std::unique_lock lock(state.holdMutex);
            state.holdChanged.wait(lock, [&state] { return state.begun; });
            cancelled = state.cancelled;
        }
        if (cancelled) {
            state.openerDone.store(true, std::memory_order_release);
            return 0;
        }
        state.opened = OpenDevice();
        {
            std::unique_lock lock(state.holdMutex);
            state.holdChanged.wait(lock, [&state] { return !state.hold; });
        }
        state.openerDone.store(true, std::memory_order_release);
        Loop::Post([] { Audio::StartReadyVoices(); });
        return 0;
    };
    state.opener = SDL_CreateThread(open, "audio-open", nullptr);
    if (state.opener) return true;
    Log::Warn(std::string("audio: no thread to open the device with (") + SDL_GetError() + "); opening it now");
    return FinishOpening(OpenDevice(), driver);
}

namespace {
// Takes the result of opening the device: falls back to the dummy driver when it failed, and
// starts the sounds asked for meanwhile.
bool FinishOpening(const OpenResult& result, const std::string& driver) {
    auto& state = State();
    if (!result.noOggWhy.empty()) Log::Info("audio: no OGG decoder: " + result.noOggWhy);
    if (!result.mix) {
        Log::Warn("no sound library (" + result.libraryWhy + "): the game runs without sound");
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        state.pending.clear();
        return false;
    }
    const MixerLibrary& mix = *result.mix;
    bool opened = result.opened;
    state.hasDevice = opened;
    if (!opened) {
        std::string fallbackWhy;
        bool triedDummy = driver == "dummy";
        if (!triedDummy) {
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            opened = OpenMixer(mix, fallbackWhy);
        }
        if (opened)
            Log::Warn("no audio device (" + result.why + "): the game runs without sound");
        else
            Log::Warn("no audio device (" + result.why + (fallbackWhy.empty() ? "" : "; " + fallbackWhy) +
                      "): the game runs without sound or mixer");
    }
    if (!opened) {
        mix.Quit();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        state.pending.clear();
        return false;
    }

    int frequency = 0, channels = 0;
    Uint16 format = 0;
    mix.QuerySpec(&frequency, &format, &channels);
    state.mix = &mix;
    state.open = true;
    state.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    state.formatKey = (std::uint64_t(frequency) << 24) | (std::uint64_t(format) << 8) | std::uint64_t(channels);
    state.owners.assign(mix.AllocateChannels(Audio::kInitialChannels), 0);
    state.warnedFull = false;
    state.warnedFormat = false;
    Log::Info("audio: " + state.driver + ", " + std::to_string(frequency) + " Hz, " + std::to_string(channels) +
              " channels");
    StartPending();
    return true;
}

// Starts what was asked for while the device was being opened or the samples decoded, oldest
// first, as far as the samples are there. A voice that cannot start (no samples after all,
// another format, no free channel) is dropped: it plays silently, as it would have at once.
void StartPending() {
    auto& state = State();
    for (auto it = state.pending.begin(); it != state.pending.end();) {
        auto& [id, voice] = *it;
        if (voice.clip->samplesPending()) {
            ++it;
            continue;
        }
        Mix_Chunk* chunk = voice.clip->chunk();
        int channel = chunk && voice.clip->formatKey() == state.formatKey ? FreeChannel() : -1;
        if (channel >= 0) {
            state.mix->Volume(channel, voice.volume);
            if (state.mix->PlayChannel(channel, chunk, voice.loop ? -1 : 0) >= 0) {
                if (voice.paused) state.mix->Pause(channel);
                state.owners[channel] = id;
                state.started[id] = channel;
            }
        }
        it = state.pending.erase(it);
    }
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

void Audio::BeginOpening() {
    auto& state = State();
    {
        std::lock_guard lock(state.holdMutex);
        if (state.begun) return;
        state.begun = true;
    }
    state.holdChanged.notify_all();
}

void Audio::WaitUntilOpen() {
    auto& state = State();
    if (state.opener) {
        BeginOpening();
        HoldOpening(false);
        SDL_WaitThread(state.opener, nullptr);
        state.opener = nullptr;
        OpenResult result = std::move(state.opened);
        state.opened = {};
        FinishOpening(result, state.openerDriver);
    }
}

std::uint64_t Audio::MixerFormatKey() { return kFormatKey; }

void Audio::ForgetClip(const AudioClip* clip) {
    std::erase_if(State().pending, [clip](const auto& entry) { return entry.second.clip == clip; });
}

void Audio::StartReadyVoices() { Settle(); }

void Audio::Shutdown() {
    auto& state = State();
    if (state.opener) {
        // An opener that has not begun has nothing to undo: it is told to open nothing.
        {
            std::lock_guard lock(state.holdMutex);
            if (!state.begun) state.cancelled = true;
        }
        if (state.cancelled) {
            BeginOpening();
            SDL_WaitThread(state.opener, nullptr);
            state.opener = nullptr;
            state.opened = {};
        }
    }
    WaitUntilOpen();
    if (state.open) {
        state.mix->HaltChannel(-1);
        state.mix->CloseAudio();
        state.mix->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state.mix = nullptr;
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
// Takes the opener's result once it is there, and starts held voices whose samples have
// arrived since (main loop only).
void Settle() {
    auto& state = State();
    if (state.opener && state.openerDone.load(std::memory_order_acquire)) Audio::WaitUntilOpen();
    if (state.open && !state.pending.empty()) StartPending();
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
    // Held until the mixer runs and the clip's samples are there (see StartPending).
    bool waiting = clip.samplesPending();
    bool hold = IsOpening() ? (waiting || clip.chunk()) && clip.formatKey() == kFormatKey
                            : state.open && waiting && clip.formatKey() == state.formatKey;
    if (hold) {
        Voice voice{-1, state.nextId++};
        state.pending[voice.id] = {&clip, loop, ToMixVolume(volume), false};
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
    state.mix->Volume(channel, ToMixVolume(volume));
    if (state.mix->PlayChannel(channel, clip.chunk(), loop ? -1 : 0) < 0) {
        Log::Warn("audio clip " + clip.name() + " not played: " + SDL_GetError());
        return {};
    }
    Voice voice{channel, state.nextId++};
    state.owners[channel] = voice.id;
    return voice;
}

bool Audio::IsCurrent(const Voice& voice) { return Owns(voice) || PendingOf(voice); }

bool Audio::IsSounding(const Voice& voice) {
    int channel = ChannelOf(voice);
    return channel >= 0 && State().mix->Playing(channel) && !State().mix->Paused(channel);
}

void Audio::Pause(const Voice& voice) {
    if (int channel = ChannelOf(voice); channel >= 0) State().mix->Pause(channel);
    else if (PendingVoice* p = PendingOf(voice)) p->paused = true;
}

void Audio::Resume(const Voice& voice) {
    if (int channel = ChannelOf(voice); channel >= 0) State().mix->Resume(channel);
    else if (PendingVoice* p = PendingOf(voice)) p->paused = false;
}

void Audio::SetVolume(const Voice& voice, float volume) {
    if (int channel = ChannelOf(voice); channel >= 0) State().mix->Volume(channel, ToMixVolume(volume));
    else if (PendingVoice* p = PendingOf(voice)) p->volume = ToMixVolume(volume);
}

void Audio::Stop(Voice& voice, int fadeMs) {
    if (int channel = ChannelOf(voice); channel >= 0) {
        const MixerLibrary& mix = *State().mix;
        if (fadeMs > 0 && mix.Playing(channel) && !mix.Paused(channel))
            mix.FadeOutChannel(channel, fadeMs);
        else
            mix.HaltChannel(channel);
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
