#pragma once
#include "platform/media/VideoDecoder.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The entry table of the video module: the shared library that holds the game's FFmpeg code
// (built from VideoDecoder.cpp). Its one exported function, kVideoModuleEntry, gives this table.
// The module is built together with the game, so the table passes the decoder's own types; the
// version and the sizes below tell a module of another build from the right one.
extern "C" {

typedef void (*QgVideoLogFn)(const char* message);

struct QgVideoModule {
    std::uint32_t version;
    std::uint32_t optionsSize;  // sizeof(qg::VideoDecoder::Options)
    std::uint32_t infoSize;     // sizeof(qg::VideoDecoder::Info)
    std::uint32_t frameSize;    // sizeof(qg::DecodedFrame)
    std::uint32_t audioFormatSize;

    // Where the module's warnings go (the game's log).
    void (*setLog)(QgVideoLogFn warn);
    void* (*create)();
    void (*destroy)(void* decoder);
    bool (*open)(void* decoder, const char* path, const qg::VideoDecoder::Options* options, std::string* error);
    const qg::VideoDecoder::Info* (*info)(const void* decoder);
    void (*setOutput)(void* decoder, int width, int height, int fit, bool pixels);
    // A qg::VideoDecoder::Result.
    int (*next)(void* decoder, qg::DecodedFrame* out, std::string* error);
    int (*seekTo)(void* decoder, std::int64_t index, qg::DecodedFrame* out, std::string* error);
    bool (*decodeAudio)(const char* path, const qg::VideoDecoder::AudioFormat* format, double maxSeconds,
                        const std::atomic<bool>* cancel, std::vector<std::uint8_t>* pcm, std::string* error);
};

typedef const QgVideoModule* (*QgVideoModuleEntryFn)();

} // extern "C"

namespace qg {

// Finds and opens the video module once, on first use (from whichever thread asks first).
//
// The module is "libqg-video.so" beside the running program, else the copy in the build
// folder the program was built in (so tests and benchmarks find it too). A missing file, a
// library without the entry or a table of another version is an error with a message; the
// caller's video then fails and the game goes on. The module is never unloaded.
class VideoModule {
public:
    VideoModule() = delete;

    static constexpr std::uint32_t kVersion = 1;
    static constexpr const char* kFileName = "libqg-video.so";
    static constexpr const char* kEntry = "qg_video_module";

    // The module's table, loading it when needed; null with `error` set when it cannot be used.
    // After a failure, each later call tries again.
    static const QgVideoModule* Get(std::string& error);
    // The module has been loaded (in this process, by Get).
    static bool IsLoaded();
    // The file the next load uses instead of the usual places (empty: back to those). A module
    // already loaded stays mapped, but the next Get loads from the new place. For tests.
    static void UsePath(const std::string& path);
};

} // namespace qg
