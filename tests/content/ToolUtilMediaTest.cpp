/*
 * Runs the photo and video display helpers on real scene objects and checks what ends up visible,
 * where it came from and what is left in the cache, texture pool or album. The display tests place
 * files in a cache folder, build a Display, call a helper and pump the host's loop until its task
 * completes. The server hands out one small picture, answers 404 for other media and leaves photo
 * API calls without content, so any other file shown in those tests has to come from the cache.
 */
#include "content/ToolUtilMedia.h"

#include "content/ContentFileName.h"
#include "content/ImageLoader.h"
#include "content/PhotoLoader.h"
#include "content/PhotoTestServer.h"
#include "content/RenderTexturePool.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/Input.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/Files.h"
#include "platform/ui/RawImage.h"
#include "support/TestSupport.h"
#include "support/VideoClip.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using qg::GameObject;
using qg::RawImage;
using qg::Task;
using qg::Transform;
using qg::VideoPlayer;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

class ToolUtilMediaTest : public ::testing::Test {
protected:
    // Plain pointers to objects created under the canvas: `root` holds the img, video and loading
    // children, and the player and videoImage sit together on the video object.
    struct Display {
        GameObject* root = nullptr;
        RawImage* bg = nullptr;
        Transform* video = nullptr;
        VideoPlayer* player = nullptr;
        RawImage* videoImage = nullptr;
        GameObject* loading = nullptr;
    };

    // The media files are made once for the whole suite and only read or copied by the tests. The
    // pictures differ in size, 300x100 and 100x200, so the size on screen tells which one was
    // shown.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        files_ = std::make_unique<qgtest::TempDir>("qg-media");
        const fs::path& d = files_->Path();
        auto red = [](int, int) { return qg::Pixel{200, 40, 40, 255}; };
        ASSERT_TRUE(rendertest::WritePicture(d / "wide.png", 300, 100, red));
        ASSERT_TRUE(rendertest::WritePicture(d / "tall.png", 100, 200, red));
        ASSERT_TRUE(qgtest::WriteVideoClip(d / "clip.mp4", {}));
        // A PNG signature and header, then nothing a decoder can use.
        std::string broken("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0broken", 35);
        std::ofstream(d / "broken.png", std::ios::binary) << broken;
        // The explicit length 12 keeps the leading zero bytes, which would otherwise end the
        // string at once. The literal is in two pieces because the hex escape would otherwise take
        // the f of ftyp as another digit.
        std::ofstream(d / "broken.mp4", std::ios::binary) << std::string("\0\0\0\x18" "ftypisom", 12) << "no video";
    }
    static void TearDownTestSuite() { files_.reset(); }
    static fs::path File(const std::string& name) { return files_->Path() / name; }
    static Bytes Read(const std::string& name) { return rendertest::ReadBytes(File(name)); }

    void SetUp() override {
        // The pool is shared by the whole process, and one test compares textures by address, so
        // leftovers of an earlier test must not be handed out.
        RenderTexturePool::Instance().Clear();
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
        qg::AppSettings::Set("gallery_dir", (host.dataDir() / "pictures").string());
        canvas_ = host.engine().CreateCanvasRoot("Canvas", 0);
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            if (seen.path == "/media/small.png") res.set_content(std::string(small_.begin(), small_.end()), "image/png");
            else if (!seen.path.starts_with("/api")) res.status = 404;  // the photo API answers nothing
        });
    }
    // Runs before the members are destroyed, so pooled textures go while the host still exists.
    void TearDown() override { RenderTexturePool::Instance().Clear(); }

    Display MakeDisplay() {
        Display d;
        d.root = GameObject::Create("Img", canvas_->transform());
        GameObject* img = GameObject::Create("img", d.root->transform());
        img->transform()->SetSizeDelta({400, 300});
        d.bg = img->AddComponent<RawImage>();
        GameObject* video = GameObject::Create("video", d.root->transform());
        video->transform()->SetSizeDelta({400, 300});
        d.video = video->transform();
        d.player = video->AddComponent<VideoPlayer>();
        d.videoImage = video->AddComponent<RawImage>();
        d.loading = GameObject::Create("loading", d.root->transform());
        return d;
    }
    static void Copy(const std::string& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(File(from), to, fs::copy_options::overwrite_existing);
    }
    // The level photo set that gives photo `id` its URLs.
    void KnowPhoto(int id, const std::string& small) {
        V4PhotoItem set;
        set.Items["girl"] = {V4PhotoInfo{id, server.Url("/media/large.png"), small, "", "h", ""}};
        V4PhotoManager::Instance()->SavePhotoItem(1, set);
    }
    bool Finish(const Task<void>& task) { return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20); }

    static bool Active(GameObject* o) { return o->activeSelf(); }
    static bool Active(Transform* t) { return t->gameObject()->activeSelf(); }
    // The picture shown by bg, as width x height.
    static std::string Shown(RawImage* image) {
        if (!image->texture().Valid()) return "none";
        return std::to_string(image->texture().Width()) + "x" + std::to_string(image->texture().Height());
    }
    // Checks that a video display is playing `path` into a pooled texture, with bg and loading gone.
    void ExpectVideo(const Display& d, const std::string& path) {
        EXPECT_TRUE(Active(d.video));
        EXPECT_FALSE(Active(d.bg->gameObject()));
        EXPECT_FALSE(Active(d.loading));
        EXPECT_EQ(d.player->url, path);
        // Fatal because the next line dereferences the texture. It leaves only this helper; the
        // calling test goes on.
        ASSERT_TRUE(d.player->targetTexture);
        EXPECT_EQ(d.videoImage->texture(), d.player->targetTexture->texture());
        EXPECT_TRUE(host.loop().PumpUntil([&] { return d.player->isPrepared(); }, 20));
    }

    static inline std::unique_ptr<qgtest::TempDir> files_;
    PhotoTestServer server{kKey};  // before the host, which closes its connections first
    qgtest::LogCapture log;
    qg::HeadlessHost host;
    GameObject* canvas_ = nullptr;
    Bytes small_ = Read("tall.png");
};

} // namespace

