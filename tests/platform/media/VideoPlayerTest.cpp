/*
 * Drives video players through a headless host and checks the events they raise and the pixels
 * they leave in their target texture. A few short clips are encoded once for the suite, and the
 * middle band of each frame has a colour computed from its number, so one texel shows, to within a
 * frame, which picture is there. MakePlayer writes a player's events to the fixture's list, Wait
 * pumps the loop until a condition holds, and Texel draws the texture and reads one pixel back.
 * That list is shared by all players of a test, so tests that check one player after another clear
 * it in between.
 */
#include "platform/core/LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Audio.h"
#include "platform/media/MixerLibrary.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "support/VideoClip.h"

#include <SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qg;
namespace fs = std::filesystem;

namespace {

// --- test clips (support/VideoClip.h)

using Rgb = qgtest::ClipRgb;

// Twenty frames at ten a second make 2.0 seconds, with 0.1 s for each picture. The times and frame
// numbers in the tests follow from this: 0.25 s falls in frame 2.
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 96;
constexpr int kClipFrames = 20;
constexpr int kClipFps = 10;

// Every frame: a red band on the left (x < 32), a blue band on the right (x >= 128) and, in
// between, a colour of its own.
Rgb MiddleColour(int frame) { return {10 + frame * 12, 200, 240 - frame * 11}; }
constexpr Rgb kBandRed{230, 20, 20};
constexpr Rgb kBandBlue{20, 20, 230};
// The row is ignored, so the bands run the full height. The middle one is 128 - 32 = 96 pixels
// wide, the same as the clip's height, which the aspect test depends on.
Rgb ClipPixel(int frame, int x, int) {
    if (x < 32) return kBandRed;
    if (x >= 128) return kBandBlue;
    return MiddleColour(frame);
}

// The defaults describe a silent MP4 with its index at the end; callers name only what differs.
struct ClipContent {
    bool video = true;
    bool audio = false;
    bool faststart = false;  // index before the pictures
    std::string container = "mp4";
};

bool WriteClip(const fs::path& path, const ClipContent& content) {
    return qgtest::WriteVideoClip(path, {.width = kClipWidth,
                                         .height = kClipHeight,
                                         .frames = kClipFrames,
                                         .fps = kClipFps,
                                         .video = content.video,
                                         .audio = content.audio,
                                         .faststart = content.faststart,
                                         .container = content.container,
                                         .pixel = ClipPixel});
}

// The first `fraction` of a file, as another file.
bool CopyCut(const fs::path& from, const fs::path& to, double fraction) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The cut takes no notice of the container's structure. What survives depends on the layout:
    // an index at the end is lost, one at the front is kept along with part of the pictures.
    bytes.resize(static_cast<std::size_t>(double(bytes.size()) * fraction));
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

// Encoding and colour conversion are lossy, so each channel may be off by the tolerance. Middle
// colours two frames apart differ by 24 in red and 22 in blue, which is beyond it.
bool Near(Pixel p, Rgb c, int tolerance = 16) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}
std::string Describe(Pixel p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a) + ")";
}
// The texel expression is evaluated a second time when the check fails, to describe it, so it has
// to give the same result twice.
#define EXPECT_TEXEL(texel, colour) EXPECT_TRUE(Near((texel), (colour))) << "texel is " << Describe(texel)

// --- fixture

class VideoPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter
        std::string pattern = (fs::temp_directory_path() / "qg-video-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        ASSERT_TRUE(WriteClip(Clip(), {}));
        ASSERT_TRUE(WriteClip(dir_ / "streaming.mp4", {.faststart = true}));
        // The space in the name is needed by the URL test, which reaches this file through %20.
        ASSERT_TRUE(WriteClip(dir_ / "with sound.mp4", {.audio = true}));
        ASSERT_TRUE(WriteClip(dir_ / "sound-only.mp4", {.video = false, .audio = true}));
        // Named .mp4 on purpose, so only the contents can show that the container is another one.
        ASSERT_TRUE(WriteClip(dir_ / "matroska.mp4", {.container = "matroska"}));
    }
    static void TearDownTestSuite() {
        // With an error code, a failed clean-up does not throw out of the tear-down.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static fs::path Clip() { return dir_ / "clip.mp4"; }

    void SetUp() override { host_ = std::make_unique<HeadlessHost>(); }
    // The host has to go here and not with the fixture's members: `events` is declared after it
    // and would be destroyed first, while the listeners of living players still write to it.
    void TearDown() override { host_.reset(); }

    Loop& loop() { return host_->loop(); }

    // A player on a new object, with every event written to `events`.
    VideoPlayer* MakePlayer(const std::string& url, int targetWidth = kClipWidth, int targetHeight = kClipHeight) {
        GameObject* object = GameObject::Create("Video");
        auto* player = object->AddComponent<VideoPlayer>();
        player->url = url;
        // A width of zero or less leaves the player without a target texture.
        if (targetWidth > 0) player->targetTexture = std::make_shared<RenderTexture>(targetWidth, targetHeight, 0);
        // The listeners hold the fixture itself, so no player may outlive it.
        player->prepareCompleted.AddListener([this](VideoPlayer*) { events.push_back("prepared"); });
        player->errorReceived.AddListener([this](VideoPlayer*, std::string) { events.push_back("error"); });
        player->loopPointReached.AddListener([this](VideoPlayer*) { events.push_back("end"); });
        return player;
    }
    // Returns false when the time runs out, so callers assert on it instead of hanging.
    bool Wait(const std::function<bool()>& done, double seconds = 20) { return loop().PumpUntil(done, seconds); }
    // Expects an empty event list on entry: it waits for any event at all and then compares the
    // whole list. A test that has already collected events must clear them before calling this.
    VideoPlayer* Prepared(const std::string& url, int w = kClipWidth, int h = kClipHeight) {
        VideoPlayer* p = MakePlayer(url, w, h);
        p->Prepare();
        EXPECT_TRUE(Wait([&] { return !events.empty(); }));
        EXPECT_EQ(events, std::vector<std::string>{"prepared"});
        return p;
    }

    // The colour of texel (x, y) of a render texture, drawn over the whole headless output.
    Pixel Texel(const RenderTexture& rt, int x, int y) {
        Renderer& r = host_->engine().renderer();
        r.Clear(Color::Black());
        r.DrawTexture(rt.texture(), {-540, -960, 1080, 1920});
        PixelSize out = r.OutputSize();
        // Aims at the centre of the texel, away from its edges, where scaling may blend in a
        // neighbour. With an output 1080 wide and a texture 160 wide, texel 80 is read at 80.5 *
        // 1080 / 160 = 543.
        return r.PixelAt(int((x + 0.5) * out.width / rt.width()), int((y + 0.5) * out.height / rt.height()));
    }

    static inline fs::path dir_;
    std::unique_ptr<HeadlessHost> host_;
    std::vector<std::string> events;
};

} // namespace

TEST_F(VideoPlayerTest, PreparesThenShowsEveryFrameInOrderThenReachesTheEnd) {
    VideoPlayer* player = MakePlayer(Clip().string());
    // Every change of picture, as the frame ends, between the events.
    std::int64_t seen = -1;
    // Looking once in each frame's render phase records a skipped picture as a gap and a step back
    // as a number out of order.
    loop().AddHook(FramePhase::Render, [&] {
        if (player->frame() != seen) events.push_back("frame " + std::to_string(seen = player->frame()));
    });
    player->Prepare();
    ASSERT_TRUE(Wait([&] { return player->isPrepared(); }));
    EXPECT_EQ(player->width(), kClipWidth);
    EXPECT_EQ(player->height(), kClipHeight);
    EXPECT_EQ(player->frameCount(), std::uint64_t(kClipFrames));
    EXPECT_DOUBLE_EQ(player->frameRate(), kClipFps);
    // 20 frames / 10 per second.
    EXPECT_DOUBLE_EQ(player->length(), 2.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->targetTexture->IsCreated());
    // The first picture is in the target as soon as the video is prepared, before any Play.
    EXPECT_TEXEL(Texel(*player->targetTexture, 80, 48), MiddleColour(0));

    player->Play();
    ASSERT_TRUE(Wait([&] { return !player->isPlaying(); }));
    std::vector<std::string> expected{"prepared"};
    for (int i = 0; i < kClipFrames; ++i) expected.push_back("frame " + std::to_string(i));
    expected.push_back("end");
    EXPECT_EQ(events, expected);
    // At the end the time is the full length, not the 1.9 s at which the last picture began.
    EXPECT_NEAR(player->time(), 2.0, 1e-3);
    EXPECT_TEXEL(Texel(*player->targetTexture, 80, 48), MiddleColour(kClipFrames - 1));
    // One upload per picture (the first picture made the texture).
    EXPECT_EQ(player->targetTexture->updateCount(), std::uint64_t(kClipFrames));

    // Played to the end, Play starts over.
    player->Play();
    ASSERT_TRUE(Wait([&] { return player->frame() == 2; }));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VideoPlayerTest, FollowsTheLoopClockAndHoldsStillWhenPaused) {
    VideoPlayer* player = Prepared(Clip().string());
    // Lets the decoded pictures pile up first, so the jumps in time below find the frames they
    // need already waiting.
    ASSERT_TRUE(Wait([&] { return player->readyFrames() == VideoPlayer::kReadyFrames; }));
    EXPECT_EQ(player->frame(), 0);  // paused: pumping the loop did not move it

    player->Play();
    // 0.25 s at ten frames a second is 2.5, so frame 2 is showing; another 0.1 s makes 0.35 s and
    // frame 3.
    loop().Advance(0.25);
    EXPECT_EQ(player->frame(), 2);
    EXPECT_NEAR(player->time(), 0.25, 1e-3);
    EXPECT_TEXEL(Texel(*player->targetTexture, 80, 48), MiddleColour(2));
    loop().Advance(0.1);
    EXPECT_EQ(player->frame(), 3);

    player->Pause();
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(Wait([&] { return player->readyFrames() == VideoPlayer::kReadyFrames; }));
    // A whole second passes on the loop's clock, but a paused player must not count it.
    loop().Advance(1.0);
    EXPECT_EQ(player->frame(), 3);
    EXPECT_NEAR(player->time(), 0.35, 1e-3);
    EXPECT_TEXEL(Texel(*player->targetTexture, 80, 48), MiddleColour(3));

    player->Play();
    // Continues from 0.35 s to 0.40 s, the start of frame 4. Had the paused second counted, the
    // time would be 1.40 s and the frame 14.
    loop().Advance(0.05);
    EXPECT_EQ(player->frame(), 4);
    EXPECT_EQ(events, std::vector<std::string>{"prepared"});
}

