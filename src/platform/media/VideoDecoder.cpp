// The video module: the game's FFmpeg code, built as a shared library of its own and opened
// by VideoModule on the first video. The decoder here is the one the game's VideoDecoder
// passes its calls to, through the entry table at the end of this file.
#include "platform/media/VideoDecoder.h"
#include "platform/media/VideoModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL_pixels.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

namespace qg::video {

// The module's warnings go to the game's log through the function the game hands over.
std::atomic<QgVideoLogFn> logWarn{nullptr};

// Messages are dropped until the host has stored a function in logWarn. The pointer is loaded once
// into a local, so the test and the call see the same value even if another thread replaces it
// between them.
struct Log {
    static void Warn(const std::string& message) {
        if (QgVideoLogFn warn = logWarn.load()) warn(message.c_str());
    }
};

// One decoder per open video. The aliases take the host's own types, so options, info and results
// have the same definition on both sides of the entry table. Every step on an open file goes
// through DecodeOne, then Stamp for index and time, then Convert for pixels.
class VideoDecoder {
public:
    using Result = qg::VideoDecoder::Result;
    using Fit = qg::VideoDecoder::Fit;
    using Options = qg::VideoDecoder::Options;
    using Info = qg::VideoDecoder::Info;
    using SampleType = qg::VideoDecoder::SampleType;
    using AudioFormat = qg::VideoDecoder::AudioFormat;
    static constexpr int kMaxThreads = qg::VideoDecoder::kMaxThreads;
    static constexpr int kMaxSide = qg::VideoDecoder::kMaxSide;
    static constexpr int kMaxFruitlessPackets = qg::VideoDecoder::kMaxFruitlessPackets;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool Open(const std::string& path, const Options& options, std::string& error);
    const Info& info() const { return info_; }
    void SetOutput(int width, int height, Fit fit, bool pixels = true);
    Result Next(DecodedFrame& out, std::string& error);
    Result SeekTo(std::int64_t index, DecodedFrame& out, std::string& error);
    static bool DecodeAudio(const std::string& path, const AudioFormat& format, double maxSeconds,
                            const std::atomic<bool>* cancel, std::vector<std::uint8_t>& pcm, std::string& error);

private:
    struct State;
    // End covers both a file that ran out and a stream that broke after giving at least one
    // picture; Error is kept for cancelling and for streams that never gave one.
    enum class Step { Picture, End, Error };
    Step DecodeOne(std::string& error);
    bool Convert(DecodedFrame& out, std::string& error);
    void Stamp(DecodedFrame& out);

    // Null until Open has succeeded; SetOutput, Next and SeekTo test it first.
    std::unique_ptr<State> state_;
    Info info_;
};

namespace {

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own messages: errors go to the engine's log, the chatter is dropped.
void ForwardFfmpegLog(void* avcl, int level, const char* fmt, va_list args) {
    if (level > AV_LOG_ERROR) return;
    // FFmpeg may log one line in several pieces and from several threads. This flag remembers
    // whether the last piece ended its line, so the prefix is not repeated in the middle, and each
    // thread keeps its own.
    thread_local int printPrefix = 1;
    char line[1024];
    av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &printPrefix);
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n > 0) Log::Warn(std::string("video: ffmpeg: ") + line);
}

// The log callback is one setting for the whole FFmpeg library, so it is set once however many
// decoders are made. Both ways in, the constructor and DecodeAudio, call this.
void InstallFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ForwardFfmpegLog); });
}

