/*
 * Turns a VideoClip description into a real video file for tests. ClipMuxer opens the container
 * and its encoders, writes the header, encodes the pictures and then the sound, and closes with
 * the trailer. Both kinds of frame pass through Send, which moves the encoder's packets into the
 * container. A step that reports failure ends Write with false, and the destructor releases what
 * was made so far. A muxer serves one Write, since its pointers are set up anew there.
 */
#pragma once
// Short test videos, encoded on the spot with FFmpeg's own MPEG-4 and AAC encoders.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qgtest {

// Channels run from 0 to 255; WriteVideo narrows them to a byte, so 256 would wrap to 0.
struct ClipRgb {
    int r = 0, g = 0, b = 0;
};

// The defaults give 20 pictures at 10 per second, a clip of 2 seconds. fps must not be zero: it is
// a divisor in the time base and in the sound's length.
struct VideoClip {
    int width = 160;
    int height = 96;
    int frames = 20;
    int fps = 10;
    bool video = true;
    bool audio = false;     // a sine tone as long as the pictures
    bool faststart = false; // MP4 index before the pictures
    std::string container = "mp4";  // an FFmpeg muxer name
    // The colour of pixel (x, y) of picture `frame`; mid grey when empty.
    std::function<ClipRgb(int frame, int x, int y)> pixel;
};

class ClipMuxer {
public:
    explicit ClipMuxer(const VideoClip& clip) : clip_(clip) {}
    // Also runs after a Write that stopped halfway, so each pointer may still be null. The file is
    // closed before the format context that holds its handle is freed.
    ~ClipMuxer() {
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        if (out_ && out_->pb) avio_closep(&out_->pb);
        avformat_free_context(out_);
    }
    ClipMuxer(const ClipMuxer&) = delete;
    ClipMuxer& operator=(const ClipMuxer&) = delete;

