/*
 * Runs ShowPhotoUtil, which puts stored pictures and videos into UI containers, on a headless
 * engine with real files, decoding and playback. The media files are written once for the suite,
 * and before each test the lookup links are wired to maps in the fixture that lead from an id and
 * a kind to one of those files. A test builds a container, sends it a request and pumps the host's
 * loop until a callback, a texture or a log line shows how far the request got. The render texture
 * pool outlives a test's host, so it is emptied before and after each test.
 */
#include "content/ShowPhotoUtil.h"

#include "content/RenderTexturePool.h"
#include "platform/core/LogCapture.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/Files.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "support/TestSupport.h"
#include "support/VideoClip.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using qg::GameObject;
using qg::Image;
using qg::RawImage;
using qg::RectTransform;
using qg::Task;
using qg::Vec2;
using qg::VideoPlayer;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using MaybeBytes = std::optional<Bytes>;

// The test clip: 160 x 96, 20 frames at 10 per second; a red band on the left (x < 32), a
// blue one on the right (x >= 128), a colour of its own for each frame in between.
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 96;
// The middle colour moves with the frame number and has to stay within a byte. The last of the 20
// frames, number 19, gives {238, 200, 31}; at frame 21 the red part would reach 262, so a longer
// clip needs smaller steps.
qgtest::ClipRgb ClipPixel(int frame, int x, int) {
    if (x < 32) return {230, 20, 20};
    if (x >= 128) return {20, 20, 230};
    return {10 + frame * 12, 200, 240 - frame * 11};
}

// Photo ids of the stored files.
constexpr int kWide = 1;      // "l" 300 x 100 PNG, "s" 100 x 200 JPEG
constexpr int kTall = 2;      // "l" 100 x 200 JPEG
constexpr int kGarbage = 3;   // "l" not a picture
constexpr int kHuge = 4;      // "l" a PNG header announcing 9000 x 9000
constexpr int kMissing = 5;   // nothing stored
constexpr int kClip = 7;      // the clip
// A second id for the same file lets two requests differ in their id while their content stays
// equal.
constexpr int kClip2 = 8;     // the clip again
constexpr int kBadVideo = 9;  // "v" text, not a video

// Takes the path by value because the coroutine may go on after its caller's argument is gone; a
// reference could dangle across the co_await. A file that yields no bytes is answered like one
// that was not stored.
Task<MaybeBytes> ReadStored(fs::path path) {
    auto read = qg::Files::ReadAllBytesAsync(path);
    Bytes bytes = co_await read;
    if (bytes.empty()) co_return std::nullopt;
    co_return bytes;
}

Bytes ReadNow(const fs::path& path) { return rendertest::ReadBytes(path); }

class ShowPhotoUtilTest : public ::testing::Test {
protected:
    // Plain pointers into the scene under the canvas; the view owns nothing and must not be used
    // once the host is gone. The members other than bg stay null for a container made without
    // children.
    struct View {
        RectTransform* bg = nullptr;
        Image* img = nullptr;
        GameObject* video = nullptr;
        VideoPlayer* player = nullptr;
        RawImage* raw = nullptr;
    };

    // Writing and encoding the files is the slow part, so it is done once for the suite. The tests
    // must therefore leave these files as they are; the wired discard handler only takes notes and
    // deletes nothing.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = std::make_unique<qgtest::TempDir>("qg-display");
        const fs::path& d = dir_->Path();
        // One flat colour is enough for the pictures, because the tests tell them apart by their
        // size: 300 x 100 against 100 x 200.
        auto red = [](int, int) { return qg::Pixel{200, 40, 40, 255}; };
        ASSERT_TRUE(rendertest::WritePicture(d / "wide.png", 300, 100, red));
        ASSERT_TRUE(rendertest::WritePicture(d / "tall.jpg", 100, 200, red, true));
        ASSERT_TRUE(
            qgtest::WriteVideoClip(d / "clip.mp4", {.width = kClipWidth, .height = kClipHeight, .pixel = ClipPixel}));
        // A readable video in a container format that its .mp4 name does not announce. It makes a
        // player's refusal depend on the content, since the extension alone looks right.
        ASSERT_TRUE(qgtest::WriteVideoClip(d / "matroska.mp4", {.container = "matroska", .pixel = ClipPixel}));
        std::ofstream(d / "garbage.png") << "no picture in here";
        std::ofstream(d / "garbage.mp4") << "no video in here";
        // Signature, then an IHDR chunk announcing 9000 x 9000, then nothing of use.
        Bytes huge{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                   0, 0, 0x23, 0x28, 0, 0, 0x23, 0x28, 8, 6, 0, 0, 0};
        huge.resize(4096, 0);
        std::ofstream(d / "huge.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(huge.data()), std::streamsize(huge.size()));
    }
    static void TearDownTestSuite() { dir_.reset(); }
    // Works only between the set-up and the tear-down of the suite, while dir_ holds the folder.
    // It does not check that the file exists, which lets tests name a missing one such as
    // "gone.mp4".
    static fs::path File(const std::string& name) { return dir_->Path() / name; }

