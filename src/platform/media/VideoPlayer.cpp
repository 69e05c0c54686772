/*
 * Plays a local video into a texture and its sound through the mixer. Prepare starts a decoder
 * thread that keeps a short queue of pictures filled, and Update moves a clock forward and shows
 * the picture due on it. Both sides meet in a Session: its mutex guards the queue, the jump
 * request and the output settings, while results for the player are posted to the main loop and
 * reach it through the session's owner. A jump raises a generation number, by which the thread
 * drops a picture it was decoding for the old position. Sound is decoded whole in a worker job and
 * started at the clock's position. TearDown ends a session and returns the player to its
 * unprepared state.
 */
#include "platform/media/VideoPlayer.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/media/Audio.h"
#include "platform/media/MixerLibrary.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoDecoder.h"
#include "platform/render/Renderer.h"
#include "platform/scene/FieldVisitor.h"

#include <SDL_pixels.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace qg {
namespace {

// Times closer than this count as equal (the clock sums float frame times).
constexpr double kEpsilon = 1e-4;
// Room for a full queue plus one buffer being decoded into and one being uploaded.
constexpr std::size_t kMaxSpareBuffers = VideoPlayer::kReadyFrames + 2;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local file an url names: a plain path as it is, a "file://" URL decoded. Anything else
// (another scheme, a remote host, bad escapes) is refused with `error`.
std::optional<std::string> LocalPath(const std::string& url, std::string& error) {
    if (url.empty()) {
        error = "no url to play";
        return std::nullopt;
    }
    std::size_t sep = url.find("://");
    bool hasScheme = sep != std::string::npos && sep > 0 &&
                     std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(sep), [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                     });
    // Not decoded: a "%20" in a plain path is part of the file name.
    if (!hasScheme) return url;
    std::string scheme = url.substr(0, sep);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "file") {
        error = "only local files play, not '" + url + "'";
        return std::nullopt;
    }
    std::string rest = url.substr(sep + 3);
    std::size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    if (slash == std::string::npos || (!host.empty() && host != "localhost")) {
        error = "not a local file: '" + url + "'";
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        char c = rest[i];
        if (c != '%') {
            path += c;
            continue;
        }
        // A failed first digit makes the second -1 too, so testing lo covers both. "%20" gives 2 *
        // 16 + 0 = 32, a space. "%00" is refused because the path is later passed as a C string,
        // which would end there.
        int hi = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        int lo = hi >= 0 ? HexDigit(rest[i + 2]) : -1;
        if (lo < 0 || (hi == 0 && lo == 0)) {
            error = "bad escape in '" + url + "'";
            return std::nullopt;
        }
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

VideoDecoder::Fit ToFit(VideoAspectRatio ratio) {
    switch (ratio) {
    case VideoAspectRatio::FitOutside: return VideoDecoder::Fit::Outside;
    case VideoAspectRatio::Stretch: return VideoDecoder::Fit::Stretch;
    // Leaves the switch for the shared return, which also serves a value outside the enum.
    case VideoAspectRatio::FitInside: break;
    }
    return VideoDecoder::Fit::Inside;
}

// The mixer library, once a mixer runs (not while the device is being opened on its thread).
const MixerLibrary* Mixer() { return Audio::IsOpening() ? nullptr : MixerLibrary::Get(); }

// The open mixer's format; false when no mixer runs.
bool QuerySpec(int* rate, Uint16* format, int* channels) {
    const MixerLibrary* mix = Mixer();
    return mix && mix->QuerySpec(rate, format, channels) != 0;
}

bool MixerOpen() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    return QuerySpec(&rate, &format, &channels);
}

} // namespace

// The decoder thread's copy of the video's facts, passed by value to OnPrepared so that the main
// loop never touches the decoder.
struct VideoPlayer::Info {
    int width = 0;
    int height = 0;
    double frameRate = 0;
    std::int64_t frameCount = 0;
    double length = 0;
    bool hasAudio = false;
    std::string path;
};