// FFmpeg polls this during blocking reads; 1 makes the read give up with AVERROR_EXIT. A null flag
// means the read can't be cancelled.
int Interrupted(void* opaque) {
    auto* cancel = static_cast<const std::atomic<bool>*>(opaque);
    return cancel && cancel->load() ? 1 : 0;
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Opens `path` as a local MP4 file only (no other protocol, and no other container: a
// playlist or any other format that could name further files is refused, not probed for)
// with reads that `cancel` interrupts. Null and `error` on failure.
AVFormatContext* OpenInput(const std::string& path, const std::atomic<bool>* cancel, std::string& error) {
    // Only regular files: opening a pipe or a device could wait forever.
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "no file '" + path + "'";
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file: '" + path + "'";
        return nullptr;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        error = "out of memory";
        return nullptr;
    }
    // The context is allocated by hand because the callback has to be in place before
    // avformat_open_input does its first read. The const_cast is there for the void pointer;
    // Interrupted reads the flag back as const.
    format->interrupt_callback.callback = Interrupted;
    format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit prefix keeps a path with a colon in it, such as "a:b.mp4", from being read as a
    // protocol name.
    std::string url = "file:" + path;
    const AVInputFormat* mp4 = av_find_input_format("mp4");
    if (!mp4) {
        avformat_free_context(format);
        error = "no MP4 reader in this FFmpeg build";
        return nullptr;
    }
    int rc = avformat_open_input(&format, url.c_str(), mp4, &options);  // frees `format` on failure
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot open '" + path + "': " + ErrorText(rc);
        return nullptr;
    }
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        error = "cannot read the streams of '" + path + "': " + ErrorText(rc);
        // From here on the input is open, so it needs avformat_close_input, which also closes the
        // file, and not the plain free used before opening.
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

// Maps the matrix named by a picture to swscale's constant for it. Unspecified and unlisted
// matrices get swscale's default, which is the ITU601 one.
int ScaleColorspace(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_DEFAULT;
    }
}

// These formats mean full range by themselves, so Convert treats them as full range even when the
// picture's color_range says nothing.
bool FullRangeFormat(AVPixelFormat f) {
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P || f == AV_PIX_FMT_YUVJ440P ||
           f == AV_PIX_FMT_YUVJ411P;
}

// Works for both RGBA and BGRA output: the three colour bytes are all zero and alpha is the fourth
// byte in either order.
void FillBlack(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    }
}

} // namespace

// All that belongs to one open file. Open fills it step by step and may return at any point, so
// the pointers start null and the destructor copes with a half-built one: each free function used
// there accepts null.
struct VideoDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr;  // the newest picture passed over while seeking
    SwsContext* sws = nullptr;
    SwsContext* swsConfigured = nullptr;  // the context the colour details below were given to
    int swsColorspace = -1;
    int swsRange = -1;
    int stream = -1;
    std::string path;
    AVRational timeBase{1, 1};
    AVRational frameRate{25, 1};
    // Timestamp of the stream's start in timeBase units. Stamp subtracts it so that playback
    // starts at time 0, and SeekTo adds it back.
    std::int64_t startPts = 0;
    // Borrowed, not owned: DecodeOne and the input's interrupt callback both read it, so it must
    // outlive this state.
    const std::atomic<bool>* cancel = nullptr;
    // Set once the decoder has been told that no more packets come; a seek clears it.
    bool draining = false;
    // Packets sent since the last picture; DecodeOne gives up when there are too many.
    int fruitless = 0;
    // Pictures decoded since Open, not reset by a seek. Zero is what turns a failure or an early
    // end into an error instead of a normal end.
    std::int64_t pictures = 0;
    std::int64_t lastIndex = -1;
    // Zero, here or for the height, means the size of the picture itself.
    int outWidth = 0;
    int outHeight = 0;
    Fit fit = Fit::Stretch;
    bool pixels = true;
    AVPixelFormat target = AV_PIX_FMT_RGBA;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        sws_freeContext(sws);
        av_frame_free(&held);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

VideoDecoder::VideoDecoder() { InstallFfmpegLog(); }
VideoDecoder::~VideoDecoder() = default;

