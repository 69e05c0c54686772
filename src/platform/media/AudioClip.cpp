/*
 * Turns sound files and byte buffers into clips whose length is known as soon as they exist. Load
 * and FromBytes meet in Make, which decodes on the calling thread through Decode and gives null
 * when no length comes of it. LoadAllInFolder instead hands plain WAV files to a worker when a
 * mixer is open or opening: the clip gets its length from the header, and worker and clip share a
 * Samples object guarded by a mutex. The clip moves the chunk out of it the next time chunk() or
 * samplesPending() is called. Lengths are above zero on both paths, which sources rely on when
 * they divide by them.
 */
#include "platform/media/AudioClip.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/WorkQueue.h"
#include "platform/media/Audio.h"
#include "platform/media/MixerLibrary.h"
#include "platform/media/Resources.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace qg {
namespace {

// The order is the preference: an entry's index is the rank ExtensionRank returns, and Load tries
// the extensions in the same order.
constexpr const char* kExtensions[] = {".ogg", ".wav", ".mp3"};
// The mixer's one format (see Audio).
constexpr int kMixerRate = 44100;
constexpr SDL_AudioFormat kMixerFormat = AUDIO_S16SYS;
constexpr int kMixerChannels = 2;
// Two channels of 16-bit samples: 2 * 2 bytes. It must change together with the format and channel
// count above.
constexpr Uint32 kMixerFrameBytes = 4;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Preference of a sound file's extension (lower is better), or -1 for other files.
int ExtensionRank(const std::filesystem::path& path) {
    std::string ext = Lower(path.extension().string());
    for (int i = 0; i < int(std::size(kExtensions)); ++i)
        if (ext == kExtensions[i]) return i;
    return -1;
}

// The error_code overload does not throw on a path that cannot be examined; such a path just
// counts as no file.
bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Uses the format the mixer really runs in, since the chunk was decoded for that one. At 44100 Hz,
// 16-bit stereo, 176400 bytes are 44100 frames of 4 bytes, so 1 second. The integer division drops
// an incomplete last frame. A result of 0 makes Decode refuse the sound.
double ChunkSeconds(const MixerLibrary& mix, const Mix_Chunk& chunk) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (!mix.QuerySpec(&frequency, &format, &channels) || frequency <= 0 || channels <= 0) return 0;
    int bytesPerFrame = int(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    return bytesPerFrame > 0 ? double(chunk.alen / bytesPerFrame) / frequency : 0;
}

struct FreeChunk {
    void operator()(Mix_Chunk* chunk) const { MixerLibrary::FreeChunk(chunk); }
};

// A length without a chunk is a valid result: it is what a WAV file gives when no mixer runs.
struct Decoded {
    std::unique_ptr<Mix_Chunk, FreeChunk> chunk; // null without a mixer
    double seconds = 0;                          // 0 when nothing usable was decoded
};

// Peeks at the first four bytes and seeks back, so that whichever decoder comes next reads from
// the same position.
bool IsWav(SDL_RWops* rw) {
    char magic[4] = {};
    Sint64 at = SDL_RWtell(rw);
    bool wav = SDL_RWread(rw, magic, 1, sizeof magic) == sizeof magic && std::memcmp(magic, "RIFF", 4) == 0;
    SDL_RWseek(rw, at, RW_SEEK_SET);
    return wav;
}

// A WAV file decoded for the mixer's format before the mixer runs (see Audio::IsOpening), as
// the mixer itself would decode it.
Decoded DecodeWavForMixer(SDL_RWops* rw, const std::string& what) {
    Decoded out;
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    // The 1 makes SDL close rw, on failure too, so no path below may close it again.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &samples, &bytes)) {
        Log::Warn("audio clip " + what + " not decoded: " + SDL_GetError());
        return out;
    }
    SDL_AudioCVT cvt{};
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, kMixerFormat, kMixerChannels, kMixerRate) < 0) {
        Log::Warn("audio clip " + what + " not decoded: " + SDL_GetError());
        SDL_FreeWAV(samples);
        return out;
    }
    cvt.len = static_cast<int>(bytes);
    // SDL converts in place, and the steps in between can need more room than the source, hence
    // len_mult. The memory comes from SDL_malloc because the chunk's samples are later freed with
    // SDL_free.
    cvt.buf = static_cast<Uint8*>(SDL_malloc(std::size_t(bytes) * std::size_t(std::max(cvt.len_mult, 1))));
    if (cvt.buf) {
        std::memcpy(cvt.buf, samples, bytes);
        // SDL_ConvertAudio is skipped when the file already has the mixer's format, so the
        // converted length must be set here for that case.
        cvt.len_cvt = cvt.len;
        if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
            SDL_free(cvt.buf);
            cvt.buf = nullptr;
        }
    }
    SDL_FreeWAV(samples);
    // The chunk itself is also allocated with SDL_malloc, since ~Samples frees it with SDL_free.
    auto* chunk = cvt.buf ? static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk))) : nullptr;
    if (!chunk) {
        SDL_free(cvt.buf);
        Log::Warn("audio clip " + what + " not decoded: out of memory");
        return out;
    }
    chunk->allocated = 1;  // Mix_FreeChunk frees the samples with SDL_free
    chunk->abuf = cvt.buf;
    chunk->alen = static_cast<Uint32>(cvt.len_cvt);
    chunk->volume = MIX_MAX_VOLUME;
    out.chunk.reset(chunk);
    // 88200 bytes are 22050 frames, and at 44100 frames a second that is 0.5 seconds.
    out.seconds = double(chunk->alen / kMixerFrameBytes) / kMixerRate;
    return out;
}

