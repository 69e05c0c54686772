#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" struct QgVideoModule;

namespace qg {

// One decoded picture, converted to RGBA or to the pixel format asked for in the options (4
// bytes a pixel, rows top to bottom, no padding).
struct DecodedFrame {
    std::int64_t index = -1;  // frame number from the start of the video
    double time = 0;          // seconds from the start of the video
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // empty when pixels were not asked for
};

// The video side of a local media file, read with libavformat and decoded with libavcodec;
// frames are converted with libswscale. Used by VideoPlayer on its decoder thread (one thread
// at a time per decoder); not part of the engine's public interface.
//
// The FFmpeg code lives in the video module (see VideoModule), a shared library of ours that
// is opened on the first Open or DecodeAudio: the game never maps the FFmpeg libraries before
// its first video. When the module cannot be loaded, Open and DecodeAudio fail with a message
// that says why.
//
// Nothing here throws, and nothing waits on anything but the file: a read that the cancel
// flag interrupts, a file cut short or damaged data end the current call with Result::End or
// Result::Error and a message.
class VideoDecoder {
public:
    enum class Result { Frame, End, Error };
    // How a picture is fitted into an output of another shape.
    enum class Fit {
        Stretch,  // fills the output, proportions ignored
        Inside,   // whole picture, proportions kept, black bars on the sides that do not fit
        Outside,  // covers the output, proportions kept, the picture's overflow cropped
    };
    struct Options {
        // Decoder threads; 0 picks the machine's cores, at most kMaxThreads.
        int threads = 0;
        // When it turns true, file reads stop and the current call ends (Result::Error).
        const std::atomic<bool>* cancel = nullptr;
        // The SDL pixel format (an SDL_PixelFormatEnum) pictures are converted to: a 32-bit one
        // with alpha in the fourth byte (ARGB8888, ABGR8888), else (0) RGBA bytes.
        std::uint32_t pixelFormat = 0;
    };
    struct Info {
        int width = 0;
        int height = 0;
        double frameRate = 0;        // frames per second
        std::int64_t frameCount = 0; // as the container announces it (or estimated from the duration)
        double length = 0;           // seconds: frameCount / frameRate
        bool hasAudio = false;
    };
    // Target layout of decoded audio (see DecodeAudio).
    enum class SampleType { U8, S16, S32, F32 };
    struct AudioFormat {
        int rate = 44100;
        int channels = 2;
        SampleType type = SampleType::S16;
        int BytesPerFrame() const { return (type == SampleType::U8 ? 1 : type == SampleType::S16 ? 2 : 4) * channels; }
    };

    static constexpr int kMaxThreads = 4;
    // Larger videos are refused.
    static constexpr int kMaxSide = 4096;
    // After this many video packets in a row that give no picture, the stream counts as undecodable.
    static constexpr int kMaxFruitlessPackets = 600;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the MP4 file at `path` (a plain local path; only local files are read) and its
    // best video stream. False with `error` set for a missing or unreadable file, a file that
    // is not an MP4, no video stream, no decoder for it or a size over kMaxSide.
    bool Open(const std::string& path, const Options& options, std::string& error);
    const Info& info() const { return info_; }

    // Size of the converted pictures: width and height 0 (the default) keep the video's own
    // size; `fit` says how another shape is filled. With `pixels` false, frames are decoded
    // and timed but not converted (their rgba stays empty).
    void SetOutput(int width, int height, Fit fit, bool pixels = true);

    // Decodes the next picture into `out` (its rgba buffer is reused). End after the last
    // picture, also when the file is cut short after some pictures (a warning is logged);
    // Error when no picture at all could be decoded, or when cancelled.
    Result Next(DecodedFrame& out, std::string& error);
    // Jumps to frame `index`: seeks to the key frame at or before it and decodes forward,
    // converting only the frame asked for. When the stream ends first, the last picture
    // decoded is given instead (Result::Frame). End only if no picture follows the key frame.
    Result SeekTo(std::int64_t index, DecodedFrame& out, std::string& error);

    // The whole first audio track of the file at `path`, as interleaved samples in `format`,
    // at most `maxSeconds` long. False when there is no audio track (`error` left empty) or it
    // cannot be decoded (`error` says why); an audio track cut short gives what was decoded.
    static bool DecodeAudio(const std::string& path, const AudioFormat& format, double maxSeconds,
                            const std::atomic<bool>* cancel, std::vector<std::uint8_t>& pcm, std::string& error);

private:
    void Close();

    const QgVideoModule* module_ = nullptr;  // the loaded module's entry table
    void* decoder_ = nullptr;                        // the module's decoder, while a file is open
    Info info_;
};

} // namespace qg