// What the player and its decoder thread share. The thread holds it for as long as it runs,
// so it outlives the player when it must; `owner` (touched on the main loop only) is how a
// posted result finds the player, and is cleared when the player lets go.
struct VideoPlayer::Session {
    VideoPlayer* owner = nullptr;
    // Atomic because the decoder polls it as its cancel flag without holding the mutex.
    std::atomic<bool> stop{false};

    // Guards the fields from ready to pixels. pixelFormat needs no lock: it is written before the
    // thread starts and only read afterwards.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<DecodedFrame> ready;                 // decoded ahead, oldest first
    std::vector<std::vector<std::uint8_t>> spare;   // pixel buffers to reuse
    std::uint64_t generation = 0;                   // bumped by every jump
    // Frame to jump to. A newer jump overwrites one the thread has not taken yet.
    std::optional<std::int64_t> seek;
    // Set on the stream's end or an error; the thread then sleeps until a jump clears it.
    bool ended = false;
    int outWidth = 0;
    int outHeight = 0;
    VideoDecoder::Fit fit = VideoDecoder::Fit::Inside;
    bool pixels = false;
    // The SDL pixel format pictures are converted to on the decoder thread: the renderer's
    // texture format, so that they are uploaded as they are (0: RGBA bytes).
    std::uint32_t pixelFormat = 0;

    // Buffers without storage, as from frames decoded without pixels, are not kept. A buffer that
    // is refused stays with the caller and is freed there.
    void Recycle(std::vector<std::uint8_t>&& buffer) {  // under `mutex`
        if (spare.size() < kMaxSpareBuffers && buffer.capacity() > 0) spare.push_back(std::move(buffer));
    }
};

void VideoPlayer::FreeChunk::operator()(Mix_Chunk* chunk) const { MixerLibrary::FreeChunk(chunk); }

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() { TearDown(); }

void VideoPlayer::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("url", url);
    v.Field("isLooping", isLooping);
    v.Field("playOnAwake", playOnAwake);
    v.Enum("audioOutputMode", audioOutputMode, {{"None", 0}, {"Direct", 1}});
    v.Enum("renderMode", renderMode, {{"RenderTexture", 0}});
    v.Enum("aspectRatio", aspectRatio, {{"FitInside", 0}, {"FitOutside", 1}, {"Stretch", 2}});
}

// --- the decoder thread

void VideoPlayer::DecodeLoop(std::shared_ptr<Session> s, std::string path) {
    // The posted call holds the session, not the player, and looks at owner only when it runs,
    // since the player may have let go by then. Once stop is set, the error is just the cancelled
    // read and is not reported.
    auto fail = [&s](const std::string& message) {
        if (s->stop) return;
        Loop::Post([s, message] {
            if (s->owner) s->owner->OnError(message);
        });
    };
    VideoDecoder decoder;
    VideoDecoder::Options options;
    options.cancel = &s->stop;
    options.pixelFormat = s->pixelFormat;
    std::string error;
    if (!decoder.Open(path, options, error)) return fail(error);

    DecodedFrame frame;
    std::uint64_t generation = 0;
    // Settings are read anew for each picture, so a changed texture size takes effect from the
    // next decode. The generation noted here is compared once the picture is done.
    auto takeWork = [&] {  // under the lock: the output wanted now and a buffer to fill
        decoder.SetOutput(s->outWidth, s->outHeight, s->fit, s->pixels);
        frame = {};
        if (!s->spare.empty()) {
            frame.rgba = std::move(s->spare.back());
            s->spare.pop_back();
        }
        generation = s->generation;
    };
    {
        std::lock_guard lock(s->mutex);
        takeWork();
    }
    // The first picture is decoded before the video is reported as prepared, so OnPrepared has
    // something to show. A stream that ends without a picture fails here as well.
    VideoDecoder::Result result = decoder.Next(frame, error);
    if (result != VideoDecoder::Result::Frame) return fail(error);
    Info info;
    info.width = decoder.info().width;
    info.height = decoder.info().height;
    info.frameRate = decoder.info().frameRate;
    info.frameCount = decoder.info().frameCount;
    info.length = decoder.info().length;
    info.hasAudio = decoder.info().hasAudio;
    info.path = path;
    {
        std::lock_guard lock(s->mutex);
        // No generation check is needed: jumps require prepared_, which is set only by the call
        // posted below.
        s->ready.push_back(std::move(frame));
    }
    Loop::Post([s, info] {
        if (s->owner) s->owner->OnPrepared(info);
    });

    for (;;) {
        std::optional<std::int64_t> seek;
        {
            std::unique_lock lock(s->mutex);
            // After the end the thread waits here instead of returning, so that looping or
            // replaying can jump back without opening the file again.
            s->wake.wait(lock, [&] {
                return s->stop || s->seek || (!s->ended && s->ready.size() < static_cast<std::size_t>(kReadyFrames));
            });
            if (s->stop) return;
            seek = std::exchange(s->seek, std::nullopt);
            takeWork();
        }
        // Decoding runs without the lock, so the main loop can go on taking pictures meanwhile.
        result = seek ? decoder.SeekTo(*seek, frame, error) : decoder.Next(frame, error);
        bool failed = false;
        {
            std::lock_guard lock(s->mutex);
            if (s->stop) return;
            if (generation != s->generation) {
                s->Recycle(std::move(frame.rgba));  // a newer jump waits; this picture is stale
                continue;
            }
            if (result == VideoDecoder::Result::Frame) {
                s->ready.push_back(std::move(frame));
            } else {
                s->ended = true;
                failed = result == VideoDecoder::Result::Error;
            }
        }
        // The thread does not return here; it goes back to waiting until OnError, through
        // TearDown, sets stop and joins it.
        if (failed) fail(error);
    }
}

