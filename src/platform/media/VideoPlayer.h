#pragma once
#include "platform/core/Event.h"
#include "platform/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct Mix_Chunk;

namespace qg {

class FieldVisitor;
class RenderTexture;

// Where a video's sound goes: straight to the mixer, or nowhere.
enum class VideoAudioOutputMode { None, Direct };
// Where a video's pictures go: into targetTexture.
enum class VideoRenderMode { RenderTexture };
// How a picture of another shape fills targetTexture.
enum class VideoAspectRatio {
    FitInside,   // whole picture, proportions kept, black bars where it does not reach
    FitOutside,  // covers the target, proportions kept, the overflow cropped (centred)
    Stretch,     // fills the target, proportions ignored
};

// Plays a local video file into a RenderTexture, with its sound.
//
// Prepare opens the file and decodes the first picture on a decoder thread of its own; then
// prepareCompleted fires, the first picture is in targetTexture, and width, height,
// frameCount, length are known. Play advances on the main loop's unscaled clock (the manual
// clock in tests): each frame the picture that is due goes into the target, and once the
// last picture has had its time loopPointReached fires (then it starts over when isLooping,
// else it stops). The decoder keeps a few pictures ready (kReadyFrames); when the due one is
// not decoded yet, the last one stays up and the video's clock waits for it, so a slow decode
// slows the video down instead of skipping it. Pictures are converted to the renderer's texture
// format (Renderer::TextureFormat) at the target's size on the decoder thread and wait in a
// small queue shared with the main loop, which takes the due one in Update and uploads it as
// it is; results (prepared, error, sound) reach the player through Loop::Post.
// Rotation metadata and non-square pixels are not applied.
//
// Errors never throw and never hang: an URL that is not a local file, a missing, unreadable
// or undecodable file, a file that is not an MP4, a file without video, and a file cut short
// before its first picture (or before its index, which an MP4 keeps at its end unless
// written for streaming) give errorReceived instead of prepareCompleted. A file cut short
// after some pictures plays those and then ends as usual with loopPointReached (a warning is
// logged); frameCount still says what the file announced.
//
// Sound (audioOutputMode Direct): when the file has an audio track and the mixer is open,
// the whole track is decoded on a worker (up to kMaxAudioSeconds) and played on a free
// mixer channel from the video's current time; it pauses, resumes, stops and jumps with the
// video. Without a mixer or a track the video plays silent. Sound that is decoded after
// playback began joins in at the video's time. Once started, the sound runs on the mixer's
// own clock (a stalled picture does not hold it back): it is put back in step only when the
// video jumps or starts over.
//
// Stop (also OnDestroy and the destructor) ends the decoder thread, waiting for the picture
// it is on, and forgets the prepared state; nothing from that decoder reaches the player
// afterwards. While the object is inactive or the player disabled its Update does not run, so
// the video holds still (its sound is paused).
class VideoPlayer : public Behaviour {
public:
    static constexpr int kReadyFrames = 4;
    static constexpr double kMaxAudioSeconds = 300;

    VideoPlayer();
    ~VideoPlayer() override;

    const char* TypeName() const override { return "VideoPlayer"; }
    void Reflect(FieldVisitor& v) override;

    // --- settings, read by Prepare
    // A local path or a "file://" URL (percent-encoded, host empty or "localhost").
    std::string url;
    bool isLooping = false;
    bool playOnAwake = false;  // plays from Start when set
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
    VideoRenderMode renderMode = VideoRenderMode::RenderTexture;
    VideoAspectRatio aspectRatio = VideoAspectRatio::FitInside;
    // Pictures are converted to its size as they are decoded; it may change while playing.
    // Without one, the video is timed but not converted.
    std::shared_ptr<RenderTexture> targetTexture;

    // --- events, all on the main loop, never inside the call that caused them
    Event<VideoPlayer*> prepareCompleted;
    Event<VideoPlayer*, std::string> errorReceived;
    Event<VideoPlayer*> loopPointReached;

    // Opens `url` and decodes the first picture. Prepared already (same url): prepareCompleted
    // fires again. Another url than the prepared one: the old video is stopped first.
    void Prepare();
    // Starts or resumes; prepares first when needed. After the end it starts over.
    void Play();
    void Pause();
    // Stops playback and decoding and forgets the prepared state (the target keeps its picture).
    void Stop();

    bool isPlaying() const { return playing_; }
    bool isPrepared() const { return prepared_; }
    // The picture in the target (-1 before the first).
    std::int64_t frame() const { return frame_; }
    // Shows picture `index` (clamped to the video): seeks to the key frame before it and
    // decodes forward; the picture arrives a few frames later, and playback goes on from there.
    // Ignored (with a warning) before the video is prepared.
    void SetFrame(std::int64_t index);
    // The video's clock, seconds from its start.
    double time() const { return clock_; }
    void SetTime(double seconds);
    std::uint64_t frameCount() const { return frameCount_; }
    double frameRate() const { return frameRate_; }
    double length() const { return length_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Pictures decoded ahead and waiting (for diagnostics and tests).
    int readyFrames() const;

    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Session;
    struct Info;
    static void DecodeLoop(std::shared_ptr<Session> session, std::string path);
    static void DecodeAudioJob(std::shared_ptr<Session> session, std::string path, int rate, int channels, int type);

    void OnPrepared(const Info& info);
    void OnError(const std::string& message);
    void OnAudioDecoded(std::shared_ptr<std::vector<std::uint8_t>> pcm, int frameBytes, int rate);
    void RequestSeek(std::int64_t index);
    void PresentDue();
    void ReachEnd();
    void PushOutputSettings();
    void TearDown();

    void StartAudio();
    void PauseAudio();
    void ResumeAudio();
    void StopAudio();
    bool AudioOnChannel() const;

    std::shared_ptr<Session> session_;
    std::thread decoder_;
    std::string preparedUrl_;
    bool prepared_ = false;
    bool playing_ = false;
    bool playAfterPrepare_ = false;
    bool awaitingSeek_ = false;
    bool atEnd_ = false;
    std::int64_t playStartedFrame_ = -1;
    std::int64_t frame_ = -1;
    double frameTime_ = 0;  // time of the picture shown
    double clock_ = 0;
    std::uint64_t frameCount_ = 0;
    double frameRate_ = 0;
    double length_ = 0;
    int width_ = 0;
    int height_ = 0;

    std::shared_ptr<std::vector<std::uint8_t>> audioPcm_;
    int audioFrameBytes_ = 0;
    int audioRate_ = 0;
    struct FreeChunk {
        void operator()(Mix_Chunk* chunk) const;
    };
    std::unique_ptr<Mix_Chunk, FreeChunk> audioChunk_;
    int audioChannel_ = -1;
};

} // namespace qg