// Decodes a whole sound file from `rw` (which it closes) for the open mixer; without a mixer,
// a WAV file still gives its length. Logs why when nothing usable comes of it.
Decoded Decode(SDL_RWops* rw, const std::string& what) {
    Decoded out;
    if (!rw) {
        Log::Warn("audio clip " + what + " unreadable: " + SDL_GetError());
        return out;
    }
    // Only while the mixer is opening can a WAV file take this shortcut, which spares the main
    // loop the wait for the device.
    if (!Audio::IsOpen() && Audio::IsOpening()) {
        if (IsWav(rw)) {
            out = DecodeWavForMixer(rw, what);
            if (out.chunk && out.seconds <= 0) {
                Log::Warn("audio clip " + what + " has no sound in it");
                out.chunk.reset();
            }
            return out;
        }
        Audio::WaitUntilOpen();  // other formats take the mixer's own decoders
    }
    // Asked afresh after the possible wait above, because opening may have ended without a mixer.
    const MixerLibrary* mix = Audio::IsOpen() ? MixerLibrary::Get() : nullptr;
    if (mix) {
        out.chunk.reset(mix->LoadWAV_RW(rw, 1));
        if (!out.chunk) {
            Log::Warn("audio clip " + what + " not decoded: " + SDL_GetError());
            return out;
        }
        out.seconds = ChunkSeconds(*mix, *out.chunk);
    } else {
        // Without a mixer only the length is wanted: the samples are loaded to learn their size
        // and freed at once. The file's own format counts here, as nothing is converted.
        SDL_AudioSpec wavFormat{};
        Uint8* buffer = nullptr;
        Uint32 bytes = 0;
        if (!SDL_LoadWAV_RW(rw, 1, &wavFormat, &buffer, &bytes)) {
            Log::Warn("audio clip " + what + " not decoded without a mixer: " + SDL_GetError());
            return out;
        }
        SDL_FreeWAV(buffer);
        int bytesPerFrame = int(SDL_AUDIO_BITSIZE(wavFormat.format) / 8) * wavFormat.channels;
        if (bytesPerFrame > 0 && wavFormat.freq > 0) out.seconds = double(bytes / bytesPerFrame) / wavFormat.freq;
    }
    // A clip of zero length must not get out: AudioSource divides by the length and takes
    // remainders of it.
    if (out.seconds <= 0) {
        Log::Warn("audio clip " + what + " has no sound in it");
        out.chunk.reset();
    }
    return out;
}

// WAV numbers are little-endian. Putting them together byte by byte works on any host and at any
// alignment: the bytes 44 AC (hex) give 0xAC44, which is 44100.
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The length of a plain PCM or float WAV file from its header, without decoding it: its whole
// sample frames over its rate, as the decoder counts them. Nothing for any other file
// (compressed samples, a "fact" chunk, a header that does not add up, data cut short, no sound
// in it): those are decoded as a whole to find out.
std::optional<double> WavHeaderSeconds(const std::filesystem::path& path) {
    std::error_code ec;
    std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    unsigned char riff[12];
    if (ec || !in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    // The file offset of the next unread byte, kept in step with the stream so that the data size
    // can be checked against what is left of the file.
    std::uint64_t at = sizeof riff;
    for (;;) {
        unsigned char head[8];
        // Running out of chunks before a "data" chunk ends here, so the loop cannot go on past the
        // end of the file.
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
        at += sizeof head;
        std::uint32_t size = U32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char format[40];
            // The size is checked before the read because it comes from the file and the buffer
            // holds 40 bytes; the 16 bytes demanded cover the fields read below.
            if (haveFormat || size < 16 || size > sizeof format || !in.read(reinterpret_cast<char*>(format), size))
                return std::nullopt;
            tag = U16(format);
            channels = U16(format + 2);
            rate = U32(format + 4);
            blockAlign = U16(format + 12);
            bits = U16(format + 14);
            if (tag == 0xFFFE && size >= 26) tag = U16(format + 24);  // extensible: the sub-format's tag
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            bool plain = (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (tag == 3 && bits == 32);
            // The block size must agree with the other fields: 16-bit stereo needs 2 * (16 / 8) =
            // 4. The chunk's head has just been read, so `at` is not beyond the file size and the
            // subtraction does not wrap.
            if (!haveFormat || !plain || channels == 0 || channels > 8 || rate == 0 ||
                blockAlign != channels * (bits / 8) || size > fileSize - at)
                return std::nullopt;
            std::uint32_t frames = size / blockAlign;
            if (frames == 0) return std::nullopt;
            return double(frames) / rate;
        } else if (std::memcmp(head, "fact", 4) == 0) {
            return std::nullopt;
        } else if (!in.seekg(size, std::ios::cur)) {
            return std::nullopt;
        }
        // A chunk of 5 bytes is followed by one pad byte that its size does not count; without
        // skipping it the next head would be read one byte off.
        std::uint32_t pad = size & 1;  // chunks are padded to an even size
        if (pad && !in.seekg(pad, std::ios::cur)) return std::nullopt;
        at += std::uint64_t(size) + pad;
    }
}

// See AudioClip::HoldDecoding.
struct DecodeHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
};