// With no cached video, a request for one falls back to a picture: photo 12 asked for as v gives
// the large 300x100 one when isFull is set, and mp4 without it gives the small 100x200 one. Asking
// for s with isFull, or l without it, still gives the small and the large one.
TEST_F(ToolUtilMediaTest, ShowPhotoCharacterShowsTheVideoOnlyWhenCachedElseThePicture) {
    // Photo 11: a cached video. Photo 12: cached large picture, small one on the server.
    Copy("clip.mp4", V4PhotoLoader::CacheDir() / "11_v.mp4");
    Copy("wide.png", V4PhotoLoader::CacheDir() / "12_l.png");
    KnowPhoto(12, server.Url("/media/small.png"));

    Display cached = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoCharacter(cached.bg, cached.video, cached.loading, 11, "v", false, true)));
    ExpectVideo(cached, (V4PhotoLoader::CacheDir() / "11_v.mp4").string());
    EXPECT_FALSE(cached.player->isPlaying());  // held on its first picture

    struct Case {
        const char* type;
        bool isFull;
        const char* shown;
    } cases[] = {{"v", true, "300x100"}, {"mp4", false, "100x200"}, {"s", true, "100x200"}, {"l", false, "300x100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.isFull ? " full" : ""));
        Display d = MakeDisplay();
        ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoCharacter(d.bg, d.video, d.loading, 12, c.type, c.isFull, false)));
        EXPECT_EQ(Shown(d.bg), c.shown);
        EXPECT_TRUE(Active(d.bg->gameObject()));
        EXPECT_FALSE(Active(d.video));
        EXPECT_FALSE(Active(d.loading));
        EXPECT_TRUE(d.player->url.empty());
    }
    // Ids below 1, and a download that fails, leave the loading object up and show nothing.
    for (int id : {0, -3, 13}) {
        // Photo 13 is in neither the cache nor the photo set, so it has nothing to load.
        SCOPED_TRACE(id);
        Display d = MakeDisplay();
        ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoCharacter(d.bg, d.video, d.loading, id, "s", false, false)));
        EXPECT_EQ(Shown(d.bg), "none");
        EXPECT_TRUE(Active(d.loading));
    }
}

TEST_F(ToolUtilMediaTest, UnusableCachedFilesAreRemovedSoTheNextRequestFetchesThemAgain) {
    Copy("broken.png", V4PhotoLoader::CacheDir() / "21_l.png");
    Copy("broken.mp4", V4PhotoLoader::CacheDir() / "22_v.mp4");

    Display picture = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoCharacter(picture.bg, picture.video, picture.loading, 21, "l", false, false)));
    EXPECT_EQ(Shown(picture.bg), "2x2");  // a blank picture in its place
    EXPECT_FALSE(fs::exists(V4PhotoLoader::CacheDir() / "21_l.png"));

    Display video = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoCharacter(video.bg, video.video, video.loading, 22, "v", false, false)));
    // Unlike the picture, a broken video may be noticed only after the display task has ended, so
    // the deletion has to be waited for.
    EXPECT_TRUE(host.loop().PumpUntil([] { return !fs::exists(V4PhotoLoader::CacheDir() / "22_v.mp4"); }, 20));
}

