// Video decoding speed: pictures per second decoded from a 720 x 1280 MPEG-4 clip (60 frames
// of a moving, detailed gradient, encoded here first), converted to RGBA at the video's own
// size, as the player's decoder thread does; also without the conversion and fitted into a
// smaller target. Argument: decoder threads (0 = the player's default, the cores up to 4).
#include "platform/media/VideoDecoder.h"

#include <SDL_pixels.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr int kFrames = 60;
constexpr int kFps = 30;

// Every stage runs only while ok still holds, so a failure falls through to the shared cleanup at
// the end; only a failed output context returns early, when there is nothing to free yet.
bool Encode(const std::string& path) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = enc != nullptr;
    AVStream* stream = nullptr;
    if (ok) {
        enc->width = kWidth;
        enc->height = kHeight;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, so the loop index t can serve directly as the timestamp:
        // picture 45 lies at 1.5 s.
        enc->time_base = {1, kFps};
        enc->framerate = {kFps, 1};
        // Key pictures come at most 30 pictures apart, and without B-frames the packets leave the
        // encoder in display order.
        enc->gop_size = kFps;
        enc->max_b_frames = 0;
        enc->bit_rate = 8'000'000;
        // MP4 keeps the codec headers in the container instead of in the stream; the encoder must
        // know this before avcodec_open2.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(enc, codec, nullptr) >= 0;
    }
    if (ok) {
        stream = avformat_new_stream(out, nullptr);
        ok = stream && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    }
    if (ok) {
        // This is only a wish: avformat_write_header may choose another time base for the stream,
        // which is why send converts each packet's times.
        stream->time_base = enc->time_base;
        ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    // Hands one picture to the encoder and writes whatever packets are ready. The encoder may
    // return none yet, which ends the loop without being an error; a null picture starts draining,
    // and the loop then collects the packets still held back.
    auto send = [&](const AVFrame* f) {
        if (avcodec_send_frame(enc, f) < 0) return false;
        while (avcodec_receive_packet(enc, pkt) == 0) {
            // One tick of the encoder's time base, so it has to be set before the rescaling below.
            if (pkt->duration == 0) pkt->duration = 1;
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            if (av_interleaved_write_frame(out, pkt) < 0) return false;
        }
        return true;
    };
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    for (int t = 0; ok && t < kFrames; ++t) {
        // A gradient drifting diagonally, with a fine pattern over it that moves too.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &rgb[(std::size_t(y) * kWidth + x) * 3];
                // The divisor covers the whole drift, so red and green never wrap: the largest red
                // is (719 + 236) * 255 / 960 = 253. Blue wraps at 256 on purpose, which gives the
                // fine pattern.
                p[0] = std::uint8_t((x + 4 * t) * 255 / (kWidth + 4 * kFrames));
                p[1] = std::uint8_t((y + 6 * t) * 255 / (kHeight + 6 * kFrames));
                p[2] = std::uint8_t(((x ^ y) + 8 * t) & 255);
            }
        const std::uint8_t* src[1] = {rgb.data()};
        int stride[1] = {kWidth * 3};
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        ok = av_frame_make_writable(frame) >= 0;
        sws_scale(sws, src, stride, 0, kHeight, frame->data, frame->linesize);
        frame->pts = t;
        ok = ok && send(frame);
    }
    // The encoder has to be drained before the trailer, which completes the file's index; after
    // any failure neither is attempted.
    ok = ok && send(nullptr) && av_write_trailer(out) >= 0;
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    // Freeing the format context does not close the file, so it is closed first.
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// The clip, encoded once per run into a temporary folder that goes with the process.
class Clip {
public:
    static const std::string& Path() {
        // Built on the first call and shared by all later ones; destroyed at normal process exit,
        // which removes the folder.
        static Clip clip;
        return clip.path_;
    }

private:
    Clip() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and the
        // result is read back from it.
        std::string pattern = (std::filesystem::temp_directory_path() / "qg-bench-video-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        path_ = (dir_ / "gradient.mp4").string();
        if (!Encode(path_)) throw std::runtime_error("cannot encode the clip");
    }
    ~Clip() {
        // The error_code overload reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
    std::string path_;
};

// Runs one benchmark case. Each iteration opens a fresh decoder and reads the clip to its end, so
// the time for opening is part of the result.
void Decode(benchmark::State& state, int width, int height, qg::VideoDecoder::Fit fit, bool pixels,
            std::uint32_t pixelFormat = 0) {
    // Fetched before the timed loop, so that the encoding on first use is not measured.
    const std::string& path = Clip::Path();
    std::int64_t pictures = 0;
    for (auto _ : state) {
        qg::VideoDecoder decoder;
        qg::VideoDecoder::Options options;
        options.threads = static_cast<int>(state.range(0));
        options.pixelFormat = pixelFormat;
        std::string error;
        if (!decoder.Open(path, options, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        decoder.SetOutput(width, height, fit, pixels);
        qg::DecodedFrame frame;
        int n = 0;
        while (decoder.Next(frame, error) == qg::VideoDecoder::Result::Frame) ++n;
        // The loop above stops on an error just as it does at the end of the clip; only the count
        // tells a full decode from a broken one.
        if (n != kFrames) {
            state.SkipWithError("wrong number of pictures");
            return;
        }
        benchmark::DoNotOptimize(frame.rgba.data());
        pictures += n;
    }
    state.SetItemsProcessed(pictures);
    // kIsRate divides the total by the measured time: 10 iterations of 60 pictures in 2 s give
    // 300.
    state.counters["fps"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void BM_VideoDecodeToRgbaNative(benchmark::State& state) { Decode(state, 0, 0, qg::VideoDecoder::Fit::Stretch, true); }
void BM_VideoDecodeOnly(benchmark::State& state) { Decode(state, 0, 0, qg::VideoDecoder::Fit::Stretch, false); }
void BM_VideoDecodeToRgbaCover540x540(benchmark::State& state) { Decode(state, 540, 540, qg::VideoDecoder::Fit::Outside, true); }
// In the output's own format (what the player asks for): full size and cover-scaled.
void BM_VideoDecodeToNative(benchmark::State& state) {
    Decode(state, 0, 0, qg::VideoDecoder::Fit::Stretch, true, SDL_PIXELFORMAT_ARGB8888);
}
void BM_VideoDecodeToNativeCover540x540(benchmark::State& state) {
    Decode(state, 540, 540, qg::VideoDecoder::Fit::Outside, true, SDL_PIXELFORMAT_ARGB8888);
}

} // namespace

// Wall-clock time is needed because decoder threads do work that the CPU time of the benchmark's
// own thread would miss.
BENCHMARK(BM_VideoDecodeToRgbaNative)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoDecodeOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoDecodeToRgbaCover540x540)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoDecodeToNative)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoDecodeToNativeCover540x540)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
