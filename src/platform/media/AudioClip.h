#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;
struct SDL_RWops;

namespace qg {

// A decoded sound: music or an effect, held whole in memory in the mixer's format and shared
// by the sources that play it.
//
// Built-in clips live among the resources: "Music/BGM/<name>" and "Music/Sound/<name>", each
// a .ogg, .wav or .mp3 file (tried in that order when the name has no extension). Names come
// from data: a name or folder with a ".." part, a leading "/" or a backslash is refused with a
// warning, and a missing or undecodable file gives null and a warning.
//
// Main loop only (the mixer decodes for its own format). While the mixer is still opening
// (see Audio), WAV files are decoded for its format here and other files wait for it.
//
// LoadAllInFolder does not decode plain WAV files on the main loop: it reads their length from
// the header, and their samples are decoded for the mixer on a worker of the loop. Until they
// are there the clip is "pending" (chunk() is null); a voice played meanwhile is held and
// starts when they arrive (see Audio).
class AudioClip {
    struct Key {
        explicit Key() = default;
    };

public:
    // Music/Sound + btn_click reads resources/Music/Sound/btn_click.ogg|.wav|.mp3.
    static std::shared_ptr<AudioClip> Load(std::string_view folder, std::string_view name);
    // The same with a path-like name: "Music/Sound/btn_click".
    static std::shared_ptr<AudioClip> Load(std::string_view path);
    // A clip per sound file directly in the folder, named by its file name without the
    // extension (one per name: .ogg before .wav before .mp3), sorted by name. Files that do not
    // decode are left out with a warning; an unknown or refused folder gives none. Plain WAV
    // files are decoded off the main loop (see above): one whose header is sound but whose
    // samples then fail to decode stays, silent, with a warning.
    static std::vector<std::shared_ptr<AudioClip>> LoadAllInFolder(std::string_view folder);
    // A clip from the bytes of a WAV, OGG or MP3 file (e.g. one fetched by URL). Null, with a
    // warning, when they do not decode.
    static std::shared_ptr<AudioClip> FromBytes(std::string name, std::span<const std::uint8_t> bytes);

    AudioClip(Key, std::string name, double length, std::uint64_t formatKey, Mix_Chunk* chunk);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    // Seconds of sound.
    float length() const { return static_cast<float>(length_); }
    double lengthSeconds() const { return length_; }

    // For the mixer: the decoded samples (null when no mixer ran at decoding, and while they
    // are pending) and the output format they were (or are being) decoded for (see
    // Audio::FormatKey).
    Mix_Chunk* chunk() const;
    std::uint64_t formatKey() const { return formatKey_; }
    // The samples are still being decoded off the main loop.
    bool samplesPending() const;

    // While held, samples being decoded off the main loop are not decoded (for tests: it keeps
    // clips pending). Let go of it before the loop goes, which waits for its workers.
    static void HoldDecoding(bool hold);

private:
    // Decodes `rw` (and closes it); `what` names the clip in warnings.
    static std::shared_ptr<AudioClip> Make(std::string name, SDL_RWops* rw, const std::string& what);
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& path, const std::string& what);

    // A pending WAV clip whose samples a worker decodes (see LoadAllInFolder).
    static std::shared_ptr<AudioClip> LoadOffLoop(const std::filesystem::path& path, const std::string& what);
    // Takes the samples from the worker once they are there.
    void TakeSamples() const;

    struct ChunkFree {
        void operator()(Mix_Chunk* chunk) const;
    };
    struct Samples;

    std::string name_;
    double length_ = 0;
    std::uint64_t formatKey_ = 0;
    mutable std::unique_ptr<Mix_Chunk, ChunkFree> chunk_;
    mutable std::shared_ptr<Samples> samples_;  // while pending
};

} // namespace qg