    // The host has to exist before the canvas, which its engine creates. The link handlers capture
    // this fixture object, and since each test gets a new one they have to be wired again here.
    void SetUp() override {
        host_ = std::make_unique<qg::HeadlessHost>();
        // Some tests compare pooled textures by pointer, so a texture left by an earlier test must
        // not be handed out in this one.
        RenderTexturePool::Instance().Clear();
        canvas_ = host_->engine().CreateCanvasRoot("Canvas", 0);
        // The key is the id together with the kind, so photo 1 has two different files: its "l" is
        // wider than tall and its "s" taller than wide. Ids with no entry here count as not
        // stored.
        pictures_ = {{{kWide, "l"}, File("wide.png")},    {{kWide, "s"}, File("tall.jpg")},
                     {{kTall, "l"}, File("tall.jpg")},    {{kGarbage, "l"}, File("garbage.png")},
                     {{kHuge, "l"}, File("huge.png")}};
        videos_ = {{kClip, File("clip.mp4")}, {kClip2, File("clip.mp4")}, {kBadVideo, File("garbage.mp4")}};
        auto& links = ShowPhotoUtil::Links();
        // Answers in one of three ways: an unknown key gives a completed empty result, a known one
        // normally starts a real file read, and with holdReads_ set the task stays open until
        // CompleteRead is called.
        links.LocalFileBytes.Wire([this](int id, const std::string& kind) -> Task<MaybeBytes> {
            auto it = pictures_.find({id, kind});
            if (it == pictures_.end()) return Task<MaybeBytes>::FromResult(std::nullopt);
            if (!holdReads_) return ReadStored(it->second);
            // Requests are appended in the order they ask, so the index in held_ is the order of
            // the requests. The path is kept beside the source because the bytes are read only on
            // completion.
            held_.push_back({it->second, {}});
            return held_.back().second.GetTask();
        });
        // Joins id and kind without a separator, so photo 3 of kind "l" is noted as "3l". The
        // stored file stays on disk for the other tests.
        links.DiscardLocalFile.Wire([this](int id, const std::string& kind) {
            discarded_.push_back(std::to_string(id) + kind);
        });
        // Videos are handed out as a path and pictures as bytes, so holdReads_ delays pictures
        // only. A path is returned without a look at the file, which is why the text file of
        // kBadVideo gets as far as the player.
        links.LocalFilePath.Wire([this](int id) -> std::optional<std::string> {
            auto it = videos_.find(id);
            if (it == videos_.end()) return std::nullopt;
            return it->second.string();
        });
    }
    // The host goes first, with its scene and the requests on its loop; the pool is emptied after
    // that, so no texture from this test waits in it for the next host.
    void TearDown() override {
        host_.reset();
        RenderTexturePool::Instance().Clear();
    }

    // A container of `width` x `height` with the two children a display needs.
    View MakeContainer(float width, float height, bool withChildren = true) {
        // The children are named "img" and "video" and both hang directly under the container. The
        // player and the raw image share the "video" object, so hiding that object hides the
        // picture of the video as well.
        View v;
        GameObject* bg = GameObject::Create("bg", canvas_->transform());
        v.bg = bg->transform();
        v.bg->SetSizeDelta({width, height});
        if (!withChildren) return v;
        v.img = GameObject::Create("img", v.bg)->AddComponent<Image>();
        v.video = GameObject::Create("video", v.bg);
        v.player = v.video->AddComponent<VideoPlayer>();
        v.raw = v.video->AddComponent<RawImage>();
        return v;
    }
    // A container whose player is left with a video and a texture, as an earlier request leaves it.
    View MakeLeftOver(const fs::path& video) {
        // Fills in by hand the url, the target texture and the displayed texture, without
        // preparing the player. The texture comes from the pool because that is where a display
        // gets its textures and gives them back.
        View v = MakeContainer(200, 150);
        v.player->url = video.string();
        v.player->targetTexture = RenderTexturePool::Instance().Get(200, 150, qg::RenderTextureFormat::Default, 0, 1);
        v.raw->SetTexture(v.player->targetTexture->texture());
        return v;
    }

    // Returns false when the condition has not come true within the limit. Tests wrap it in
    // ASSERT_TRUE so that they stop there and do not go on to read results that never arrived.
    bool Pump(const std::function<bool()>& done) { return host_->loop().PumpUntil(done, 20); }
    void Frames(int n) { host_->loop().RunFrames(n); }
    // True from the first picture onwards, since a new Image has no valid texture. It cannot tell
    // a second picture from the first; for that the tests compare the textures themselves.
    static bool Shown(Image* img) { return img->texture().Valid(); }