    bool Write(const std::filesystem::path& path) {
        if (avformat_alloc_output_context2(&out_, nullptr, clip_.container.c_str(), path.c_str()) < 0) return false;
        // Streams have to be added before the header is written, because the header describes
        // them.
        if (clip_.video && !AddVideo()) return false;
        if (clip_.audio && !AddAudio()) return false;
        if (avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        AVDictionary* options = nullptr;
        // A muxer without this option leaves it in the dictionary, which is freed below; that does
        // not fail the header.
        if (clip_.faststart) av_dict_set(&options, "movflags", "faststart", 0);
        int rc = avformat_write_header(out_, &options);
        av_dict_free(&options);
        if (rc < 0) return false;
        if (clip_.video && !WriteVideo()) return false;
        if (clip_.audio && !WriteAudio()) return false;
        // The trailer flushes packets still queued for interleaving and completes the file,
        // including the MP4 index.
        return av_write_trailer(out_) >= 0;
    }

private:
    // Returns ctx on success and null on failure, which the callers turn into a bool. The global
    // header flag must be set before the encoder opens, and the parameters are copied after it, so
    // that they include the codec's setup data.
    AVCodecContext* Open(const AVCodec* codec, AVCodecContext* ctx, AVStream*& stream) {
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(ctx, codec, nullptr) < 0) return nullptr;
        stream = avformat_new_stream(out_, nullptr);
        avcodec_parameters_from_context(stream->codecpar, ctx);
        // Only a wish: writing the header may change the stream's time base, which is why Send
        // rescales.
        stream->time_base = ctx->time_base;
        return ctx;
    }
    bool AddVideo() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec) return false;
        video_ = avcodec_alloc_context3(codec);
        video_->width = clip_.width;
        video_->height = clip_.height;
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, so a picture's index serves as its timestamp.
        video_->time_base = {1, clip_.fps};
        video_->framerate = {clip_.fps, 1};
        video_->gop_size = 5;  // key frames 0, 5, 10, 15...
        // Without B-frames the packets leave the encoder in display order.
        video_->max_b_frames = 0;
        // A fixed, fine quantiser instead of a bit rate keeps decoded colours close to those asked
        // for.
        video_->flags |= AV_CODEC_FLAG_QSCALE;
        video_->global_quality = FF_QP2LAMBDA * 2;
        return Open(codec, video_, videoStream_);
    }
    bool AddAudio() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return false;
        audio_ = avcodec_alloc_context3(codec);
        // Planar float: each channel has its own plane, as WriteAudio fills them.
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio_->sample_rate = 44100;
        av_channel_layout_default(&audio_->ch_layout, 2);
        audio_->bit_rate = 96000;
        audio_->time_base = {1, 44100};
        return Open(codec, audio_, audioStream_);
    }
    // One frame may yield no packet or several, so the loop takes what is ready. A null frame
    // tells the encoder to finish and hand over what it still holds.
    bool Send(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
        if (avcodec_send_frame(ctx, frame) < 0) return false;
        AVPacket* pkt = av_packet_alloc();
        bool ok = true;
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            // Without a duration the muxer's edit list would cut the last picture.
            if (pkt->duration == 0 && ctx == video_) pkt->duration = 1;
            // At 10 fps picture 3 has timestamp 3; if the stream uses 1/10240, it becomes 3072.
            // The duration is scaled too, so it must be set before this.
            av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            // After a failed write the loop still empties the encoder, but ok stays false.
            ok = ok && av_interleaved_write_frame(out_, pkt) >= 0;
        }
        av_packet_free(&pkt);
        return ok;
    }
    bool WriteVideo() {
        const int w = clip_.width, h = clip_.height;
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        bool ok = av_frame_get_buffer(frame, 0) >= 0;
        SwsContext* sws =
            sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        for (int i = 0; ok && i < clip_.frames; ++i) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    ClipRgb c = clip_.pixel ? clip_.pixel(i, x, y) : ClipRgb{128, 128, 128};
                    // Rows are packed without padding: at width 160, pixel (2, 1) starts at byte
                    // (160 + 2) * 3 = 486.
                    std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
                    p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b);
                }
            const std::uint8_t* src[1] = {rgb.data()};
            int srcStride[1] = {w * 3};
            // The encoder may still hold a reference to the previous picture's buffer; this gives
            // the frame its own copy before it is overwritten.
            ok = av_frame_make_writable(frame) >= 0;
            sws_scale(sws, src, srcStride, 0, h, frame->data, frame->linesize);
            frame->pts = i;
            ok = ok && Send(video_, videoStream_, frame);
        }
        ok = ok && Send(video_, videoStream_, nullptr);
        sws_freeContext(sws);
        av_frame_free(&frame);
        return ok;
    }
    bool WriteAudio() {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = 44100;
        // The frame size is known only once the encoder is open, so AddAudio has to come first.
        frame->nb_samples = audio_->frame_size;
        av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout);
        bool ok = av_frame_get_buffer(frame, 0) >= 0;
        // Samples per channel: 44100 * 20 / 10 = 88200 by default. The loop sends whole frames, so
        // with 1024 samples each it sends 87, or 89088 samples, slightly more than the pictures
        // last.
        const int total = 44100 * clip_.frames / clip_.fps;
        for (int done = 0; ok && done < total; done += frame->nb_samples) {
            ok = av_frame_make_writable(frame) >= 0;
            for (int c = 0; c < 2; ++c) {
                auto* samples = reinterpret_cast<float*>(frame->data[c]);
                // 0.0627 radians per sample at 44100 Hz is a tone of about 440 Hz. Counting from
                // done keeps the wave unbroken across frames.
                for (int i = 0; i < frame->nb_samples; ++i) samples[i] = 0.3f * std::sin(float(done + i) * 0.0627f);
            }
            frame->pts = done;
            ok = ok && Send(audio_, audioStream_, frame);
        }
        ok = ok && Send(audio_, audioStream_, nullptr);
        av_frame_free(&frame);
        return ok;
    }

    VideoClip clip_;
    // Owns the two streams below, which are freed with it; the encoder contexts are freed
    // separately.
    AVFormatContext* out_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
};

// The temporary muxer is destroyed before the call returns, so the file is closed by the time a
// test opens it.
inline bool WriteVideoClip(const std::filesystem::path& path, const VideoClip& clip) { return ClipMuxer(clip).Write(path); }

} // namespace qgtest