// One hold for the process, built at first use; the initialization of a local static is
// thread-safe, so workers and main loop may both get here first.
DecodeHold& Hold() {
    static DecodeHold hold;
    return hold;
}

} // namespace

// The samples a worker decodes for a pending clip, handed over under the mutex.
struct AudioClip::Samples {
    std::mutex mutex;
    bool done = false;
    Mix_Chunk* chunk = nullptr;  // ours until taken; never reached a mixer

    // Frees samples that no clip took, for example when the clip went first; the last owner may
    // then be the worker. Plain SDL_free is enough as no channel can be playing them.
    ~Samples() {
        if (chunk) SDL_free(chunk->abuf);
        SDL_free(chunk);
    }
};

void AudioClip::ChunkFree::operator()(Mix_Chunk* chunk) const {
    // The mixer first stops every channel that still plays it.
    MixerLibrary::FreeChunk(chunk);
}

// Takes ownership of the chunk, which may be null.
AudioClip::AudioClip(Key, std::string name, double length, std::uint64_t formatKey, Mix_Chunk* chunk)
    : name_(std::move(name)), length_(length), formatKey_(formatKey), chunk_(chunk) {}

// The body runs before the members are destroyed, so held voices are dropped while the clip and
// its chunk still exist.
AudioClip::~AudioClip() { Audio::ForgetClip(this); }

Mix_Chunk* AudioClip::chunk() const {
    TakeSamples();
    return chunk_.get();
}

// Takes finished samples first, so a clip whose worker is done no longer counts as pending.
bool AudioClip::samplesPending() const {
    TakeSamples();
    return samples_ != nullptr;
}

void AudioClip::TakeSamples() const {
    if (!samples_) return;
    // This copy keeps the Samples alive to the end of the function. Without it, samples_.reset()
    // could destroy the mutex while the lock still holds it.
    std::shared_ptr<Samples> samples = samples_;
    std::lock_guard lock(samples->mutex);
    if (!samples->done) return;
    // After a failed decode the chunk is null: the clip stops being pending and stays silent, but
    // keeps its length.
    chunk_.reset(std::exchange(samples->chunk, nullptr));
    samples_.reset();
}

void AudioClip::HoldDecoding(bool hold) {
    DecodeHold& h = Hold();
    {
        std::lock_guard lock(h.mutex);
        h.hold = hold;
    }
    h.changed.notify_all();
}

