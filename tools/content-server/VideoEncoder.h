#pragma once
#include "content-server/ArtCanvas.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qg {

// Writes an MP4 file from canvases, with FFmpeg's H.264 encoder when the installed libavcodec
// has one and MPEG-4 Visual otherwise. Key frames every second and no B-frames, so a player can
// seek to any frame by decoding forward from the second it lies in. Nothing here throws.
class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts the file at `path` (written in place: callers write to a temporary name).
    bool Open(const std::filesystem::path& path, int width, int height, int fps, std::string& error);
    // Appends one frame: a limited-range canvas of the size given to Open.
    bool Add(const ArtCanvas& frame, std::string& error);
    // Flushes the encoder and finishes the file; the encoder is closed afterwards either way.
    bool Finish(std::string& error);
    // The encoder in use after Open ("libx264", "mpeg4").
    std::string CodecName() const;

private:
    struct State;
    bool Send(bool flush, std::string& error);
    std::unique_ptr<State> state_;
};

} // namespace qg
