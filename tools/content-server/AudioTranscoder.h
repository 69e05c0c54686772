#pragma once
#include <filesystem>
#include <string>

namespace qg {

// Turns one of the game's built-in sounds (WAV) into the MP3 that the configuration names for
// it, with FFmpeg's MP3 encoder. Nothing here throws.
class AudioTranscoder {
public:
    AudioTranscoder() = delete;

    // Writes `to` in place (callers write to a temporary name). False with `error` set when
    // `from` cannot be read or decoded, or when there is no MP3 encoder.
    static bool ToMp3(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
};

} // namespace qg