    // Completes a read held back by holdReads_.
    void CompleteRead(std::size_t index) { held_[index].second.SetResult(MaybeBytes(ReadNow(held_[index].first))); }

    // The colour of texel (x, y) of a render texture, drawn over the whole headless output.
    qg::Pixel Texel(const qg::RenderTexture& rt, int x, int y) {
        // Clearing first keeps pixels of an earlier draw from showing through. The half added to x
        // and y aims at the middle of a texel: with a 540-pixel-wide output and a 100-pixel-wide
        // texture, x = 50 reads output column int(50.5 * 5.4) = 272.
        qg::Renderer& r = host_->engine().renderer();
        r.Clear(qg::Color::Black());
        r.DrawTexture(rt.texture(), {-540, -960, 1080, 1920});
        qg::PixelSize out = r.OutputSize();
        return r.PixelAt(int((x + 0.5) * out.width / rt.width()), int((y + 0.5) * out.height / rt.height()));
    }

    // With both anchors on the same point the size delta is the size itself, so the first two
    // checks compare real canvas units. The tolerance covers float rounding of the scale factor.
    static void ExpectCentredAt(RectTransform* rect, Vec2 size) {
        EXPECT_NEAR(rect->sizeDelta().x, size.x, 0.01f);
        EXPECT_NEAR(rect->sizeDelta().y, size.y, 0.01f);
        EXPECT_EQ(rect->anchorMin(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(rect->anchorMax(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(rect->pivot(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(rect->anchoredPosition(), Vec2(0, 0));
    }

    // Static because the files are shared by the whole suite; a fresh fixture object is built for
    // each test.
    static inline std::unique_ptr<qgtest::TempDir> dir_;
    std::unique_ptr<qg::HeadlessHost> host_;
    GameObject* canvas_ = nullptr;
    std::map<std::pair<int, std::string>, fs::path> pictures_;
    std::map<int, fs::path> videos_;
    // While set, picture reads stay open until a test completes them, which makes the order of
    // arrival a choice of the test and not a matter of timing.
    bool holdReads_ = false;
    std::vector<std::pair<fs::path, qg::TaskCompletionSource<MaybeBytes>>> held_;
    std::vector<std::string> discarded_;  // files the display found unusable: id and kind
};

} // namespace

// The scale is the larger of the two ratios between container and picture, so the picture fills
// both directions and overflows in one. The checks cover the size, the centring and which of the
// two children is visible.
TEST_F(ShowPhotoUtilTest, APictureCoversItsContainerKeepingItsProportions) {
    // Here picture is the size of the stored file, which also proves that the right file was read,
    // and expected is the size on the canvas after scaling.
    struct Case {
        int id;
        std::string kind;
        Vec2 container;
        bool isFull;
        Vec2 picture;
        Vec2 expected;
    };
    for (const Case& c : {
             // 300 x 100 in 200 x 200 has the ratios 0.67 and 2; the larger gives 600 x 200. In
             // the " L " case 3 beats 1.5, giving 900 x 300, and the lookup succeeds only if the
             // kind was trimmed and put in lower case first. Full screen ignores the container:
             // 1920 / 100 = 19.2 gives 5760 x 1920.
             Case{kWide, "l", {200, 200}, false, {300, 100}, {600, 200}},   // wider than the container
             Case{kWide, " L ", {900, 150}, false, {300, 100}, {900, 300}}, // wide, in a wider container
             Case{kWide, "s", {200, 200}, false, {100, 200}, {200, 400}},   // taller
             Case{kTall, "l", {300, 100}, false, {100, 200}, {300, 600}},   // tall, in a wide container
             Case{kWide, "l", {200, 200}, true, {300, 100}, {5760, 1920}},  // full screen: the 1080 x 1920 canvas
         }) {
        SCOPED_TRACE(c.kind + " in " + std::to_string(c.container.x) + "x" + std::to_string(c.container.y));
        View v = MakeContainer(c.container.x, c.container.y);
        ShowPhotoUtil::ShowLocalMedia(v.bg, c.id, c.kind, c.isFull, {}, {}, false);
        ASSERT_TRUE(Pump([&] { return Shown(v.img); }));
        EXPECT_EQ(v.img->texture().Width(), int(c.picture.x));
        EXPECT_EQ(v.img->texture().Height(), int(c.picture.y));
        EXPECT_TRUE(v.img->gameObject()->activeSelf());
        EXPECT_FALSE(v.video->activeSelf());
        ExpectCentredAt(v.img->rectTransform(), c.expected);
    }
}

// Follows one video from the request to its first visible frame. The raw image stays transparent
// until the start callback, because the texture has no picture of the clip before that.
TEST_F(ShowPhotoUtilTest, AVideoPlaysIntoAPooledTextureThatCoversItsContainer) {
    // The test window is 540 x 960 pixels for the 1080 x 1920 canvas: the texture has the
    // container's size in pixels, the picture covers the container in canvas units.
    struct Case {
        Vec2 container;
        bool isFull;
        int textureWidth, textureHeight;
        Vec2 shown;
    };
    for (const Case& c : {
             // At half a pixel per canvas unit, 200 x 150 becomes 100 x 75. A width of 200.4 needs
             // 100.2 pixels and gets 101, which are 202 units on the canvas, so rounding up leaves
             // no gap at the edge.
             Case{{200, 150}, false, 100, 75, {200, 150}},
             Case{{200.4f, 150}, false, 101, 75, {202, 150}},  // a texture of whole pixels, rounded up
             Case{{120, 300}, true, 540, 960, {1080, 1920}},
         }) {
        SCOPED_TRACE(std::to_string(c.container.x) + "x" + std::to_string(c.container.y));
        View v = MakeContainer(c.container.x, c.container.y);
        int started = 0;
        ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "MP4", c.isFull, [&] { ++started; }, {}, true);
        EXPECT_EQ(v.raw->color().a, 0) << "invisible until prepared";
        ASSERT_TRUE(Pump([&] { return started == 1; }));

        const auto& rt = v.player->targetTexture;
        ASSERT_TRUE(rt);
        EXPECT_EQ(rt->width(), c.textureWidth);
        EXPECT_EQ(rt->height(), c.textureHeight);
        EXPECT_TRUE(v.raw->texture() == rt->texture());
        EXPECT_EQ(v.raw->color(), qg::Color::White());
        ExpectCentredAt(v.raw->rectTransform(), c.shown);
        EXPECT_EQ(v.player->aspectRatio, qg::VideoAspectRatio::FitOutside);
        EXPECT_FALSE(v.player->isLooping);
        EXPECT_EQ(v.player->url, File("clip.mp4").string());
        EXPECT_TRUE(v.video->activeSelf());
        EXPECT_FALSE(v.img->gameObject()->activeSelf());
    }

    // The picture covers the texture: 160 x 96 scaled into the 200 x 150 container's 100 x 75
    // pixels, the sides cut.
    View v = MakeContainer(200, 150);
    int started = 0;
    ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, [&] { ++started; }, {}, true);
    // The start callback alone does not say that a frame has been drawn; waiting for frame 0 as
    // well makes sure the pixels read below belong to the clip and to its first colour.
    ASSERT_TRUE(Pump([&] { return started == 1 && v.player->frame() == 0; }));
    const qg::RenderTexture& rt = *v.player->targetTexture;
    // Covering 100 x 75 scales the clip by 75 / 96 to 125 x 75 and cuts 12.5 pixels on each side.
    // Red then reaches x = 12.5 and blue starts at 87.5, so columns 2 and 97 lie in the bands.
    // Fitting inside would give 100 x 60 with bars of 7.5 rows, and row 1 would be black.
    EXPECT_TRUE(rendertest::Near(Texel(rt, 50, 1), {10, 200, 240, 255}, 24)) << "no bar at the top";
    EXPECT_TRUE(rendertest::Near(Texel(rt, 2, 37), {230, 20, 20, 255}, 24));
    EXPECT_TRUE(rendertest::Near(Texel(rt, 97, 37), {20, 20, 230, 255}, 24));
}

// Goes through one player's life across several requests. The listener in the test counts the real
// ends of playback, and the separate end counters show which request was told about each of them.
TEST_F(ShowPhotoUtilTest, APausedVideoWaitsOnItsFirstFrameUntilPlayCurrentVideoPlaysIt) {
    View v = MakeContainer(200, 150);
    int ends = 0;
    v.player->loopPointReached.AddListener([&](VideoPlayer*) { ++ends; });

    // Played at once: its end is told once.
    int start0 = 0, end0 = 0;
    ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, [&] { ++start0; }, [&] { ++end0; }, false);
    ASSERT_TRUE(Pump([&] { return end0 == 1; }));
    EXPECT_EQ(start0, 1);

    int start1 = 0, end1 = 0;
    ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, [&] { ++start1; }, [&] { ++end1; }, true);
    ASSERT_TRUE(Pump([&] { return start1 == 1 && v.player->frame() == 0; }));
    // Lets the loop run on before looking, so a video that wrongly started would have moved past
    // frame 0 or reached its end.
    host_->loop().Advance(3);
    EXPECT_FALSE(v.player->isPlaying());
    EXPECT_EQ(v.player->frame(), 0);
    EXPECT_EQ(end1, 0);

    // Played from there without an end callback; restarted halfway with one.
    int start2 = 0, failed = 0;
    ShowPhotoUtil::PlayCurrentVideo(v.bg, [&] { ++start2; }, {}, false, [&] { ++failed; });
    EXPECT_EQ(start2, 1) << "still prepared: it plays at once";
    EXPECT_TRUE(v.player->isPlaying());
    // Getting to frame 10 first gives the restart something to undo: from there the frame number
    // can drop below 5 only by going back to the start.
    ASSERT_TRUE(Pump([&] { return v.player->frame() >= 10; }));
    int end3 = 0;
    ShowPhotoUtil::PlayCurrentVideo(v.bg, {}, [&] { ++end3; }, true, [&] { ++failed; });
    ASSERT_TRUE(Pump([&] { return v.player->frame() < 5; }));
    // The one end so far is from the first request. A second one at this point would mean that the
    // video ran out and did not jump back.
    EXPECT_EQ(ends, 1) << "restarted before its end";
    ASSERT_TRUE(Pump([&] { return ends == 2; }));
    EXPECT_EQ(end3, 1);

    // Played once more by someone else: its end is not told again.
    v.player->Play();
    ASSERT_TRUE(Pump([&] { return ends == 3; }));
    Frames(5);
    EXPECT_EQ(end0, 1);
    EXPECT_EQ(end1, 0);
    EXPECT_EQ(end3, 1);
    EXPECT_EQ(failed, 0);
}

// Each container follows its latest request only. The three parts cover an old picture that
// arrives late, an old video that is still preparing, and a newer request that shows nothing
// itself.
TEST_F(ShowPhotoUtilTest, ANewerRequestSupersedesTheOlderOnes) {
    // Two pictures: the older one's file arrives last and changes nothing.
    View pictures = MakeContainer(200, 200);
    holdReads_ = true;
    ShowPhotoUtil::ShowLocalMedia(pictures.bg, kWide, "l", false, {}, {}, false);
    ShowPhotoUtil::ShowLocalMedia(pictures.bg, kTall, "l", false, {}, {}, false);
    ASSERT_EQ(held_.size(), 2u);
    CompleteRead(1);
    ASSERT_TRUE(Pump([&] { return Shown(pictures.img); }));
    // Kept as the reference for the wait below, because Shown is already true and could not reveal
    // a replacement.
    qg::Texture tall = pictures.img->texture();
    CompleteRead(0);
    // Decoding takes real time: give the older picture ample time to (wrongly) arrive.
    EXPECT_FALSE(host_->loop().PumpUntil([&] { return !(pictures.img->texture() == tall); }, 0.5));
    ExpectCentredAt(pictures.img->rectTransform(), {200, 400});
    holdReads_ = false;

    // Two videos: only the second plays, in the texture the first gave back.
    View videos = MakeContainer(200, 150);
    int start1 = 0, end1 = 0, start2 = 0, end2 = 0;
    ShowPhotoUtil::ShowLocalMedia(videos.bg, kClip, "v", false, [&] { ++start1; }, [&] { ++end1; }, false);
    // The raw pointer serves only for comparison. Both requests need a texture of the same size,
    // so getting the same one again shows that the first request returned it before the second
    // asked.
    const qg::RenderTexture* first = videos.player->targetTexture.get();
    ShowPhotoUtil::ShowLocalMedia(videos.bg, kClip2, "v", false, [&] { ++start2; }, [&] { ++end2; }, false);
    EXPECT_EQ(videos.player->targetTexture.get(), first) << "returned to the pool and taken again";
    ASSERT_TRUE(Pump([&] { return end2 == 1; }));
    EXPECT_EQ(start2, 1);
    EXPECT_EQ(start1, 0);
    EXPECT_EQ(end1, 0);

    // A refused request still stops a video that is preparing.
    for (auto [id, kind] : {std::pair{0, "v"}, std::pair{kClip, "png"}}) {
        SCOPED_TRACE(std::to_string(id) + " " + kind);
        View v = MakeContainer(200, 150);
        int started = 0;
        ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, [&] { ++started; }, {}, false);
        ShowPhotoUtil::ShowLocalMedia(v.bg, id, kind, false, {}, {}, false);
        // The player still finishes preparing after it was superseded. Waiting for that moment is
        // the point: it is where the old request would call its start callback and play.
        ASSERT_TRUE(Pump([&] { return v.player->isPrepared(); }));
        Frames(10);
        EXPECT_EQ(started, 0);
        EXPECT_FALSE(v.player->isPlaying());
        EXPECT_EQ(v.raw->color().a, 0);
    }
}

