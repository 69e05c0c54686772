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
    // decode are left out with a warning; an unknown or refused folder gives none.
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

    // For the mixer: the decoded samples (null when no mixer ran at decoding) and the output
    // format they were decoded for (see Audio::FormatKey).
    Mix_Chunk* chunk() const { return chunk_.get(); }
    std::uint64_t formatKey() const { return formatKey_; }

private:
    // Decodes `rw` (and closes it); `what` names the clip in warnings.
    static std::shared_ptr<AudioClip> Make(std::string name, SDL_RWops* rw, const std::string& what);
    static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& path, const std::string& what);

    struct ChunkFree {
        void operator()(Mix_Chunk* chunk) const;
    };

    std::string name_;
    double length_ = 0;
    std::uint64_t formatKey_ = 0;
    std::unique_ptr<Mix_Chunk, ChunkFree> chunk_;
};

} // namespace qg
