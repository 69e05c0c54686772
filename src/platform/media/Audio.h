#pragma once
#include <cstdint>
#include <string>

namespace qg {

class AudioClip;

// The game's sound output over SDL2_mixer: one mixer, opened once by the engine and closed at
// its end, and a pool of mixer channels that audio sources borrow one voice at a time.
//
// The driver is the app setting "audio_driver" when set, else $SDL_AUDIODRIVER, else SDL's
// default; headless runs use SDL's silent "dummy" driver unless told otherwise. When no device
// can be opened, one warning says so and the mixer is opened on the dummy driver instead:
// clips still decode and every source keeps its time, without sound. (If even that fails, or
// the mixer library cannot be loaded (see MixerLibrary), clips are still made from WAV files,
// length only, and nothing reaches a mixer.)
//
// The mixer library is loaded and the device opened off the main loop, on an "audio-open"
// thread, in a window and headless alike: mapping the library and its decoders takes a while,
// and SDL's search through its drivers can take a good part of a second where there is no
// sound card. Meanwhile the mixer "is opening": WAV clips are decoded for its format all the
// same, and a voice played is held and starts as soon as the mixer runs (a one-shot released
// before then is dropped). A voice of a clip whose samples are still being decoded (see
// AudioClip::LoadAllInFolder) is held the same way until they are there. The opener and the
// decoders post StartReadyVoices to the main loop when they are done. The mixer's format is
// always 44.1 kHz, 16-bit stereo.
//
// The opener starts its work only at BeginOpening: while a thread maps libraries, the process's
// loader is locked, and any thread the main loop starts meanwhile waits for it, so the engine
// first starts the worker threads of the first frames and then lets the opener begin.
//
// Main loop only. Nothing here calls back into game code: sources keep their own time on the
// loop's clock and only ask the mixer to make (or stop making) the sound.
class Audio {
public:
    Audio() = delete;

    // Opens the mixer; does nothing when it is open already. True when a mixer runs (possibly
    // on the dummy driver: see HasDevice).
    static bool Init(bool headless);
    // Stops every voice and closes the mixer. Voices handed out before turn stale.
    static void Shutdown();

    // A mixer runs: clips are decoded for it and voices reach it.
    static bool IsOpen();
    // The library is still being loaded or the device opened off the main loop (see above).
    static bool IsOpening();
    // Lets the opener start (see above); later calls do nothing.
    static void BeginOpening();
    // Waits for the device being opened, if it is (starting the opener if it has not begun),
    // and takes the result.
    static void WaitUntilOpen();
    // While held, a device being opened off the main loop is not taken into use (for tests:
    // it keeps the mixer "opening"). WaitUntilOpen lets go of it.
    static void HoldOpening(bool hold);
    // The one format the mixer runs in (FormatKey once it is open).
    static std::uint64_t MixerFormatKey();
    // Drops held voices of a clip that is going (see AudioClip).
    static void ForgetClip(const AudioClip* clip);
    // Takes the opener's result when it is there and starts the held voices that can start now
    // (every call here does so too).
    static void StartReadyVoices();
    // The mixer plays on the driver that was asked for (false when it fell back to "dummy"
    // for lack of a device, or when no mixer runs at all).
    static bool HasDevice();
    // The SDL audio driver in use ("dummy", "pulseaudio", ...); empty without a mixer.
    static std::string DriverName();
    // The mixer's output format as one number (0 without a mixer; MixerFormatKey while the
    // mixer is opening): a clip decoded for another format is not handed to the mixer.
    static std::uint64_t FormatKey();
    // Mixer channels allocated now (the pool grows on demand up to kMaxChannels).
    static int ChannelCount();
    static constexpr int kInitialChannels = 16;
    static constexpr int kMaxChannels = 256;

    // One sound on one mixer channel. A voice goes stale when its sound is stopped or its
    // channel is given to another sound; every call on a stale voice does nothing.
    struct Voice {
        int channel = -1;
        std::uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
    };
    // Starts the clip on a free channel (looping forever when asked). An empty voice when no
    // mixer runs, the clip has no samples for this mixer, or every channel is busy. A voice of
    // a clip still decoding, or played while the mixer opens, is held (see above).
    static Voice Play(const AudioClip& clip, bool loop, float volume);
    // True while the voice still owns its channel.
    static bool IsCurrent(const Voice& voice);
    // The mixer is making the voice's sound now (owned, playing and not paused).
    static bool IsSounding(const Voice& voice);
    static void Pause(const Voice& voice);
    static void Resume(const Voice& voice);
    // Volume 0..1 (clamped).
    static void SetVolume(const Voice& voice, float volume);
    // Stops the sound (a few milliseconds' fade when fadeMs > 0) and empties the voice.
    static void Stop(Voice& voice, int fadeMs = 0);
    // Lets the sound finish on its own and empties the voice (its channel returns to the pool
    // when the mixer is done with it). For one-shots: a looping voice wants Stop.
    static void Release(Voice& voice);
};

} // namespace qg