// The previous video is closed first, and the new state is stored only after the last step has
// succeeded. After a failed Open there is therefore no video, and Next and SeekTo report that.
// SetOutput has to be called again after each Open, since its settings live in the state.
bool VideoDecoder::Open(const std::string& path, const Options& options, std::string& error) {
    state_.reset();
    info_ = {};
    auto s = std::make_unique<State>();
    s->path = path;
    s->cancel = options.cancel;
    // Byte order of the 32-bit SDL formats on a little-endian machine.
    if (options.pixelFormat == SDL_PIXELFORMAT_ARGB8888) s->target = AV_PIX_FMT_BGRA;
    s->format = OpenInput(path, options.cancel, error);
    if (!s->format) return false;

    // The largest moving picture; cover art attached to an audio file does not count.
    const AVCodec* decoder = nullptr;
    std::int64_t bestArea = 0;
    for (unsigned i = 0; i < s->format->nb_streams; ++i) {
        AVStream* st = s->format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(par->codec_id)) info_.hasAudio = true;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        const AVCodec* found = avcodec_find_decoder(par->codec_id);
        std::int64_t area = std::int64_t(par->width) * par->height;
        // The first usable stream is taken whatever its size, and a later one must be strictly
        // larger, so the earlier of two equal streams wins. For example 1920x1080 (2073600)
        // replaces 640x360 (230400).
        if (found && (s->stream < 0 || area > bestArea)) {
            s->stream = static_cast<int>(i);
            decoder = found;
            bestArea = area;
        }
    }
    if (s->stream < 0) {
        error = "no decodable video stream in '" + path + "'";
        return false;
    }
    AVStream* st = s->format->streams[s->stream];
    const AVCodecParameters* par = st->codecpar;
    if (par->width < 1 || par->height < 1 || par->width > kMaxSide || par->height > kMaxSide) {
        error = "video size " + std::to_string(par->width) + "x" + std::to_string(par->height) + " refused in '" + path + "'";
        return false;
    }
    // Tells the demuxer to skip the packets of other streams, which saves reading them. DecodeOne
    // still checks each packet's stream.
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (static_cast<int>(i) != s->stream) s->format->streams[i]->discard = AVDISCARD_ALL;

    s->codec = avcodec_alloc_context3(decoder);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    s->held = av_frame_alloc();
    if (!s->codec || !s->packet || !s->frame || !s->held) {
        error = "out of memory";
        return false;
    }
    int rc = avcodec_parameters_to_context(s->codec, par);
    if (rc < 0) {
        error = "bad video parameters in '" + path + "': " + ErrorText(rc);
        return false;
    }
    int threads = options.threads;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1. A
    // positive count from the options is used as given.
    if (threads <= 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    s->codec->thread_count = threads;
    // With frame threads the decoder holds back several pictures, which is one reason why
    // DecodeOne must drain it at the end of the file.
    s->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    s->codec->pkt_timebase = st->time_base;
    // The size check above covers what the container states; this limit also covers the size found
    // in the coded stream, which can differ or change midway.
    s->codec->max_pixels = std::int64_t(kMaxSide) * kMaxSide;
    rc = avcodec_open2(s->codec, decoder, nullptr);
    if (rc < 0) {
        error = "cannot open the video decoder for '" + path + "': " + ErrorText(rc);
        return false;
    }

    s->timeBase = st->time_base;
    AVRational rate = av_guess_frame_rate(s->format, st, nullptr);
    // An unknown or absurd rate becomes 25. The rate must stay positive: it is a divisor here and
    // in Stamp, and SeekTo inverts it.
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000) rate = {25, 1};
    s->frameRate = rate;
    s->startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;

    info_.width = par->width;
    info_.height = par->height;
    info_.frameRate = av_q2d(rate);
    double duration = 0;
    // The stream's own duration counts in its time base, the container's in microseconds. For
    // example 300300 ticks of 1/30000 s are 10.01 s.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) duration = double(st->duration) * av_q2d(st->time_base);
    else if (s->format->duration != AV_NOPTS_VALUE && s->format->duration > 0) duration = double(s->format->duration) / AV_TIME_BASE;
    // Uses the container's frame count if it has one, else an estimate: 10.01 s at 30000/1001
    // frames a second gives 300. The length is then worked out from the count so that the two
    // agree, with the bare duration as fallback when the count is zero.
    info_.frameCount = st->nb_frames > 0 ? st->nb_frames : std::llround(duration * info_.frameRate);
    info_.length = info_.frameCount > 0 ? double(info_.frameCount) / info_.frameRate : duration;
    state_ = std::move(s);
    return true;
}

// Takes effect with the next picture converted. Negative sizes become 0, the picture's own size.
// With `pixels` false, pictures are still decoded and stamped, but no pixel conversion is done.
void VideoDecoder::SetOutput(int width, int height, Fit fit, bool pixels) {
    if (!state_) return;
    state_->outWidth = std::max(width, 0);
    state_->outHeight = std::max(height, 0);
    state_->fit = fit;
    state_->pixels = pixels;
}