// A photo that the display decoded itself may stand in while a video prepares, but a picture
// passed in by the caller may not. The test shows both cases on the same container.
TEST_F(ShowPhotoUtilTest, ADecodedPhotoStaysUpUntilTheVideoOverItIsReady) {
    View v = MakeContainer(200, 200);
    ShowPhotoUtil::ShowLocalMedia(v.bg, kWide, "l", false, {}, {}, false);
    ASSERT_TRUE(Pump([&] { return Shown(v.img); }));
    qg::Texture photo = v.img->texture();

    int started = 0;
    ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, [&] { ++started; }, {}, true);
    EXPECT_TRUE(v.img->gameObject()->activeSelf()) << "the photo is the placeholder";
    EXPECT_TRUE(v.video->activeSelf());
    ASSERT_TRUE(Pump([&] { return started == 1; }));
    EXPECT_FALSE(v.img->gameObject()->activeSelf());
    EXPECT_TRUE(v.img->texture() == photo) << "hidden, not dropped";

    // A caller's picture: the video is stopped and its texture returned.
    qg::Texture given = qg::PictureDecoder::DecodeNow(ReadNow(File("tall.jpg")));
    // Takes effect within the call, so the checks follow without pumping. The texture has to leave
    // both the player and the raw image, or the pool could lend it out while it is still on
    // display here.
    ShowPhotoUtil::ShowImage(v.bg, given, false);
    EXPECT_TRUE(v.img->texture() == given);
    EXPECT_TRUE(v.img->gameObject()->activeSelf());
    EXPECT_FALSE(v.video->activeSelf());
    EXPECT_FALSE(v.player->targetTexture);
    EXPECT_FALSE(v.raw->texture().Valid());
    ExpectCentredAt(v.img->rectTransform(), {200, 400});

    ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, {}, {}, true);
    EXPECT_FALSE(v.img->gameObject()->activeSelf()) << "a caller's picture is no placeholder";
    EXPECT_TRUE(v.img->texture() == given) << "and it is never freed by the display";
    ASSERT_TRUE(Pump([&] { return v.raw->color().a == 1; }));
}