void VideoPlayer::DecodeAudioJob(std::shared_ptr<Session> s, std::string path, int rate, int channels, int type) {
    VideoDecoder::AudioFormat format;
    format.rate = rate;
    format.channels = channels;
    format.type = static_cast<VideoDecoder::SampleType>(type);
    auto pcm = std::make_shared<std::vector<std::uint8_t>>();
    std::string error;
    if (!VideoDecoder::DecodeAudio(path, format, kMaxAudioSeconds, &s->stop, *pcm, error)) {
        // An empty error means that the file has no audio track.
        if (!error.empty() && !s->stop) Log::Warn("video: no sound: " + error);
        return;
    }
    int frameBytes = format.BytesPerFrame();
    Loop::Post([s, pcm, frameBytes, rate] {
        if (s->owner) s->owner->OnAudioDecoded(pcm, frameBytes, rate);
    });
}

// --- main loop

void VideoPlayer::Prepare() {
    if (session_ && preparedUrl_ != url) TearDown();
    if (session_) {
        if (prepared_) {
            // Posted, so that the event comes after Prepare returns, as on a first preparation.
            // The state is checked again because the player may be stopped in between.
            Loop::Post([s = session_] {
                if (s->owner && s->owner->prepared_) s->owner->prepareCompleted.Invoke(s->owner);
            });
        }
        return;  // prepared, or on its way
    }
    // Created before the url is checked, because the error below also travels through it.
    session_ = std::make_shared<Session>();
    session_->owner = this;
    preparedUrl_ = url;
    std::string error;
    std::optional<std::string> path = LocalPath(url, error);
    if (!path) {
        Loop::Post([s = session_, error] {
            if (s->owner) s->owner->OnError(error);
        });
        return;
    }
    if (Renderer* renderer = Renderer::Current()) session_->pixelFormat = renderer->TextureFormat();
    {
        std::lock_guard lock(session_->mutex);
        // Must come before the thread starts, since its first picture is converted to these
        // settings.
        PushOutputSettings();
    }
    decoder_ = std::thread(DecodeLoop, session_, *path);
}

void VideoPlayer::Play() {
    if (!prepared_) {
        Prepare();
        // Set after Prepare, whose TearDown for a changed url would clear it.
        playAfterPrepare_ = true;
        return;
    }
    if (playing_) return;
    if (atEnd_) {
        atEnd_ = false;
        RequestSeek(0);
    }
    playing_ = true;
    playStartedFrame_ = Time::frameCount;  // this frame's time passed before the start
    if (isActiveAndEnabled()) ResumeAudio();
}