// Leaves the next picture in s.frame. The decoder is asked first and fed a packet only when it
// answers EAGAIN, because one packet may yield no picture yet and pictures may come out later than
// the packets they belong to.
VideoDecoder::Step VideoDecoder::DecodeOne(std::string& error) {
    State& s = *state_;
    for (;;) {
        if (Cancelled(s.cancel)) {
            error = "cancelled";
            return Step::Error;
        }
        int rc = avcodec_receive_frame(s.codec, s.frame);
        if (rc == 0) {
            ++s.pictures;
            s.fruitless = 0;
            return Step::Picture;
        }
        if (rc == AVERROR_EOF) return Step::End;
        if (rc != AVERROR(EAGAIN)) {
            error = "decoding '" + s.path + "' failed: " + ErrorText(rc);
            // A failure before the first picture means the file is unusable. After it, the failure
            // is logged and reported as a normal end.
            if (s.pictures == 0) return Step::Error;
            Log::Warn("video: " + error + "; playback ends here");
            return Step::End;
        }
        if (s.draining) return Step::End;  // a decoder that wants input after the drain: nothing more to get

        rc = av_read_frame(s.format, s.packet);
        if (rc < 0) {
            // An interrupted read comes back as a failed read, so it is told apart here; otherwise
            // cancelling would look like the end of the file.
            if (rc == AVERROR_EXIT || Cancelled(s.cancel)) {
                error = "cancelled";
                return Step::Error;
            }
            if (rc != AVERROR_EOF) Log::Warn("video: reading '" + s.path + "' stopped: " + ErrorText(rc));
            // The null packet starts the drain: the loop goes on receiving the pictures the
            // decoder still holds until it reports its end. A read error takes this path too, so
            // what was read before it is still shown.
            s.draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index != s.stream) {
            av_packet_unref(s.packet);
            continue;
        }
        rc = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        // Logged for the first packet only, while there is no picture yet, so a damaged stream
        // doesn't fill the log. The packet is skipped and still counts as fruitless.
        if (rc < 0 && rc != AVERROR(EAGAIN) && s.pictures == 0 && s.fruitless == 0)
            Log::Warn("video: bad packet in '" + s.path + "': " + ErrorText(rc));
        // Bounds the work of one call: without it, a long stream that yields no picture would be
        // read to its end here.
        if (++s.fruitless > kMaxFruitlessPackets) {
            error = "no picture in the video stream of '" + s.path + "'";
            if (s.pictures == 0) return Step::Error;
            Log::Warn("video: " + error + " any more; playback ends here");
            return Step::End;
        }
    }
}

// Gives the picture in s.frame its time and index. With a time base of 1/30000, a rate of
// 30000/1001 and a start of 0, timestamp 3003 gives 0.1001 s and index 3. Timestamps before the
// start are held at 0. A picture without a timestamp follows the last index given.
void VideoDecoder::Stamp(DecodedFrame& out) {
    State& s = *state_;
    std::int64_t pts = s.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        out.index = s.lastIndex + 1;
        out.time = double(out.index) / av_q2d(s.frameRate);
    } else {
        out.time = std::max(0.0, double(pts - s.startPts) * av_q2d(s.timeBase));
        out.index = std::llround(out.time * av_q2d(s.frameRate));
    }
    s.lastIndex = out.index;
}