// One picture is shown first, and each failing request is then sent to the same container.
// Texture, visibility and layout must all stay those of that first picture, 600 x 200.
TEST_F(ShowPhotoUtilTest, MediaThatCannotBeShownLeaveThePreviousPicture) {
    LogCapture log;
    View v = MakeContainer(200, 200);
    ShowPhotoUtil::ShowLocalMedia(v.bg, kWide, "l", false, {}, {}, false);
    ASSERT_TRUE(Pump([&] { return Shown(v.img); }));
    qg::Texture before = v.img->texture();

    // An empty waitForLog marks a request that finds no stored file; it has no decoder message to
    // wait for and nothing to discard.
    struct Case {
        int id;
        std::string kind;
        std::string waitForLog;  // the decoder's complaint, when decoding is tried
        std::vector<std::string> discarded;
    };
    for (const Case& c : {
             Case{kGarbage, "l", "not a PNG or JPEG", {"3l"}},
             Case{kHuge, "l", "picture refused: 9000x9000", {"4l"}},
             Case{kMissing, "l", "", {}},
             Case{kMissing, "v", "", {}},
         }) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.kind);
        discarded_.clear();
        ShowPhotoUtil::ShowLocalMedia(v.bg, c.id, c.kind, false, {}, {}, false);
        if (!c.waitForLog.empty()) {
            ASSERT_TRUE(Pump([&] { return log.Contains(c.waitForLog); }));
        }
        // A few more frames give a late change to the picture or a late discard the chance to show
        // up before the checks.
        Frames(3);
        EXPECT_TRUE(v.img->texture() == before);
        EXPECT_TRUE(v.img->gameObject()->activeSelf());
        EXPECT_FALSE(v.video->activeSelf());
        ExpectCentredAt(v.img->rectTransform(), {600, 200});
        EXPECT_EQ(discarded_, c.discarded) << "the cache is told of a stored file that is no picture";
    }
}