TEST_F(VideoPlayerTest, SetFrameShowsThatFrameAndPlaysOnFromIt) {
    VideoPlayer* player = Prepared(Clip().string());
    // Forward past key frame 10, back to before key frame 5, past the end (clamped).
    for (int target : {13, 3, 1000}) {
        player->SetFrame(target);
        // The request for 1000 is held to the last frame, 19.
        int shown = std::min(target, kClipFrames - 1);
        ASSERT_TRUE(Wait([&] { return player->frame() == shown; })) << "frame " << target;
        EXPECT_TEXEL(Texel(*player->targetTexture, 80, 48), MiddleColour(shown));
        // The time moves to the start of the frame shown: 1.3 s for frame 13.
        EXPECT_NEAR(player->time(), shown / double(kClipFps), 1e-6);
        EXPECT_FALSE(player->isPlaying());
    }
    // 0.7 s is the start of frame 7, and the 0.1 s played afterwards leads to frame 8.
    player->SetTime(0.7);
    ASSERT_TRUE(Wait([&] { return player->frame() == 7; }));
    // The new position must be buffered again before the clock is moved by hand.
    ASSERT_TRUE(Wait([&] { return player->readyFrames() == VideoPlayer::kReadyFrames; }));
    player->Play();
    loop().Advance(0.1);
    EXPECT_EQ(player->frame(), 8);
    EXPECT_TEXEL(Texel(*player->targetTexture, 80, 48), MiddleColour(8));
}

TEST_F(VideoPlayerTest, FitsTheTargetByTheAspectMode) {
    // The clip is 160 x 96: the middle band (x 32..127) is exactly what covering a square shows.
    struct Case {
        VideoAspectRatio mode;
        Rgb left, centre, right, top;
    };
    const Rgb mid = MiddleColour(0);
    const Rgb black{0, 0, 0};
    // Covering 48 x 48 scales the clip by 0.5 to 80 x 48 and cuts 16 pixels from each side, which
    // is exactly the two bands. Fitting inside scales by 0.3 to 48 x 28.8 and leaves bars of about
    // 9.6 rows above and below.
    for (const Case& c : {Case{VideoAspectRatio::FitOutside, mid, mid, mid, mid},
                          Case{VideoAspectRatio::Stretch, kBandRed, mid, kBandBlue, mid},
                          Case{VideoAspectRatio::FitInside, kBandRed, mid, kBandBlue, black}}) {
        events.clear();
        VideoPlayer* player = MakePlayer(Clip().string(), 48, 48);
        // Set before Prepare, because preparing already draws the first picture.
        player->aspectRatio = c.mode;
        player->Prepare();
        ASSERT_TRUE(Wait([&] { return player->isPrepared(); }));
        const RenderTexture& rt = *player->targetTexture;
        SCOPED_TRACE(int(c.mode));
        // When the full width is shown, texel 3 lies near clip column 11 in the red band and texel
        // 44 near column 148 in the blue one. Row 2 is inside the upper bar when the clip is
        // fitted inside.
        EXPECT_TEXEL(Texel(rt, 3, 24), c.left);
        EXPECT_TEXEL(Texel(rt, 24, 24), c.centre);
        EXPECT_TEXEL(Texel(rt, 44, 24), c.right);
        EXPECT_TEXEL(Texel(rt, 24, 2), c.top);
    }
}