// Scales the picture in s.frame into out.rgba. It may crop that frame in place, so a frame should
// be converted just once.
bool VideoDecoder::Convert(DecodedFrame& out, std::string& error) {
    State& s = *state_;
    AVFrame* f = s.frame;
    int outW = s.outWidth > 0 ? s.outWidth : f->width;
    int outH = s.outHeight > 0 ? s.outHeight : f->height;
    out.width = outW;
    out.height = outH;
    if (!s.pixels) {
        out.rgba.clear();
        return true;
    }
    if (f->width < 1 || f->height < 1) {
        error = "decoded picture without a size";
        return false;
    }
    // Where the picture lands in the output, and which part of it is used.
    int dstX = 0, dstY = 0, dstW = outW, dstH = outH;
    double sx = double(outW) / f->width, sy = double(outH) / f->height;
    // Cuts away what would fall outside the output, so that the rest fills it undistorted. For
    // 1920x1080 into 1000x1000 the larger scale is 1000/1080, so 1080x1080 is kept and 420 columns
    // go on each side. With an odd excess the right or bottom side loses one more.
    if (s.fit == Fit::Outside && sx != sy) {
        double scale = std::max(sx, sy);
        int keepW = std::clamp(static_cast<int>(std::lround(outW / scale)), 1, f->width);
        int keepH = std::clamp(static_cast<int>(std::lround(outH / scale)), 1, f->height);
        f->crop_left = static_cast<std::size_t>((f->width - keepW) / 2);
        f->crop_right = static_cast<std::size_t>(f->width - keepW) - f->crop_left;
        f->crop_top = static_cast<std::size_t>((f->height - keepH) / 2);
        f->crop_bottom = static_cast<std::size_t>(f->height - keepH) - f->crop_top;
        // On success the frame's width, height and data pointers describe the kept part, and the
        // scaler below reads them. The flag allows the exact offset instead of one rounded for
        // alignment.
        if (av_frame_apply_cropping(f, AV_FRAME_CROP_UNALIGNED) < 0) {
            f->crop_left = f->crop_right = f->crop_top = f->crop_bottom = 0;  // shown stretched instead
        }
    } else if (s.fit == Fit::Inside && sx != sy) {
        // Fits the whole picture in and centres it. For 1280x720 into 640x480 the smaller scale is
        // 0.5, so the picture is 640x360 with dstY 60. The clamp keeps very thin pictures at least
        // one pixel wide and high.
        double scale = std::min(sx, sy);
        dstW = std::clamp(static_cast<int>(std::lround(f->width * scale)), 1, outW);
        dstH = std::clamp(static_cast<int>(std::lround(f->height * scale)), 1, outH);
        dstX = (outW - dstW) / 2;
        dstY = (outH - dstH) / 2;
    }

    out.rgba.resize(std::size_t(outW) * std::size_t(outH) * 4);
    if (dstW < outW || dstH < outH) {
        // The bars: rows above and below, then the sides of the picture's rows.
        std::uint8_t* base = out.rgba.data();
        FillBlack(base, std::size_t(dstY) * outW);
        // The lower bar takes what is left, so an odd remainder goes there; in the 640x480 example
        // that is 480 - 60 - 360 = 60 rows.
        FillBlack(base + (std::size_t(dstY + dstH) * outW) * 4, std::size_t(outH - dstY - dstH) * outW);
        for (int y = dstY; y < dstY + dstH; ++y) {
            std::uint8_t* row = base + std::size_t(y) * outW * 4;
            FillBlack(row, std::size_t(dstX));
            FillBlack(row + std::size_t(dstX + dstW) * 4, std::size_t(outW - dstX - dstW));
        }
    }

    auto format = static_cast<AVPixelFormat>(f->format);
    // Hands back the same context while sizes and formats stay the same, and otherwise frees it
    // and makes a new one. The result must therefore replace s.sws each time.
    s.sws = sws_getCachedContext(s.sws, f->width, f->height, format, dstW, dstH, s.target, SWS_FAST_BILINEAR, nullptr,
                                 nullptr, nullptr);
    if (!s.sws) {
        error = std::string("cannot convert pictures of format ") + (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?");
        return false;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // A matrix and range matter for YUV pictures; RGB ones and those with fewer than three
    // components skip this.
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3) {
        int space = ScaleColorspace(f->colorspace);
        int range = (f->color_range == AVCOL_RANGE_JPEG || FullRangeFormat(format)) ? 1 : 0;
        if (s.swsConfigured != s.sws || s.swsColorspace != space || s.swsRange != range) {
            // The source uses its own matrix and range, the output is full range. Brightness 0 and
            // 1 << 16 for contrast and saturation (1.0 in 16.16 fixed point) leave the picture as
            // it is.
            sws_setColorspaceDetails(s.sws, sws_getCoefficients(space), range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                     1 << 16, 1 << 16);
            s.swsConfigured = s.sws;
            s.swsColorspace = space;
            s.swsRange = range;
        }
    }
    // Starts writing at the picture's top left corner inside the bars: with dstY 60, dstX 0 and a
    // width of 640 that is byte 153600. The stride is a full output row, so the side bars are
    // stepped over.
    std::uint8_t* dst[4] = {out.rgba.data() + (std::size_t(dstY) * outW + dstX) * 4, nullptr, nullptr, nullptr};
    int dstStride[4] = {outW * 4, 0, 0, 0};
    int rows = sws_scale(s.sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    if (rows <= 0) {
        error = "picture conversion failed";
        return false;
    }
    return true;
}

// The next picture in playing order. A file that ends without ever giving a picture is an error,
// not an end.
VideoDecoder::Result VideoDecoder::Next(DecodedFrame& out, std::string& error) {
    if (!state_) {
        error = "no video open";
        return Result::Error;
    }
    Step step = DecodeOne(error);
    if (step == Step::Error) return Result::Error;
    if (step == Step::End) {
        if (state_->pictures > 0) return Result::End;
        error = "no picture could be decoded from '" + state_->path + "'";
        return Result::Error;
    }
    Stamp(out);
    bool ok = Convert(out, error);
    // Hands the picture's buffer back as soon as its pixels are copied out.
    av_frame_unref(state_->frame);
    return ok ? Result::Frame : Result::Error;
}

// Goes back to a key frame at or before the wanted picture and decodes forward from there, since
// pictures in between depend on earlier ones. From a key frame at 250, a request for 260 decodes
// 250 to 259 without converting them and returns 260.
VideoDecoder::Result VideoDecoder::SeekTo(std::int64_t index, DecodedFrame& out, std::string& error) {
    if (!state_) {
        error = "no video open";
        return Result::Error;
    }
    State& s = *state_;
    index = std::max<std::int64_t>(index, 0);
    // The index as a stream timestamp: at 30000/1001 frames a second and a time base of 1/30000,
    // index 30 is 30030 ticks after the start.
    std::int64_t target = s.startPts + av_rescale_q(index, av_inv_q(s.frameRate), s.timeBase);
    int rc = av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD);
    // Falls back to the start of the stream, then to the first byte of the file. Both merely mean
    // more pictures to decode before the wanted one.
    if (rc < 0) rc = av_seek_frame(s.format, s.stream, s.startPts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) rc = av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE);
    if (rc < 0) {
        error = "cannot seek in '" + s.path + "': " + ErrorText(rc);
        return Result::Error;
    }
    // Drops pictures from the old position and brings a drained decoder back into use, so the
    // draining flag must be cleared with it.
    avcodec_flush_buffers(s.codec);
    s.draining = false;
    s.fruitless = 0;
    s.lastIndex = -1;
    // An earlier seek that failed midway may have left a picture here.
    av_frame_unref(s.held);
    bool haveHeld = false;
    for (;;) {
        Step step = DecodeOne(error);
        if (step == Step::Error) return Result::Error;
        if (step == Step::End) {
            // The wanted index lies past the last picture, so the newest one passed over is shown
            // instead: asking for 500 in a video of 300 pictures gives the last one. End is
            // returned only if nothing at all was decoded after the seek.
            if (!haveHeld) return Result::End;
            av_frame_move_ref(s.frame, s.held);
            Stamp(out);
            bool ok = Convert(out, error);
            av_frame_unref(s.frame);
            return ok ? Result::Frame : Result::Error;
        }
        // Stamped into a local, so `out` stays untouched while pictures are passed over.
        DecodedFrame stamp;
        Stamp(stamp);
        // Not an exact match: indexes are rounded from timestamps, so the wanted one may not occur
        // and the next after it is taken.
        if (stamp.index >= index) {
            out.index = stamp.index;
            out.time = stamp.time;
            av_frame_unref(s.held);
            bool ok = Convert(out, error);
            av_frame_unref(s.frame);
            return ok ? Result::Frame : Result::Error;
        }
        // av_frame_move_ref overwrites its target without releasing it, so the older picture is
        // let go first. The move passes on the reference; no pixels are copied.
        av_frame_unref(s.held);
        av_frame_move_ref(s.held, s.frame);
        haveHeld = true;
    }
}