// The handle alone does not say whether the photo is a video, and the API gives no answer here, so
// for hv and hp the cached file must settle it. With a record that has a video, the video is shown
// although the type argument is s.
TEST_F(ToolUtilMediaTest, ShowPhotoByHandleAndShowPhotoUIByRecord) {
    Copy("clip.mp4", PhotoLoader::CacheFilePath("hv", "v", "mp4"));
    Copy("wide.png", PhotoLoader::CacheFilePath("hp", "l", "png"));

    Display video = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhoto(video.bg, video.video, video.loading, "hv", false)));
    ExpectVideo(video, PhotoLoader::CacheFilePath("hv", "v", "mp4").string());

    Display picture = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhoto(picture.bg, picture.video, picture.loading, "hp", false)));
    EXPECT_EQ(Shown(picture.bg), "300x100");
    EXPECT_FALSE(Active(picture.video));
    EXPECT_FALSE(Active(picture.loading));

    // Not cached and the lookup gives no type: the picture branch, whose download fails.
    for (const char* hid : {"", "unknown"}) {
        Display d = MakeDisplay();
        ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhoto(d.bg, d.video, d.loading, hid, false)));
        EXPECT_EQ(Shown(d.bg), "none");
        EXPECT_TRUE(Active(d.loading));
        // For "" both sides are true, for "unknown" both are false.
        EXPECT_EQ(Active(d.video), std::string(hid).empty());  // untouched for an empty handle
    }

    ImageInfo videoInfo{31, "", "", server.Url("/media/none.mp4"), "h31"};
    PhotoItem videoItem("girl", std::make_shared<ImageInfoDetail>(ImageInfoDetail{videoInfo, ""}));
    ImageInfo pictureInfo{32, "", server.Url("/media/small.png"), "", "h32"};
    PhotoItem pictureItem("girl", std::make_shared<ImageInfoDetail>(ImageInfoDetail{pictureInfo, ""}));
    // The cache name is built from the item's own text for v, not from the type s passed below; a
    // name made from s would miss this file.
    Copy("clip.mp4", ImageLoader::CacheFilePath(ContentFileName::Safe(videoItem.ToString("v")), "mp4"));

    Display ui = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoUI(ui.bg, ui.video, ui.loading, videoItem, "s", false)));
    ExpectVideo(ui, ImageLoader::CacheFilePath(ContentFileName::Safe(videoItem.ToString("v")), "mp4").string());

    Display uiPicture = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoUI(uiPicture.bg, uiPicture.video, uiPicture.loading, pictureItem, "s", false)));
    EXPECT_EQ(Shown(uiPicture.bg), "100x200");  // downloaded
    EXPECT_FALSE(Active(uiPicture.video));
    EXPECT_FALSE(Active(uiPicture.loading));

    Display none = MakeDisplay();
    ASSERT_TRUE(Finish(ToolUtilMedia::ShowPhotoUI(none.bg, none.video, none.loading, std::nullopt, "s", false)));
    EXPECT_TRUE(Active(none.loading));
}

// The larger of the two scales is used. The wide picture has 400/300 and 300/100, so it grows by 3
// to 900x300; the tall one has 400/100 and 300/200, so it grows by 4 to 400x800.
TEST_F(ToolUtilMediaTest, CoverFitGrowsToCoverTheBoxWithThePicturesShape) {
    struct Case {
        const char* picture;
        float w, h;
    } cases[] = {{"wide.png", 900, 300}, {"tall.png", 400, 800}};  // 300x100 and 100x200 in 400 x 300
    for (const Case& c : cases) {
        // The call changes the image's own size, so a reused display would start the second case
        // from 900x300 instead of 400x300.
        Display d = MakeDisplay();
        d.bg->SetTexture(qg::PictureDecoder::DecodeNow(Read(c.picture)));
        ToolUtilMedia::SetRawImgRenderMode(d.bg, false);
        EXPECT_FLOAT_EQ(d.bg->rectTransform()->size().x, c.w) << c.picture;
        EXPECT_FLOAT_EQ(d.bg->rectTransform()->size().y, c.h) << c.picture;
    }
}

