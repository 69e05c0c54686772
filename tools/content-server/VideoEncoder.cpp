/*
 * Feeds planar YUV frames through an FFmpeg encoder into an MP4 muxer. Open sets up both and
 * writes the file header, Add copies one canvas into a reused frame, and Send moves the resulting
 * packets into the file. Finish drains what the encoder still holds and writes the trailer,
 * without which players cannot read the file. The FFmpeg objects live in State, whose destructor
 * releases them whichever step failed.
 */
#include "content-server/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace qg {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

struct VideoEncoder::State {
    AVFormatContext* out = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counts frames, in units of the codec's time base of 1/fps seconds: at 24 fps, frame 36 is
    // shown at 1.5 s.
    std::int64_t nextPts = 0;
    bool headerWritten = false;

    // Also runs after an Open that stopped halfway; the FFmpeg free functions accept the pointers
    // that are still null. The file has to be closed before its format context is freed, as the
    // context holds the pb handle.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (out && out->pb) avio_closep(&out->pb);
        avformat_free_context(out);
    }
};

VideoEncoder::VideoEncoder() = default;
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
VideoEncoder::~VideoEncoder() = default;

std::string VideoEncoder::CodecName() const {
    return state_ && state_->codec && state_->codec->codec ? state_->codec->codec->name : "";
}

bool VideoEncoder::Open(const std::filesystem::path& path, int width, int height, int fps, std::string& error) {
    // Replaces any earlier state, which closes a file still open from a previous Open without a
    // trailer.
    state_ = std::make_unique<State>();
    State& s = *state_;
    // The format is named outright, so the path may have a temporary name that does not end in
    // .mp4.
    int rc = avformat_alloc_output_context2(&s.out, nullptr, "mp4", path.c_str());
    if (rc < 0 || s.out == nullptr) {
        error = "no MP4 muxer: " + AvError(rc);
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) {
        error = "no H.264 or MPEG-4 encoder in this libavcodec";
        return false;
    }
    s.codec = avcodec_alloc_context3(codec);
    s.codec->width = width;
    s.codec->height = height;
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s.codec->time_base = {1, fps};
    s.codec->framerate = {fps, 1};
    s.codec->gop_size = fps;
    s.codec->max_b_frames = 0;
    s.codec->thread_count = 2;
    // These fields only label the stream, nothing here converts colours. They have to agree with
    // the limited-range samples that Add copies.
    s.codec->color_range = AVCOL_RANGE_MPEG;
    s.codec->colorspace = AVCOL_SPC_SMPTE170M;
    s.codec->color_primaries = AVCOL_PRI_SMPTE170M;
    s.codec->color_trc = AVCOL_TRC_SMPTE170M;
    // MP4 keeps the codec setup once in the file header instead of in the key frames. The flag
    // only works if it is set before avcodec_open2.
    if (s.out->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "24", 0);
        av_dict_set(&options, "profile", "main", 0);
    } else {
        s.codec->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality is given in lambda units: a constant quantiser of 4 becomes 118 * 4 = 472.
        s.codec->global_quality = FF_QP2LAMBDA * 4;
    }
    rc = avcodec_open2(s.codec, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it needs freeing
    // on success as well.
    av_dict_free(&options);
    if (rc < 0) {
        error = std::string("cannot open encoder ") + codec->name + ": " + AvError(rc);
        return false;
    }
    s.stream = avformat_new_stream(s.out, nullptr);
    if (s.stream == nullptr) {
        error = "cannot add a video stream";
        return false;
    }
    // Has to follow avcodec_open2, which fills in the codec setup data that is copied here for the
    // file header.
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    s.stream->time_base = s.codec->time_base;
    s.stream->avg_frame_rate = s.codec->framerate;
    rc = avio_open(&s.out->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        error = "cannot write " + path.string() + ": " + AvError(rc);
        return false;
    }
    rc = avformat_write_header(s.out, nullptr);
    if (rc < 0) {
        error = "cannot write the MP4 header: " + AvError(rc);
        return false;
    }
    s.headerWritten = true;
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = width;
    s.frame->height = height;
    s.frame->color_range = AVCOL_RANGE_MPEG;
    rc = av_frame_get_buffer(s.frame, 0);
    if (rc < 0) {
        error = "cannot allocate a frame: " + AvError(rc);
        return false;
    }
    return true;
}

bool VideoEncoder::Add(const ArtCanvas& canvas, std::string& error) {
    if (!state_ || !state_->headerWritten) {
        error = "encoder not open";
        return false;
    }
    State& s = *state_;
    if (canvas.Width() != s.codec->width || canvas.Height() != s.codec->height) {
        error = "frame of the wrong size";
        return false;
    }
    // The encoder may still hold a reference to the previous picture's buffer; in that case the
    // frame gets a new one, so the copy below does not alter a picture waiting to be encoded.
    int rc = av_frame_make_writable(s.frame);
    if (rc < 0) {
        error = "frame not writable: " + AvError(rc);
        return false;
    }
    for (int plane = 0; plane < 3; ++plane) {
        // In 4:2:0 the two chroma planes have half the rows. Rows are copied singly because FFmpeg
        // may pad its lines, making linesize larger than the canvas's stride.
        const int rows = plane == 0 ? canvas.Height() : canvas.Height() / 2;
        const int bytes = canvas.Stride(plane);
        for (int row = 0; row < rows; ++row) {
            std::memcpy(s.frame->data[plane] + static_cast<std::ptrdiff_t>(row) * s.frame->linesize[plane],
                        canvas.Plane(plane) + static_cast<std::ptrdiff_t>(row) * bytes, static_cast<std::size_t>(bytes));
        }
    }
    s.frame->pts = s.nextPts++;
    return Send(false, error);
}

// Submits the current frame, or with flush a null frame that starts draining, after which the
// encoder takes no more frames. One call may yield no packet or several, so the loop reads until
// the encoder wants input (EAGAIN) or is empty (EOF).
bool VideoEncoder::Send(bool flush, std::string& error) {
    State& s = *state_;
    int rc = avcodec_send_frame(s.codec, flush ? nullptr : s.frame);
    if (rc < 0) {
        error = "encoding failed: " + AvError(rc);
        return false;
    }
    while ((rc = avcodec_receive_packet(s.codec, s.packet)) == 0) {
        // Without a duration the muxer's edit list would cut the last picture short.
        if (s.packet->duration == 0) s.packet->duration = 1;
        // The muxer may replace the suggested time base when it writes the header. If it picks
        // 1/12288 s, pts 36 at 24 fps becomes 18432.
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        // Takes over the packet's data and leaves the packet blank, so it can be reused without an
        // unref.
        rc = av_interleaved_write_frame(s.out, s.packet);
        if (rc < 0) {
            error = "cannot write a packet: " + AvError(rc);
            return false;
        }
    }
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
        error = "encoding failed: " + AvError(rc);
        return false;
    }
    return true;
}

bool VideoEncoder::Finish(std::string& error) {
    if (!state_ || !state_->headerWritten) {
        error = "encoder not open";
        state_.reset();
        return false;
    }
    // Delayed packets have to be in the file before the trailer is written, since the trailer's
    // index covers them.
    bool ok = Send(true, error);
    if (ok) {
        int rc = av_write_trailer(state_->out);
        if (rc < 0) {
            error = "cannot finish the MP4 file: " + AvError(rc);
            ok = false;
        }
    }
    // Closes the file, so the caller can rename it once this returns.
    state_.reset();
    return ok;
}

} // namespace qg