// The bad file is found only by the player, after a texture was taken for it, so the failure has
// to undo that step as well as leave the photo up.
TEST_F(ShowPhotoUtilTest, AVideoThatFailsToPrepareGivesItsTextureBack) {
    View v = MakeContainer(200, 200);
    ShowPhotoUtil::ShowLocalMedia(v.bg, kWide, "l", false, {}, {}, false);
    ASSERT_TRUE(Pump([&] { return Shown(v.img); }));

    int started = 0;
    ShowPhotoUtil::ShowLocalMedia(v.bg, kBadVideo, "v", false, [&] { ++started; }, {}, false);
    // A weak pointer does not keep the texture alive. If the texture were destroyed and not
    // returned, lock() below would give null and the comparison would fail.
    std::weak_ptr<qg::RenderTexture> taken = v.player->targetTexture;
    ASSERT_TRUE(Pump([&] { return !v.player->targetTexture; }));
    EXPECT_FALSE(v.raw->texture().Valid());
    EXPECT_EQ(v.raw->color().a, 0);
    EXPECT_TRUE(v.img->gameObject()->activeSelf()) << "the photo stays";
    EXPECT_EQ(started, 0);
    EXPECT_EQ(discarded_, std::vector<std::string>{"9v"});
    // The size must match what the display asked for, which is 100 x 100 pixels for a container of
    // 200 x 200 units; with another size the pool would have no reason to hand back this texture.
    auto again = RenderTexturePool::Instance().Get(100, 100, qg::RenderTextureFormat::Default, 0, 1);  // half-size window
    EXPECT_EQ(again, taken.lock()) << "back in the pool";
}