// Follows two textures by address from player to pool and back. Get hands out a returned texture
// again for the same size and format, so receiving the same address proves that it was given back.
TEST_F(ToolUtilMediaTest, VideoReleaseReturnsTheTextureToThePool) {
    ToolUtilMedia::VideoRelease(nullptr);
    Display d = MakeDisplay();
    ToolUtilMedia::ShowVideoPic(d.video, File("clip.mp4").string(), false, false, {});
    const qg::RenderTexture* first = d.player->targetTexture.get();
    ASSERT_TRUE(first);
    // Switching videos hands the old texture back at once.
    ToolUtilMedia::ShowVideoPic(d.video, File("clip.mp4").string(), false, false, {});
    const qg::RenderTexture* second = d.player->targetTexture.get();
    EXPECT_NE(second, first);
    // `again` keeps the first texture checked out, so the later Get cannot be satisfied with it
    // and has to return the second.
    auto again = RenderTexturePool::Instance().Get(qg::Screen::width(), qg::Screen::height(),
                                                   qg::RenderTextureFormat::Default, 0, 1);
    EXPECT_EQ(again.get(), first);

    ToolUtilMedia::VideoRelease(d.video);
    EXPECT_EQ(d.player->targetTexture.get(), second);  // kept by the player
    // VideoRelease leaves the texture with the player; it goes back to the pool when the player is
    // destroyed. Destroying at once, not later, lets the next Get find it.
    GameObject::DestroyImmediate(d.root);
    auto reused = RenderTexturePool::Instance().Get(qg::Screen::width(), qg::Screen::height(),
                                                    qg::RenderTextureFormat::Default, 0, 1);
    EXPECT_EQ(reused.get(), second);
}

// A video is saved from its path, a picture from its bytes. Failures call back with false, except
// for a picture without bytes, which gets no callback.
TEST_F(ToolUtilMediaTest, DownloadPicsSavesIntoTheAlbumAndReportsEveryFailure) {
    fs::path album = qg::Gallery::AlbumFolder("Quenby");
    struct Case {
        const char* name;
        std::string path;
        std::optional<Bytes> tex;
        std::string id;
        const char* type;
        std::optional<bool> outcome;  // none: never called back
        std::string savedAs;
    } cases[] = {
        {"video", File("clip.mp4").string(), std::nullopt, "501", "mp4", true, "501.mp4"},
        {"picture", "", Read("wide.png"), "502", "png", true, "502.png"},
        {"odd name", "", Read("wide.png"), "../x y", "png", true, ContentFileName::Safe("../x y") + ".png"},
        {"no cached video", "", std::nullopt, "503", "mp4", false, ""},
        {"missing video file", File("gone.mp4").string(), std::nullopt, "504", "mp4", false, ""},
        {"picture that does not decode", "", Read("broken.png"), "505", "png", false, ""},
        {"no picture", "", std::nullopt, "506", "png", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = fs::exists(album) ? std::distance(fs::directory_iterator(album), {}) : 0;
        std::optional<bool> outcome;
        // Becomes false only once the call has returned, so a callback run from inside the call
        // fails the check; it must come later, from the loop.
        bool calledInside = true;
        ToolUtilMedia::DownloadPics(c.path, c.tex, c.id, c.type, [&](bool ok) {
            outcome = ok;
            EXPECT_FALSE(calledInside);
        });
        calledInside = false;
        // The condition asks whether an outcome is expected, not whether it is true: an expected
        // false also waits up to 10. With no callback to wait for, 0.3 is simply the time given
        // for a wrong one to turn up.
        host.loop().PumpUntil([&] { return outcome.has_value(); }, c.outcome ? 10 : 0.3);
        EXPECT_EQ(outcome, c.outcome);
        auto after = fs::exists(album) ? std::distance(fs::directory_iterator(album), {}) : 0;
        // Each id is new to the album, so a success adds exactly one file, and a failure must not
        // leave a partial one behind.
        EXPECT_EQ(after - before, c.savedAs.empty() ? 0 : 1);
        if (!c.savedAs.empty()) {
            EXPECT_TRUE(fs::exists(album / c.savedAs));
        }
    }

    // A gallery that refuses the write.
    qg::AppSettings::Set("gallery_dir", File("wide.png").string());
    std::optional<bool> outcome;
    // The picture itself is good and the gallery folder is now a regular file, so only the write
    // can fail.
    ToolUtilMedia::DownloadPics("", Read("wide.png"), "507", "png", [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(host.loop().PumpUntil([&] { return outcome.has_value(); }, 10));
    EXPECT_FALSE(*outcome);
}