void VideoPlayer::Pause() {
    playAfterPrepare_ = false;
    if (!playing_) return;
    playing_ = false;
    PauseAudio();
}

void VideoPlayer::Stop() { TearDown(); }

// Also runs with no session or thread, when it just resets the fields. Sound goes first, because
// the mixer's chunk points into audioPcm_. The join waits for the decoder, whose file reads end
// once stop is set.
void VideoPlayer::TearDown() {
    StopAudio();
    audioPcm_.reset();
    if (session_) {
        session_->owner = nullptr;
        {
            // Setting stop under the mutex keeps it from falling between the thread's test and its
            // sleep, where the notify would be lost and the join would hang.
            std::lock_guard lock(session_->mutex);
            session_->stop = true;
        }
        session_->wake.notify_all();
    }
    if (decoder_.joinable()) decoder_.join();
    session_.reset();
    preparedUrl_.clear();
    prepared_ = playing_ = playAfterPrepare_ = awaitingSeek_ = atEnd_ = false;
    frame_ = -1;
    frameTime_ = 0;
    clock_ = 0;
}

void VideoPlayer::OnPrepared(const Info& info) {
    prepared_ = true;
    width_ = info.width;
    height_ = info.height;
    frameRate_ = info.frameRate;
    // 0 stands for an unknown count: SetFrame then has no upper limit and ReachEnd does not warn.
    frameCount_ = static_cast<std::uint64_t>(std::max<std::int64_t>(info.frameCount, 0));
    length_ = info.length;
    clock_ = 0;
    awaitingSeek_ = true;  // the first picture is waiting: show it now
    PresentDue();

    if (info.hasAudio && audioOutputMode == VideoAudioOutputMode::Direct) {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        if (QuerySpec(&rate, &format, &channels) && Loop::Current()) {
            int type = format == AUDIO_U8       ? static_cast<int>(VideoDecoder::SampleType::U8)
                       : format == AUDIO_S16SYS ? static_cast<int>(VideoDecoder::SampleType::S16)
                       : format == AUDIO_S32SYS ? static_cast<int>(VideoDecoder::SampleType::S32)
                       : format == AUDIO_F32SYS ? static_cast<int>(VideoDecoder::SampleType::F32)
                                                : -1;
            if (type >= 0) {
                Loop::Current()->Workers().Push(
                    [s = session_, path = info.path, rate, channels, type] { DecodeAudioJob(s, path, rate, channels, type); });
            } else {
                Log::Warn("video: the mixer's sample format is not supported; playing without sound");
            }
        }
    }

    // A handler may stop the player or prepare another url. Holding the old session keeps its
    // address from being reused, so the comparison below tells a new session from this one.
    auto session = session_;
    prepareCompleted.Invoke(this);
    if (session_ == session && prepared_ && playAfterPrepare_) {
        playAfterPrepare_ = false;
        Play();
    }
}

void VideoPlayer::OnError(const std::string& message) {
    Log::Warn("video: " + message);
    // Before the event, so that a handler can start another video without having it torn down
    // here.
    TearDown();
    errorReceived.Invoke(this, message);
}

void VideoPlayer::Start() {
    if (playOnAwake) Play();
}

void VideoPlayer::Update() {
    if (!prepared_) return;
    // Unscaled time keeps the video at its own speed whatever the game's time scale. The clock
    // stands still until the picture of a jump arrives.
    if (playing_ && !awaitingSeek_ && playStartedFrame_ != Time::frameCount) clock_ += Time::unscaledDeltaTime;
    PresentDue();
}

void VideoPlayer::OnEnable() {
    if (playing_) ResumeAudio();
}

void VideoPlayer::OnDisable() { PauseAudio(); }

void VideoPlayer::OnDestroy() { TearDown(); }

// Call with the session's mutex held.
void VideoPlayer::PushOutputSettings() {
    Session& s = *session_;
    if (targetTexture && targetTexture->width() > 0 && targetTexture->height() > 0) {
        s.outWidth = targetTexture->width();
        s.outHeight = targetTexture->height();
        s.pixels = true;
    } else {
        s.outWidth = s.outHeight = 0;
        s.pixels = false;
    }
    s.fit = ToFit(aspectRatio);
}

