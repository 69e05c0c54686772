/*
 * Decodes the best audio stream of one file and writes it to another as MP3. Samples travel from
 * the decoder through the resampler into a queue, and from there in frames of fixed size through
 * the encoder to the muxer; the queue is needed because decoded frames may have a different
 * length. The three stages of Transcode must run in order, input, output, then the conversion,
 * since the output is set up from the opened decoder. All stages share the members of that struct,
 * and its destructor releases them on success and on failure.
 */
#include "content-server/AudioTranscoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace qg {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Everything one conversion holds, released whichever way it ends.
struct Transcode {
    AVFormatContext* in = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFormatContext* out = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* outStream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* frame = nullptr;
    // Counted in samples, as the encoder's time base is one over the sample rate: frames of 1152
    // samples get 0, 1152, 2304.
    std::int64_t nextPts = 0;
    int inStream = -1;

    // Can run after a failure at any step, so members may still be null here. The output file is
    // closed before its context is freed, because avformat_free_context does not close it.
    ~Transcode() {
        av_frame_free(&frame);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&encoder);
        if (out && out->pb) avio_closep(&out->pb);
        avformat_free_context(out);
        avcodec_free_context(&decoder);
        avformat_close_input(&in);
    }

    // Returns false so that a caller can report and leave in a single return statement.
    bool Fail(std::string& error, const std::string& what, int code) {
        error = what + ": " + AvError(code);
        return false;
    }

    bool OpenInput(const std::filesystem::path& from, std::string& error) {
        int rc = avformat_open_input(&in, from.c_str(), nullptr, nullptr);
        if (rc < 0) return Fail(error, "cannot open " + from.string(), rc);
        if ((rc = avformat_find_stream_info(in, nullptr)) < 0) return Fail(error, "cannot read " + from.string(), rc);
        const AVCodec* codec = nullptr;
        // Also looks up a decoder for the stream it picks; the two -1 mean no wish for a certain
        // stream or a related one.
        inStream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (inStream < 0 || codec == nullptr) return Fail(error, "no audio in " + from.string(), inStream);
        decoder = avcodec_alloc_context3(codec);
        // The decoder needs the stream's rate, format and channels before avcodec_open2.
        avcodec_parameters_to_context(decoder, in->streams[inStream]->codecpar);
        if ((rc = avcodec_open2(decoder, codec, nullptr)) < 0) return Fail(error, "cannot decode " + from.string(), rc);
        return true;
    }

    bool OpenOutput(const std::filesystem::path& to, std::string& error) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
        if (codec == nullptr) {
            error = "no MP3 encoder in this libavcodec";
            return false;
        }
        int rc = avformat_alloc_output_context2(&out, nullptr, "mp3", to.c_str());
        if (rc < 0 || out == nullptr) return Fail(error, "no MP3 muxer", rc);
        // The settings up to avcodec_open2 must be complete before that call, which checks them
        // and fixes frame_size. The stream copies its parameters afterwards so that it sees the
        // final values.
        encoder = avcodec_alloc_context3(codec);
        encoder->sample_rate = decoder->sample_rate > 0 ? decoder->sample_rate : 44100;
        // Mono stays mono, and anything with two or more channels becomes stereo, so a six-channel
        // source is mixed down by the resampler.
        av_channel_layout_default(&encoder->ch_layout, decoder->ch_layout.nb_channels >= 2 ? 2 : 1);
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
        encoder->bit_rate = 128000;
        encoder->time_base = {1, encoder->sample_rate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(encoder, codec, nullptr)) < 0) return Fail(error, "cannot open the MP3 encoder", rc);
        outStream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(outStream->codecpar, encoder);
        outStream->time_base = encoder->time_base;
        if ((rc = avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail(error, "cannot write " + to.string(), rc);
        if ((rc = avformat_write_header(out, nullptr)) < 0) return Fail(error, "cannot write the MP3 header", rc);

        // The rate normally stays the same, so this mostly changes the sample format and the
        // channel layout to what the encoder takes.
        rc = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                 &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        if (rc < 0 || (rc = swr_init(resampler)) < 0) return Fail(error, "cannot convert the samples", rc);
        // 4096 is just the starting size; the queue grows when more is written to it.
        fifo = av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 4096);
        packet = av_packet_alloc();
        decoded = av_frame_alloc();
        frame = av_frame_alloc();
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        // An encoder that reports 0 accepts any length, and 1152 is then used, the length of an
        // MPEG-1 Layer III frame. Format, layout and length must be set before
        // av_frame_get_buffer, which sizes the buffer from them.
        frame->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1152;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if ((rc = av_frame_get_buffer(frame, 0)) < 0) return Fail(error, "cannot allocate a frame", rc);
        return fifo != nullptr;
    }

    // Converts samples (or, with none, what the resampler still holds) into the queue.
    bool Queue(const AVFrame* source, std::string& error) {
        const int inSamples = source ? source->nb_samples : 0;
        // An upper bound that includes samples the resampler has kept back, so the buffer made
        // from it is large enough.
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room <= 0) return true;
        AVFrame* converted = av_frame_alloc();
        converted->format = encoder->sample_fmt;
        converted->sample_rate = encoder->sample_rate;
        converted->nb_samples = room;
        av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
        int rc = av_frame_get_buffer(converted, 0);
        if (rc >= 0) {
            // Null input tells the resampler to hand out what it still holds.
            const auto** samples = source ? const_cast<const std::uint8_t**>(source->extended_data) : nullptr;
            rc = swr_convert(resampler, converted->data, room, samples, inSamples);
        }
        // rc is the number of samples really produced, which may be less than `room`; the rest of
        // the buffer must not be queued.
        if (rc > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted->data), rc);
        av_frame_free(&converted);
        return rc >= 0 || Fail(error, "cannot convert the samples", rc);
    }

    // Takes one frame, or null to flush the encoder at the end. After a null no further frame can
    // be sent.
    bool Encode(const AVFrame* source, std::string& error) {
        int rc = avcodec_send_frame(encoder, source);
        if (rc < 0) return Fail(error, "MP3 encoding failed", rc);
        while ((rc = avcodec_receive_packet(encoder, packet)) == 0) {
            // The muxer may have chosen another time base while writing the header, so timestamps
            // are converted to the stream's own.
            av_packet_rescale_ts(packet, encoder->time_base, outStream->time_base);
            packet->stream_index = outStream->index;
            if ((rc = av_interleaved_write_frame(out, packet)) < 0) return Fail(error, "cannot write MP3 data", rc);
        }
        // The inner loop ends with EAGAIN when the encoder wants more input and with EOF once it
        // is flushed; both count as success.
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || Fail(error, "MP3 encoding failed", rc);
    }

    // Encodes whole frames from the queue; with `last`, the rest too.
    bool Drain(bool last, std::string& error) {
        // With 2500 samples queued and frames of 1152, two frames go out and 196 samples wait.
        // With `last` those make a third frame with 956 samples of silence behind them.
        while (av_audio_fifo_size(fifo) >= frame->nb_samples || (last && av_audio_fifo_size(fifo) > 0)) {
            const int samples = std::min(av_audio_fifo_size(fifo), frame->nb_samples);
            // The encoder may still hold a reference to the buffer of the previous round, which
            // must not be overwritten.
            int rc = av_frame_make_writable(frame);
            if (rc < 0) return Fail(error, "frame not writable", rc);
            // Must come before the read, which fills the front and leaves the silence as padding.
            av_samples_set_silence(frame->data, 0, frame->nb_samples, encoder->ch_layout.nb_channels, encoder->sample_fmt);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples);
            frame->pts = nextPts;
            nextPts += frame->nb_samples;
            if (!Encode(frame, error)) return false;
        }
        return true;
    }

    bool Run(std::string& error) {
        int rc = 0;
        while ((rc = av_read_frame(in, packet)) >= 0) {
            if (packet->stream_index == inStream) {
                if ((rc = avcodec_send_packet(decoder, packet)) < 0) {
                    av_packet_unref(packet);
                    return Fail(error, "cannot decode the sound", rc);
                }
                // A packet can hold several frames or none yet, so all that are ready are taken
                // before the next packet. Encode reuses `packet` for its output, which works
                // because the decoder keeps its own reference to the data; the input packet's
                // fields must not be read after this loop.
                while (avcodec_receive_frame(decoder, decoded) == 0) {
                    if (!Queue(decoded, error) || !Drain(false, error)) {
                        av_packet_unref(packet);
                        return false;
                    }
                }
            }
            av_packet_unref(packet);
        }
        // A null packet makes the decoder give up the frames it has delayed.
        avcodec_send_packet(decoder, nullptr);
        while (avcodec_receive_frame(decoder, decoded) == 0) {
            if (!Queue(decoded, error)) return false;
        }
        // The order follows the data: the resampler's rest goes into the queue, the queue into the
        // encoder, and the encoder is flushed last. Swapping any two would lose the end of the
        // sound.
        if (!Queue(nullptr, error) || !Drain(true, error) || !Encode(nullptr, error)) return false;
        if ((rc = av_write_trailer(out)) < 0) return Fail(error, "cannot finish the MP3 file", rc);
        return true;
    }
};

} // namespace

// The && chain stops at the first stage that fails, with `error` set by it. The output file is
// closed when `t` goes out of scope.
bool AudioTranscoder::ToMp3(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    Transcode t;
    return t.OpenInput(from, error) && t.OpenOutput(to, error) && t.Run(error);
}

} // namespace qg