// Decodes a whole soundtrack to interleaved samples, at most maxSeconds of it. It opens its own
// input and decoder, so it needs no open video. A false return with an empty `error` means the
// file has no sound that can be played.
bool VideoDecoder::DecodeAudio(const std::string& path, const AudioFormat& format, double maxSeconds,
                               const std::atomic<bool>* cancel, std::vector<std::uint8_t>& pcm, std::string& error) {
    InstallFfmpegLog();
    pcm.clear();
    if (format.rate < 1 || format.channels < 1 || format.channels > 8) {
        error = "bad audio output format";
        return false;
    }
    AVFormatContext* input = OpenInput(path, cancel, error);
    if (!input) return false;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    // Each exit after OpenInput has to call this. The layouts start zeroed and the pointers null
    // or allocated, so it works at whatever step the function stops.
    auto cleanUp = [&] {
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&input);
    };

    const AVCodec* decoder = nullptr;
    int stream = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
        error.clear();  // no sound to play: not an error
        cleanUp();
        return false;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (static_cast<int>(i) != stream) input->streams[i]->discard = AVDISCARD_ALL;
    codec = avcodec_alloc_context3(decoder);
    // A failed allocation of any of the three is folded into the return code, so one error path
    // serves them all.
    int rc = codec && packet && frame ? avcodec_parameters_to_context(codec, input->streams[stream]->codecpar) : AVERROR(ENOMEM);
    if (rc >= 0) {
        codec->pkt_timebase = input->streams[stream]->time_base;
        rc = avcodec_open2(codec, decoder, nullptr);
    }
    if (rc < 0) {
        error = "cannot open the audio decoder for '" + path + "': " + ErrorText(rc);
        cleanUp();
        return false;
    }

    // These are the packed formats, with channels interleaved in one plane, which is why append
    // needs a single output pointer.
    AVSampleFormat outFormat = format.type == SampleType::U8    ? AV_SAMPLE_FMT_U8
                               : format.type == SampleType::S16 ? AV_SAMPLE_FMT_S16
                               : format.type == SampleType::S32 ? AV_SAMPLE_FMT_S32
                                                                : AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&outLayout, format.channels);
    const std::size_t frameBytes = static_cast<std::size_t>(format.BytesPerFrame());
    // Cut to whole sample frames before multiplying by their size: 2.5 s at 48000 Hz with 4-byte
    // frames is 120000 frames, or 480000 bytes.
    const std::size_t maxBytes = static_cast<std::size_t>(std::max(0.0, maxSeconds) * format.rate) * frameBytes;

    // Converts one decoded frame (or, with null, what the resampler still holds); false when full.
    auto append = [&](const AVFrame* in) -> bool {
        // Made on the first decoded frame, because some decoders know their rate, layout and
        // sample format only by then.
        if (!swr) {
            if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels < 1)
                av_channel_layout_default(&inLayout, std::max(1, in ? in->ch_layout.nb_channels : codec->ch_layout.nb_channels));
            else
                av_channel_layout_copy(&inLayout, &codec->ch_layout);
            int inRate = codec->sample_rate > 0 ? codec->sample_rate : format.rate;
            if (swr_alloc_set_opts2(&swr, &outLayout, outFormat, format.rate, &inLayout, codec->sample_fmt, inRate, 0,
                                    nullptr) < 0 ||
                swr_init(swr) < 0) {
                error = "cannot resample the audio of '" + path + "'";
                return false;
            }
        }
        int inSamples = in ? in->nb_samples : 0;
        // An upper bound that includes samples the resampler still holds. The buffer grows by that
        // much and is cut back to what was really made.
        int room = swr_get_out_samples(swr, inSamples);
        if (room <= 0) return true;
        std::size_t used = pcm.size();
        pcm.resize(used + std::size_t(room) * frameBytes);
        std::uint8_t* dst = pcm.data() + used;
        int made = swr_convert(swr, &dst, room, in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr, inSamples);
        pcm.resize(used + std::size_t(std::max(made, 0)) * frameBytes);
        // Cut to the limit exactly; false then ends the decoding loop.
        if (pcm.size() >= maxBytes) {
            pcm.resize(maxBytes);
            return false;
        }
        return true;
    };

    bool more = true;
    bool draining = false;
    while (more) {
        if (Cancelled(cancel)) {
            error = "cancelled";
            cleanUp();
            pcm.clear();
            return false;
        }
        rc = avcodec_receive_frame(codec, frame);
        if (rc == 0) {
            more = append(frame);
            av_frame_unref(frame);
            // append returns false both when pcm is full and when the resampler can't be set up;
            // only the second leaves a text in `error`.
            if (!error.empty()) break;
            continue;
        }
        if (rc != AVERROR(EAGAIN) || draining) break;  // the end, or a decoder error: keep what was decoded
        rc = av_read_frame(input, packet);
        if (rc < 0) {
            if (rc != AVERROR_EOF) Log::Warn("video: reading the audio of '" + path + "' stopped: " + ErrorText(rc));
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
    }
    // Changing the rate leaves the last samples inside the resampler; this fetches them. It is
    // skipped when pcm is already full.
    if (more && swr && error.empty()) append(nullptr);
    pcm.resize(pcm.size() / frameBytes * frameBytes);
    cleanUp();
    // Sound cut short by a decoder or read error still counts as success as long as something was
    // decoded.
    if (pcm.empty()) {
        if (error.empty()) error = "no sound could be decoded from '" + path + "'";
        return false;
    }
    return true;
}

} // namespace qg::video