// Needs a session. Request, generation and emptied queue change under one lock, so no picture from
// before the jump can enter the queue after it. Frame 75 at 25 frames per second puts the clock at
// 3 s.
void VideoPlayer::RequestSeek(std::int64_t index) {
    {
        std::lock_guard lock(session_->mutex);
        ++session_->generation;
        session_->seek = index;
        session_->ended = false;
        for (auto& f : session_->ready) session_->Recycle(std::move(f.rgba));
        session_->ready.clear();
    }
    session_->wake.notify_one();
    awaitingSeek_ = true;
    atEnd_ = false;
    clock_ = frameRate_ > 0 ? double(index) / frameRate_ : 0;
}

void VideoPlayer::SetFrame(std::int64_t index) {
    if (!prepared_) {
        Log::Warn("video: SetFrame before the video is prepared is ignored");
        return;
    }
    index = std::max<std::int64_t>(index, 0);
    // With 100 frames, index 250 becomes 99.
    if (frameCount_ > 0) index = std::min<std::int64_t>(index, static_cast<std::int64_t>(frameCount_) - 1);
    RequestSeek(index);
    // After RequestSeek, because StartAudio takes its position from the clock that it set.
    StopAudio();
    if (playing_ && isActiveAndEnabled()) StartAudio();
}

// Rounds to the nearest frame: 1.5 s at 25 frames per second is 37.5, so frame 38.
void VideoPlayer::SetTime(double seconds) { SetFrame(std::llround(std::max(seconds, 0.0) * frameRate_)); }

int VideoPlayer::readyFrames() const {
    if (!session_) return 0;
    std::lock_guard lock(session_->mutex);
    return static_cast<int>(session_->ready.size());
}

// Chooses the picture under the lock, uploads it outside so that the decoder thread is not held
// up, and handles the end last.
void VideoPlayer::PresentDue() {
    if (!session_ || !prepared_) return;
    std::optional<DecodedFrame> show;
    bool ended = false;
    bool jumped = false;
    {
        std::lock_guard lock(session_->mutex);
        PushOutputSettings();
        auto& ready = session_->ready;
        // The first picture after a jump is shown whatever its time, also while paused.
        if (awaitingSeek_) {
            if (!ready.empty()) {
                show = std::move(ready.front());
                ready.pop_front();
                awaitingSeek_ = false;
                jumped = true;
            } else if (session_->ended) {
                awaitingSeek_ = false;  // nothing decodable from there on
                ended = playing_;
            }
        } else if (playing_) {
            // With the clock at 0.10 and pictures at 0.04, 0.08 and 0.12 queued, 0.04 is recycled,
            // 0.08 is shown and 0.12 stays.
            while (!ready.empty() && ready.front().time <= clock_ + kEpsilon) {
                if (show) session_->Recycle(std::move(show->rgba));  // overtaken by the clock
                show = std::move(ready.front());
                ready.pop_front();
            }
            // When the picture after the newest one is due. frameTime_ is updated only further
            // down, so a picture just taken counts first.
            double next = (show ? show->time : frameTime_) + 1.0 / frameRate_;
            if (ready.empty()) {
                if (session_->ended) ended = clock_ + kEpsilon >= next;  // the last picture has had its time
                else clock_ = std::min(clock_, next);                   // the next one is late: wait for it
            }
        }
    }
    if (show) {
        session_->wake.notify_one();
        frame_ = show->index;
        frameTime_ = show->time;
        // SeekTo may give an earlier picture than asked for when the stream ends first, so the
        // clock follows the picture.
        if (jumped) clock_ = show->time;
        // A picture queued before the texture was resized has the old size and is not uploaded.
        if (targetTexture && !show->rgba.empty() && show->width == targetTexture->width() &&
            show->height == targetTexture->height()) {
            // In the texture's own format already (converted on the decoder thread): copied as it is.
            targetTexture->UpdatePixels(show->rgba, session_->pixelFormat ? session_->pixelFormat : static_cast<std::uint32_t>(SDL_PIXELFORMAT_RGBA32));
        }
        std::lock_guard lock(session_->mutex);
        session_->Recycle(std::move(show->rgba));
    }
    // Outside the lock: ReachEnd can call RequestSeek, which takes the same mutex.
    if (ended) ReachEnd();
}