// In each case exactly one failure callback is due, and neither start nor end. The cases reach
// from a null container to a file that the player cannot use.
TEST_F(ShowPhotoUtilTest, PlayCurrentVideoTellsItsCallerWhenItCannotPlay) {
    struct Case {
        std::string name;
        // A function and not a finished container, so that each scene is built only when its case
        // runs and the frames pumped for one case do not touch the next.
        std::function<RectTransform*()> container;
        bool keepsTexture;
    };
    const std::vector<Case> cases{
        {"no container", [] { return nullptr; }, false},
        {"no children", [this] { return MakeContainer(200, 150, false).bg; }, false},
        {"no video shown yet", [this] { return MakeContainer(200, 150).bg; }, false},
        {"a video that failed to prepare",
         [this] {
             View v = MakeContainer(200, 150);
             ShowPhotoUtil::ShowLocalMedia(v.bg, kBadVideo, "v", false, {}, {}, true);
             // Waits until the failed request has given up its texture; otherwise PlayCurrentVideo
             // would meet a video that is still preparing, which is another case.
             EXPECT_TRUE(Pump([&] { return !v.player->targetTexture; }));
             return v.bg;
         },
         false},
        {"its file went missing", [this] { return MakeLeftOver(File("gone.mp4")).bg; }, true},
        {"its file is no MP4", [this] { return MakeLeftOver(File("matroska.mp4")).bg; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* bg = c.container();
        int started = 0, ended = 0, failed = 0;
        ShowPhotoUtil::PlayCurrentVideo(bg, [&] { ++started; }, [&] { ++ended; }, true, [&] { ++failed; });
        ASSERT_TRUE(Pump([&] { return failed > 0; }));
        // Pumping on after the first failure callback would expose a second one, or a start that
        // comes late.
        Frames(5);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(ended, 0);
        if (c.keepsTexture) {
            auto* player = bg->gameObject()->Find("video")->GetComponent<VideoPlayer>();
            EXPECT_TRUE(player->targetTexture) << "kept for a later try";
        }
    }
}

// A request that was replaced must not report failure either, because its caller no longer owns
// the container. Both parts share the counters, which are checked at the end.
TEST_F(ShowPhotoUtilTest, PlayCurrentVideoSaysNothingOnceANewerRequestTookOver) {
    // Superseded while it prepares a file that is gone.
    View gone = MakeLeftOver(File("gone.mp4"));
    bool errorArrived = false;
    // The player's own error event marks the moment when the old request would have reported its
    // failure; without waiting for it, the zero count would prove little.
    gone.player->errorReceived.AddListener([&](VideoPlayer*, std::string) { errorArrived = true; });
    int failed = 0, started = 0;
    ShowPhotoUtil::PlayCurrentVideo(gone.bg, [&] { ++started; }, {}, false, [&] { ++failed; });
    ShowPhotoUtil::ShowLocalMedia(gone.bg, 0, "v", false, {}, {}, false);
    ASSERT_TRUE(Pump([&] { return errorArrived; }));
    Frames(5);

    // Superseded while it waits for its hidden container to be shown.
    View hidden = MakeLeftOver(File("clip.mp4"));
    hidden.bg->gameObject()->SetActive(false);
    ShowPhotoUtil::PlayCurrentVideo(hidden.bg, [&] { ++started; }, {}, false, [&] { ++failed; });
    // Lets the request settle into waiting before it is replaced. The clip exists, so a request
    // that wrongly woke up once the container is shown would be able to prepare it.
    Frames(3);
    ShowPhotoUtil::ShowLocalMedia(hidden.bg, 0, "v", false, {}, {}, false);
    Frames(3);
    hidden.bg->gameObject()->SetActive(true);
    Frames(5);

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(hidden.player->isPrepared()) << "it never went on to prepare";
}

// Preparation is put off while the container is inactive and begins by itself once it is
// activated, without a second request.
TEST_F(ShowPhotoUtilTest, AVideoInAHiddenContainerWaitsUntilItIsShown) {
    View v = MakeContainer(200, 150);
    v.bg->gameObject()->SetActive(false);
    int started = 0;
    ShowPhotoUtil::ShowLocalMedia(v.bg, kClip, "v", false, [&] { ++started; }, {}, false);
    host_->loop().Advance(1);
    EXPECT_FALSE(v.player->isPrepared());
    EXPECT_EQ(v.raw->color().a, 0);
    v.bg->gameObject()->SetActive(true);
    ASSERT_TRUE(Pump([&] { return started == 1; }));
    EXPECT_TRUE(v.player->isPlaying());
}

// The link returns a task that has already failed, so the error comes out during the call itself
// and the log can be read without pumping. Exactly one error entry is expected.
TEST_F(ShowPhotoUtilTest, AnErrorEscapingARequestIsLoggedWhereItStarted) {
    LogCapture log;
    ShowPhotoUtil::Links().LocalFileBytes.Wire([](int, const std::string&) {
        return Task<MaybeBytes>::FromException(std::make_exception_ptr(std::runtime_error("disk on fire")));
    });
    View v = MakeContainer(200, 200);
    ShowPhotoUtil::ShowLocalMedia(v.bg, kWide, "l", false, {}, {}, false);
    EXPECT_TRUE(log.Contains("ShowLocalMedia failed: disk on fire"));
    EXPECT_EQ(log.Count(qg::Log::Level::Error), 1);
    EXPECT_FALSE(Shown(v.img));
}

// The id may come with separators or leading dots, and the name must still be a single visible
// entry in the album folder. An extension that the id already has wins over the kind: "clip.mp4"
// with "png" stays "clip.mp4".
TEST_F(ShowPhotoUtilTest, GalleryNamesStayInsideTheAlbum) {
    struct Case {
        const char* id;
        const char* kind;
        const char* name;  // "" when only checked for safety
    };
    const Case cases[] = {{"a/b", "png", "a_b.png"}, {"42", "v", "42.mp4"},  {"42", "mp4", "42.mp4"},
                          {"42", "l", "42.png"},     {"clip.mp4", "png", "clip.mp4"}, {"../x", "png", ""},
                          {".hidden", "png", ""},    {"..", "mp4", ""}};
    for (const Case& c : cases) {
        const std::string name = ShowPhotoUtil::GetGalleryFileName(c.id, c.kind);
        if (*c.name) {
            EXPECT_EQ(name, c.name) << c.id;
        }
        EXPECT_EQ(name.find('/'), std::string::npos) << c.id;
        EXPECT_NE(name.front(), '.') << c.id;
    }
    // A blank id is named after the local time.
    const std::string stamped = ShowPhotoUtil::GetGalleryFileName("  ", "mp4");
    // Fourteen digits and the four characters of ".mp4" make 18. The id consists of two spaces, so
    // blank is judged after trimming.
    ASSERT_EQ(stamped.size(), 14u + 4u);
    EXPECT_TRUE(std::all_of(stamped.begin(), stamped.begin() + 14, [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_TRUE(stamped.ends_with(".mp4"));
}

// The file name takes its extension from what is stored and not from the kind asked for: photo 1
// with an empty photo type is requested as "png" but lands as "1.jpg".
TEST_F(ShowPhotoUtilTest, SavePicsToPhoneSavesTheStoredFileIntoItsAlbum) {
    qgtest::TempDir gallery("qg-gallery");
    qg::AppSettings::Set("gallery_dir", gallery.Path().string());
    struct Case {
        int id;
        const char* kind;
        const char* photoType;
        bool saved;
        const char* file;
    };
    const Case cases[] = {{kWide, "png", "l", true, "1.png"},   {kClip, "v", "", true, "7.mp4"},
                          {kWide, "png", "", true, "1.jpg"},    // the small picture, a JPEG
                          {0, "png", "l", false, ""},           {kMissing, "png", "l", false, ""},
                          {kMissing, "mp4", "", false, ""},     {kGarbage, "png", "l", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + c.kind + c.photoType);
        // Optional, so that an answer of false can be told from no answer yet; the failing cases
        // have to call back too.
        std::optional<bool> outcome;
        ShowPhotoUtil::SavePicsToPhone(c.id, c.kind, c.photoType, [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(Pump([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.saved);
        if (c.saved) {
            EXPECT_TRUE(fs::exists(gallery.Path() / ShowPhotoUtil::GalleryAlbumName / c.file));
        }
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(gallery.Path() / ShowPhotoUtil::GalleryAlbumName))
        ++files;
    // Three of the seven cases save a file, under three different names. A larger count would mean
    // that a refused case left something in the album.
    EXPECT_EQ(files, 3u);
    qg::AppSettings::Set("gallery_dir", "");
}