TEST_F(VideoPlayerTest, FollowsATargetThatChangesSize) {
    VideoPlayer* player = Prepared(Clip().string());
    auto small = std::make_shared<RenderTexture>(40, 24, 0);
    // Swapped after preparing, so the first picture went to the old target and everything counted
    // on the new one comes from playback.
    player->targetTexture = small;
    player->Play();
    // More than one update shows that the player keeps drawing into the new target, not just once
    // at the change.
    ASSERT_TRUE(Wait([&] { return small->updateCount() > 1; }));
    EXPECT_TEXEL(Texel(*small, 20, 12), MiddleColour(int(player->frame())));
}

TEST_F(VideoPlayerTest, AcceptsLocalFileUrls) {
    std::string sound = (dir_ / "with sound.mp4").string();
    std::string escaped = (dir_ / "with%20sound.mp4").string();
    // The paths are absolute, so the first form has an empty host. The other two check that
    // localhost counts as this machine, that the scheme may be in capitals and that %20 is
    // decoded.
    for (const std::string& url : {"file://" + Clip().string(), "file://localhost" + Clip().string(), "FILE://" + escaped}) {
        events.clear();
        VideoPlayer* player = MakePlayer(url);
        player->Prepare();
        ASSERT_TRUE(Wait([&] { return !events.empty(); })) << url;
        EXPECT_EQ(events, std::vector<std::string>{"prepared"}) << url;
        GameObject::Destroy(player->gameObject());
    }
}

TEST_F(VideoPlayerTest, BadSourcesGiveTheErrorEventAndNeverHang) {
    LogCapture log;
    {
        // Both streams close at the end of this block, so the text is on disk and the empty file
        // exists before any player opens them.
        std::ofstream text(dir_ / "notes.mp4");
        for (int i = 0; i < 200; ++i) text << "this is not a video, line " << i << "\n";
        std::ofstream empty(dir_ / "empty.mp4");
    }
    ASSERT_EQ(::mkfifo((dir_ / "pipe.mp4").c_str(), 0600), 0);  // opening it would wait for a writer
    // A plain MP4 keeps its index at the end: cut short, it has none.
    ASSERT_TRUE(CopyCut(Clip(), dir_ / "cut.mp4", 0.5));
    // Covers a missing file, wrong or absent contents, a directory, a pipe, another container, a
    // remote scheme, a file URL on another host and an empty url.
    const std::vector<std::string> urls{
        (dir_ / "missing.mp4").string(), (dir_ / "notes.mp4").string(),    (dir_ / "empty.mp4").string(),
        (dir_ / "sound-only.mp4").string(), (dir_ / "cut.mp4").string(),   dir_.string(),
        (dir_ / "pipe.mp4").string(), (dir_ / "matroska.mp4").string(),  // a good video, but not an MP4
        "https://example.com/clip.mp4",  "file://server" + Clip().string(), "",
    };
    for (const std::string& url : urls) {
        events.clear();
        VideoPlayer* player = MakePlayer(url);
        player->Prepare();
        EXPECT_TRUE(events.empty()) << "events come later, not from inside Prepare";
        ASSERT_TRUE(Wait([&] { return !events.empty(); }, 10)) << url;
        // A few more frames would bring out a second event for the same failure.
        loop().RunFrames(3);
        EXPECT_EQ(events, std::vector<std::string>{"error"}) << url;
        EXPECT_FALSE(player->isPrepared());
        player->Play();  // tries again, fails again
        ASSERT_TRUE(Wait([&] { return events.size() == 2; }, 10)) << url;
        EXPECT_FALSE(player->isPlaying());
    }
    // At least one warning for each source; the count is a lower bound because each source is
    // tried twice.
    EXPECT_GE(log.Count(Log::Level::Warn), int(urls.size()));
}