std::shared_ptr<AudioClip> AudioClip::LoadOffLoop(const std::filesystem::path& path, const std::string& what) {
    Loop* loop = Loop::Current();
    std::optional<double> seconds = WavHeaderSeconds(path);
    // Without a loop there are no workers, and without a length from the header the clip could not
    // be handed out yet, so both cases decode here and now.
    if (!loop || !seconds) return LoadFile(path, what);
    auto clip = std::make_shared<AudioClip>(Key{}, path.stem().string(), *seconds, Audio::FormatKey(), nullptr);
    auto samples = std::make_shared<Samples>();
    clip->samples_ = samples;
    // The job captures the shared Samples and copies of the strings, not the clip. The clip can
    // thus be dropped before the job ends, and the worker never becomes its owner.
    loop->Workers().Push([samples, file = path.string(), what] {
        {
            // The hold's lock ends with this scope, before decoding, so several workers can decode
            // at once.
            DecodeHold& h = Hold();
            std::unique_lock lock(h.mutex);
            h.changed.wait(lock, [&h] { return !h.hold; });
        }
        SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
        Decoded decoded;
        if (!rw)
            Log::Warn("audio clip " + what + " unreadable: " + SDL_GetError());
        else
            decoded = DecodeWavForMixer(rw, what);
        if (decoded.chunk && decoded.seconds <= 0) {
            Log::Warn("audio clip " + what + " has no sound in it");
            decoded.chunk.reset();
        }
        {
            std::lock_guard lock(samples->mutex);
            // Ownership passes to the Samples. This and `done` are set under one lock, so the main
            // loop sees either nothing or the finished result.
            samples->chunk = decoded.chunk.release();
            samples->done = true;
        }
        // Posted after a failed decode as well, since the clip is no longer pending then either.
        Loop::Post([] { Audio::StartReadyVoices(); });
    });
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Make(std::string name, SDL_RWops* rw, const std::string& what) {
    Decoded decoded = Decode(rw, what);
    // Null stands for every failure here; Decode has already logged the reason.
    if (decoded.seconds <= 0) return nullptr;
    // Without a chunk the clip carries its length only and never reaches a mixer.
    std::uint64_t format = decoded.chunk ? Audio::FormatKey() : 0;
    return std::make_shared<AudioClip>(Key{}, std::move(name), decoded.seconds, format, decoded.chunk.release());
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& path, const std::string& what) {
    return Make(path.stem().string(), SDL_RWFromFile(path.string().c_str(), "rb"), what);
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view folder, std::string_view name) {
    if (!folder.empty() && !Resources::IsSafeName(folder)) return nullptr;
    if (!Resources::IsSafeName(name)) return nullptr;
    std::string relative = folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
    auto base = Resources::Root() / relative;
    // A name that has a known extension and exists is taken as it is; otherwise the loop below
    // still looks for it with an extension added.
    if (ExtensionRank(base) >= 0 && IsFile(base)) return LoadFile(base, relative);
    for (const char* ext : kExtensions) {
        auto candidate = base;
        // Appends rather than replaces, so "step.v2" becomes "step.v2.ogg" and not "step.ogg".
        candidate += ext;
        if (IsFile(candidate)) return LoadFile(candidate, relative);
    }
    Log::Warn("audio clip not found: " + relative);
    return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view path) {
    if (!Resources::IsSafeName(path)) return nullptr;
    // Splits at the last slash: "Music/Sound/btn_click" gives the folder "Music/Sound" and the
    // name "btn_click".
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return Load(std::string_view{}, path);
    return Load(path.substr(0, slash), path.substr(slash + 1));
}

std::vector<std::shared_ptr<AudioClip>> AudioClip::LoadAllInFolder(std::string_view folder) {
    std::vector<std::shared_ptr<AudioClip>> clips;
    if (!Resources::IsSafeName(folder)) return clips;
    auto dir = Resources::Root() / std::string(folder);
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        Log::Warn("audio folder not found: " + std::string(folder));
        return clips;
    }
    // One file per name, the preferred extension first; the map keeps the names sorted.
    std::map<std::string, std::filesystem::path> chosen;
    // An error while listing ends the loop without throwing, and the files found until then are
    // still loaded.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const auto& path = it->path();
        int rank = ExtensionRank(path);
        std::string stem = path.stem().string();
        if (rank < 0 || stem.empty() || stem.front() == '.' || !IsFile(path)) continue;
        // Directory order is unspecified, so a better extension may turn up later: with "a.wav" in
        // the slot, "a.ogg" has rank 0 against 1 and takes its place.
        auto [slot, added] = chosen.emplace(stem, path);
        if (!added && rank < ExtensionRank(slot->second)) slot->second = path;
    }
    if (ec) Log::Warn("audio folder not fully listed: " + std::string(folder) + ": " + ec.message());
    // With a mixer to decode for, plain WAV samples are decoded off the main loop.
    bool offLoop = Audio::IsOpen() || Audio::IsOpening();
    for (auto& [stem, path] : chosen) {
        std::string what = std::string(folder) + "/" + path.filename().string();
        // Files that give no clip are left out, so the result has no null entries.
        if (auto clip = offLoop ? LoadOffLoop(path, what) : LoadFile(path, what)) clips.push_back(std::move(clip));
    }
    return clips;
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string name, std::span<const std::uint8_t> bytes) {
    // SDL takes the size as an int, so anything larger must be refused before the cast below.
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) {
        Log::Warn("audio clip " + name + " not decoded: " + (bytes.empty() ? "no bytes" : "too large"));
        return nullptr;
    }
    // Copied before the name is moved into Make, which needs both.
    std::string what = name;
    // SDL reads the caller's bytes in place. They need to last only for this call, because Make
    // decodes them before it returns.
    return Make(std::move(name), SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), what);
}

} // namespace qg