// --- the entry table

namespace {

using qg::video::VideoDecoder;

// The host knows a decoder only as a void pointer; it must be one made by this table's own
// creating entry.
VideoDecoder* Of(void* decoder) { return static_cast<VideoDecoder*>(decoder); }

// The entries are matched to QgVideoModule by position, so their order must follow that struct.
// The sizes are those of the shared types as this library was built with them. Creating uses
// nothrow new, so a failed allocation of the decoder gives null.
const QgVideoModule kTable{
    qg::VideoModule::kVersion,
    sizeof(qg::VideoDecoder::Options),
    sizeof(qg::VideoDecoder::Info),
    sizeof(qg::DecodedFrame),
    sizeof(qg::VideoDecoder::AudioFormat),
    [](QgVideoLogFn warn) { qg::video::logWarn.store(warn); },
    []() -> void* { return new (std::nothrow) VideoDecoder(); },
    [](void* decoder) { delete Of(decoder); },
    [](void* decoder, const char* path, const qg::VideoDecoder::Options* options, std::string* error) {
        // The pointers are used without a test here and in the entries below, so the caller must
        // pass valid ones.
        return Of(decoder)->Open(path, *options, *error);
    },
    [](const void* decoder) { return &static_cast<const VideoDecoder*>(decoder)->info(); },
    [](void* decoder, int width, int height, int fit, bool pixels) {
        // The fit crosses as a plain number. Convert tests for Outside and Inside, so any other
        // value stretches.
        Of(decoder)->SetOutput(width, height, static_cast<VideoDecoder::Fit>(fit), pixels);
    },
    [](void* decoder, qg::DecodedFrame* out, std::string* error) { return static_cast<int>(Of(decoder)->Next(*out, *error)); },
    [](void* decoder, std::int64_t index, qg::DecodedFrame* out, std::string* error) {
        return static_cast<int>(Of(decoder)->SeekTo(index, *out, *error));
    },
    [](const char* path, const qg::VideoDecoder::AudioFormat* format, double maxSeconds, const std::atomic<bool>* cancel,
       std::vector<std::uint8_t>* pcm, std::string* error) {
        return VideoDecoder::DecodeAudio(path, *format, maxSeconds, cancel, *pcm, *error);
    },
};

} // namespace

// C linkage keeps the name unmangled so that it can be looked up by its text, and default
// visibility exports it even when the build hides symbols. The table is static: it is valid while
// the library stays loaded and is not for the caller to free.
extern "C" __attribute__((visibility("default"))) const QgVideoModule* qg_video_module() { return &kTable; }