void VideoPlayer::ReachEnd() {
    // Frames count from 0: after frame 99 of 100 nothing is logged, after frame 57 it is.
    if (frame_ >= 0 && static_cast<std::uint64_t>(frame_) + 1 < frameCount_)
        Log::Warn("video: '" + preparedUrl_ + "' ended after frame " + std::to_string(frame_) + " of " +
                  std::to_string(frameCount_) + " (cut short?)");
    clock_ = std::max(clock_, frameTime_);
    if (isLooping) {
        // Sets the clock to 0, so the sound restarted below begins at the start too.
        RequestSeek(0);
        if (playing_) {
            StopAudio();
            StartAudio();
        }
    } else {
        playing_ = false;
        atEnd_ = true;
        clock_ = frameTime_ + 1.0 / frameRate_;
        StopAudio();
    }
    // Comes last, so a handler sees the settled state and may call Play or Stop.
    loopPointReached.Invoke(this);
}

// --- sound

void VideoPlayer::OnAudioDecoded(std::shared_ptr<std::vector<std::uint8_t>> pcm, int frameBytes, int rate) {
    // The old chunk points into the samples replaced on the next line, so it must go first.
    StopAudio();
    audioPcm_ = std::move(pcm);
    audioFrameBytes_ = frameBytes;
    audioRate_ = rate;
    // Playback may have begun while the sound was still being decoded; it joins in at the clock's
    // position.
    if (playing_ && isActiveAndEnabled()) StartAudio();
}

// The mixer gives a finished channel to other sounds, so the number alone proves nothing; the
// channel must still hold this player's chunk.
bool VideoPlayer::AudioOnChannel() const {
    return audioChunk_ && audioChannel_ >= 0 && MixerOpen() && Mixer()->GetChunk(audioChannel_) == audioChunk_.get();
}

void VideoPlayer::StartAudio() {
    StopAudio();
    if (!audioPcm_ || audioFrameBytes_ <= 0 || !MixerOpen()) return;
    // Cut to whole sample frames before the multiplication, so the channels stay in order. At 1.5
    // s, 44100 Hz and 4 bytes a frame this is 66150 * 4 = 264600.
    std::size_t offset = static_cast<std::size_t>(std::max(clock_, 0.0) * audioRate_) * static_cast<std::size_t>(audioFrameBytes_);
    // The sound is shorter than the video and already over at this point.
    if (offset >= audioPcm_->size()) return;
    const MixerLibrary& mix = *Mixer();
    // The chunk refers to these samples without copying them, so audioPcm_ must stay unchanged
    // until the chunk is freed.
    Mix_Chunk* chunk = mix.QuickLoad_RAW(audioPcm_->data() + offset, static_cast<Uint32>(audioPcm_->size() - offset));
    if (!chunk) {
        Log::Warn(std::string("video: sound not played: ") + SDL_GetError());
        return;
    }
    audioChunk_.reset(chunk);
    // -1 takes the first free channel, and 0 means no repeats; looping is done by ReachEnd.
    audioChannel_ = mix.PlayChannel(-1, chunk, 0);
    if (audioChannel_ < 0) {
        Log::Warn("video: sound not played: no free mixer channel");
        audioChunk_.reset();
    }
}

void VideoPlayer::PauseAudio() {
    if (AudioOnChannel()) Mixer()->Pause(audioChannel_);
}

// Continues a paused channel where it stopped; if the channel was lost or is not paused, the sound
// starts anew at the clock's position.
void VideoPlayer::ResumeAudio() {
    if (AudioOnChannel() && Mixer()->Paused(audioChannel_)) Mixer()->Resume(audioChannel_);
    else StartAudio();
}

void VideoPlayer::StopAudio() {
    if (AudioOnChannel()) Mixer()->HaltChannel(audioChannel_);
    // Freeing the chunk also keeps the mixer off its samples before they go.
    audioChunk_.reset();
    audioChannel_ = -1;
}

} // namespace qg