TEST_F(VideoPlayerTest, AFileCutShortAfterItsIndexPlaysWhatItHasThenEnds) {
    LogCapture log;
    // This clip has its index in front, so 55 percent of the bytes keep the whole index and only
    // some of the pictures.
    ASSERT_TRUE(CopyCut(dir_ / "streaming.mp4", dir_ / "streaming-cut.mp4", 0.55));
    VideoPlayer* player = Prepared((dir_ / "streaming-cut.mp4").string());
    EXPECT_EQ(player->frameCount(), std::uint64_t(kClipFrames));  // as announced
    player->Play();
    ASSERT_TRUE(Wait([&] { return events.size() > 1; }));
    // Running out of data during playback counts as reaching the end, not as an error.
    EXPECT_EQ(events, (std::vector<std::string>{"prepared", "end"}));
    // The bounds are loose because a cut by bytes does not fall on a known frame.
    EXPECT_GT(player->frame(), 3);
    EXPECT_LT(player->frame(), kClipFrames - 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(log.Contains("cut short"));
}

TEST_F(VideoPlayerTest, LoopsWhenAskedTo) {
    VideoPlayer* player = Prepared(Clip().string());
    player->isLooping = true;
    player->Play();
    // The end is reported even though the player goes on; frame 1 after it shows that the picture
    // went back to the start.
    ASSERT_TRUE(Wait([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), "end");
    ASSERT_TRUE(Wait([&] { return player->frame() == 1; }));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VideoPlayerTest, StoppingOrDestroyingMidDecodeIsSafe) {
    // Players let go at every stage: before the first picture, while playing, while jumping.
    int lateEvents = 0;
    // The rounds combine the choices: odd ones Play and even ones Prepare, the later eight wait
    // until prepared and then jump, and i % 4 picks both the number of frames run and the way of
    // letting go. Round 10 prepares, jumps to frame 10, runs two frames, stops and destroys.
    for (int i = 0; i < 16; ++i) {
        VideoPlayer* player = MakePlayer(Clip().string());
        // Each listener shares ownership of the flag, so one called after the round has ended
        // still reads a live value.
        auto gone = std::make_shared<bool>(false);
        auto late = [gone, &lateEvents] { lateEvents += *gone ? 1 : 0; };
        player->prepareCompleted.AddListener([late](VideoPlayer*) { late(); });
        player->loopPointReached.AddListener([late](VideoPlayer*) { late(); });
        player->errorReceived.AddListener([late](VideoPlayer*, std::string) { late(); });
        if (i % 2) player->Play();
        else player->Prepare();
        if (i >= 8) {
            ASSERT_TRUE(Wait([&] { return player->isPrepared(); }));
            player->SetFrame(i);
        }
        loop().RunFrames(i % 4);
        switch (i % 4) {
        case 0: GameObject::Destroy(player->gameObject()); break;
        case 1: GameObject::DestroyImmediate(player->gameObject()); break;
        case 2:
            player->Stop();
            GameObject::Destroy(player->gameObject());
            break;
        case 3: GameObject::Destroy(player); break;  // the component alone
        }
        loop().RunFrames(1);  // deferred destruction happens at the end of this frame
        *gone = true;
    }
    // A player left playing when the engine goes down.
    MakePlayer(Clip().string())->Play();
    // Gives work left over from the earlier rounds time to report, which would count as late. The
    // last player is still there when TearDown takes the host down.
    loop().RunFrames(30);
    EXPECT_EQ(lateEvents, 0);
}

TEST_F(VideoPlayerTest, StopForgetsThePreparedVideoAndPrepareStartsAgain) {
    VideoPlayer* player = Prepared(Clip().string());
    player->SetFrame(6);
    ASSERT_TRUE(Wait([&] { return player->frame() == 6; }));
    player->Stop();
    EXPECT_FALSE(player->isPrepared());
    // -1 stands for no picture.
    EXPECT_EQ(player->frame(), -1);
    // Nothing left over from the stopped video may raise an event in these frames.
    loop().RunFrames(5);
    EXPECT_EQ(events, std::vector<std::string>{"prepared"});

    player->url = (dir_ / "streaming.mp4").string();
    // Play on a player that is not prepared prepares it first, hence the second "prepared".
    player->Play();
    ASSERT_TRUE(Wait([&] { return player->frame() == 1; }));
    EXPECT_EQ(events, (std::vector<std::string>{"prepared", "prepared"}));
}

TEST_F(VideoPlayerTest, PlaysTheSoundWithThePicture) {
    // The engine opens the mixer off the main loop (on the silent driver when headless); open
    // one if it did not.
    Audio::WaitUntilOpen();
    std::string error;
    const MixerLibrary* mix = MixerLibrary::Load(error);
    ASSERT_TRUE(mix) << error;
    // Closes the device only if this test opened it, and does so on each way out, including a
    // failed assertion.
    struct Mixer {
        const MixerLibrary* mix = nullptr;
        bool ours = false;
        ~Mixer() {
            if (ours) mix->CloseAudio();
        }
    } mixer{mix};
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // SDL_mixer answers 0 here when no audio device is open.
    if (mix->QuerySpec(&rate, &format, &channels) == 0) {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (mix->OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) GTEST_SKIP() << "no mixer: " << SDL_GetError();
        mixer.ours = true;
    }
    // Channel -1 asks for the number playing on all channels, so the counts below need a start
    // from zero.
    ASSERT_EQ(mix->Playing(-1), 0);

    VideoPlayer* silent = Prepared(Clip().string());
    silent->Play();
    loop().RunFrames(10);
    EXPECT_EQ(mix->Playing(-1), 0);  // no audio track
    silent->Stop();

    events.clear();
    VideoPlayer* player = Prepared((dir_ / "with sound.mp4").string());
    player->Play();
    // The sound need not start within Play itself, so this waits for it.
    ASSERT_TRUE(Wait([mix] { return mix->Playing(-1) == 1; }, 10));
    player->Pause();
    EXPECT_EQ(mix->Paused(-1), 1);
    player->Play();
    EXPECT_EQ(mix->Paused(-1), 0);
    // A jump during playback must leave one channel playing, neither none nor two.
    player->SetFrame(10);
    EXPECT_EQ(mix->Playing(-1), 1);
    player->Stop();
    EXPECT_EQ(mix->Playing(-1), 0);

    // Changed while stopped, so the next Play prepares the same file again under the new mode.
    player->audioOutputMode = VideoAudioOutputMode::None;
    player->Play();
    ASSERT_TRUE(Wait([&] { return player->frame() == 3; }));
    EXPECT_EQ(mix->Playing(-1), 0);
}

TEST_F(VideoPlayerTest, RenderTexturesAreMadeOnDemandAndReusable) {
    RenderTexture rt(8, 4, 24, RenderTextureFormat::ARGB32);
    EXPECT_FALSE(rt.IsCreated());
    EXPECT_FALSE(rt.texture().Valid());
    EXPECT_EQ(rt.depth(), 24);
    {
        LogCapture log;
        // Ten bytes are far from the 8 * 4 * 4 = 128 this size needs; the update is refused and
        // makes no texture.
        EXPECT_FALSE(rt.UpdatePixels(std::vector<std::uint8_t>(10)));
        EXPECT_FALSE(rt.IsCreated());
    }
    // The first picture makes the texture.
    std::vector<std::uint8_t> red(8 * 4 * 4);
    // Sets the first and fourth byte of each texel, red and alpha, and leaves green and blue at
    // zero.
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    EXPECT_TRUE(rt.UpdatePixels(red));
    ASSERT_TRUE(rt.IsCreated());
    EXPECT_TRUE(rt.texture().IsStreaming());
    EXPECT_EQ(rt.texture().Width(), 8);
    EXPECT_EQ(rt.texture().Height(), 4);
    EXPECT_TEXEL(Texel(rt, 3, 2), (Rgb{255, 0, 0}));

    Texture first = rt.texture();
    EXPECT_TRUE(rt.Create());
    EXPECT_TRUE(rt.texture() == first);  // made once, kept
    EXPECT_TRUE(rt.Clear(Color(0, 0, 1)));
    EXPECT_TEXEL(Texel(rt, 3, 2), (Rgb{0, 0, 255}));
    // One for the accepted pixels and one for Clear; neither the refused update nor Create counts.
    EXPECT_EQ(rt.updateCount(), 2u);

    rt.Release();
    EXPECT_FALSE(rt.IsCreated());
    // Resized while released, so the next Create makes the texture at the new size.
    rt.SetSize(16, 16);
    ASSERT_TRUE(rt.Create());
    EXPECT_EQ(rt.texture().Width(), 16);
    EXPECT_TEXEL(Texel(rt, 8, 8), (Rgb{0, 0, 0}));  // new ones start transparent
}
