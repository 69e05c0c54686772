// The real game against the local content server: the start scene takes the server's
// configuration, level 1's photo set is fetched and cached, and the first photo of the set shows
// in a photo container, as the screenshot of the screen proves.
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "content-server/ContentServer.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Image.h"
#include "startup/StartScene.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Colour of the backdrop behind the photo container: whatever the container shows must differ.
constexpr qg::Pixel kBackdrop{0x20, 0x40, 0x60, 0xFF};
// The container, in canvas units (1080 x 1920, origin at the centre).
constexpr float kFrameWidth = 600;
constexpr float kFrameHeight = 900;

Bytes ReadFile(const fs::path& path) { return qg::Files::ReadAllBytes(path); }

// The server file a media URL of this server names.
fs::path ServerFile(const qg::ContentServer& server, const std::string& url) {
    const std::string prefix = server.BaseUrl() + "/media/";
    if (!url.starts_with(prefix)) return {};
    return server.MediaDir() / url.substr(prefix.size());
}

int Diff(const qg::Pixel& a, const qg::Pixel& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

qg::Pixel At(const qg::PictureDecoder::Picture& picture, int x, int y) {
    x = std::clamp(x, 0, picture.width - 1);
    y = std::clamp(y, 0, picture.height - 1);
    const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A backdrop over the page layer with the container in its middle: "img" for pictures and
// "video" for videos, cut to the container by a mask.
qg::GameObject* BuildPhotoFrame() {
    const auto tree = qg::Templates::Json::parse(R"({
        "name": "PhotoBackdrop",
        "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]},
        "components": [{"type": "Image", "color": "#204060"}],
        "children": [{
            "name": "PhotoFrame",
            "rect": {"size": [600, 900]},
            "components": [{"type": "RectMask2D"}],
            "children": [
                {"name": "img", "components": [{"type": "Image"}]},
                {"name": "video", "active": false, "components": [{"type": "RawImage"}]}
            ]
        }]
    })");
    qg::GameObject* backdrop = qg::Templates::Build(tree, GameLayout::PageLayout().Get());
    qg::GameObject* frame = backdrop ? backdrop->Find("PhotoFrame") : nullptr;
    // The player has no template name; the display finds it beside the RawImage.
    if (frame) frame->Find("video")->AddComponent<qg::VideoPlayer>();
    return frame;
}

// One server for the whole program: its media are generated once, into a folder of its own.
class PhotoContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* argv[] = {"startup_tests"};
        qg::AppSettings::Load(1, argv);  // the server reads the request key and the resources
        serverData_ = std::make_unique<qgtest::TempDir>("qg-photo-server");
        qg::ContentServer::Options options;
        options.port = 0;
        options.dataDir = serverData_->Path();
        server_ = std::make_unique<qg::ContentServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        server_.reset();
        serverData_.reset();
    }

    static inline std::unique_ptr<qgtest::TempDir> serverData_;
    static inline std::unique_ptr<qg::ContentServer> server_;
};

TEST_F(PhotoContentTest, LevelOnePhotoSetIsFetchedCachedAndShown) {
    qg::ContentServer& server = *server_;
    server.ResetCounters();
    qg::HeadlessHost host;
    qg::AppSettings::Set("server_url", server.ApiUrl());
    qg::AppSettings::Set("device_server_url", server.BaseUrl());
    GameDataManager::Instance().SeverUrl = server.ApiUrl();  // the manager outlives a test's run
    qg::SettingsStore::Main().SetString("InstallType", "Non-organic");  // asks at once
    StartScene::Build(host.engine());
    host.loop().RunFrames(1);
    ASSERT_TRUE(host.loop().PumpUntil([] { return GameConst::isGetConfig(); }, 20));

    // The server's own copy: its media URLs name the port it really listens on.
    EXPECT_GE(server.RequestCount("/api"), 1);
    ASSERT_TRUE(GameConst::gameConfig());
    const auto& sounds = GameConst::gameConfig()->SUrls;
    ASSERT_FALSE(sounds.empty());
    EXPECT_TRUE(std::all_of(sounds.begin(), sounds.end(),
                            [&](const std::string& url) { return url.starts_with(server.BaseUrl() + "/media/"); }))
        << sounds.front();

    // The loading overlay preloads the photo set of the current level once the configuration
    // is in.
    const std::string tag = GameDataManager::Links().GetCharacterTag(1);
    ASSERT_FALSE(tag.empty());

    // The set arrives and is written to "photoItems.json"; then its files are fetched, photo by
    // photo, video then small picture.
    const fs::path cache = host.dataDir() / V4PhotoLoader::CacheFolder;
    auto cached = [&](int id, const char* name) { return fs::exists(cache / (std::to_string(id) + name)); };
    auto allCached = [&] {
        auto set = V4PhotoManager::Instance()->GetPhotoItem(1);
        if (!set || !set->Items.contains(tag)) return false;
        for (const V4PhotoInfo& photo : set->Items.at(tag))
            if (!cached(photo.id, "_s.png") || (!photo.v.empty() && !cached(photo.id, "_v.mp4"))) return false;
        return true;
    };
    ASSERT_TRUE(host.loop().PumpUntil(allCached, 60));
    const std::vector<V4PhotoInfo> photos = V4PhotoManager::Instance()->GetPhotoItem(1)->Items.at(tag);
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(server.RequestCount("/api/m/v4/ul"), 1);
    const qg::Json request = qg::Json::parse(server.LastRequestBody("/api/m/v4/ul").value_or("null"));
    EXPECT_EQ(request.value("rl", qg::Json()), qg::Json::array({tag}));
    EXPECT_EQ(request.value("n", 0), 3);

    // The stored file holds the set under level 1, in server order.
    const fs::path stored = host.dataDir() / V4PhotoManager::FileName;
    ASSERT_TRUE(host.loop().PumpUntil([&] { return fs::exists(stored); }, 10));
    const qg::Json file = qg::Json::parse(qg::Files::TryReadAllText(stored).value_or("null"), nullptr, false);
    ASSERT_TRUE(file.is_object()) << stored;
    const qg::Json& list = file["1"]["Items"][tag];
    ASSERT_TRUE(list.is_array()) << file.dump();
    ASSERT_EQ(list.size(), photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(list[i].value("id", 0), photos[i].id);
        EXPECT_EQ(list[i].value("s", std::string()), photos[i].s);
        EXPECT_EQ(list[i].value("v", std::string()), photos[i].v);
    }

    // The cached files are exactly the server's.
    const V4PhotoInfo& first = photos.front();
    ASSERT_GT(first.id, 0);
    ASSERT_FALSE(first.v.empty());
    const Bytes small = ReadFile(cache / (std::to_string(first.id) + "_s.png"));
    EXPECT_FALSE(small.empty());
    EXPECT_EQ(small, ReadFile(ServerFile(server, first.s))) << first.s;
    EXPECT_EQ(ReadFile(cache / (std::to_string(first.id) + "_v.mp4")), ReadFile(ServerFile(server, first.v))) << first.v;

    // The first photo shows in a container of a screen.
    GameConst::PageMgr()->hideLoading();  // the overlay gives way once the start-up is done
    qg::GameObject* frame = BuildPhotoFrame();
    ASSERT_NE(frame, nullptr);
    auto* img = frame->Find("img")->GetComponent<qg::Image>();
    ShowPhotoUtil::ShowLocalMedia(frame->transform(), first.id, "s", false, {}, {}, false);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return img->texture().Valid(); }, 20));
    host.loop().RunFrames(1);

    qg::AutomationDriver driver(host.engine());
    std::ostringstream out;
    const fs::path shot = host.dataDir() / "level1-first-photo.png";
    ASSERT_EQ(driver.Execute("screenshot " + shot.string(), out), "ok");
    const auto screen = qg::PictureDecoder::DecodeToRgba(ReadFile(shot));
    ASSERT_TRUE(screen);
    const auto source = qg::PictureDecoder::DecodeToRgba(small);
    ASSERT_TRUE(source);

    // Canvas units to screenshot pixels; the picture covers the container, centred.
    const double unit = screen->width / 1080.0;
    const double frameX0 = screen->width / 2.0 - kFrameWidth / 2 * unit;
    const double frameY0 = screen->height / 2.0 - kFrameHeight / 2 * unit;
    const double cover = std::max(kFrameWidth / source->width, kFrameHeight / source->height) * unit;
    const double pictureX0 = screen->width / 2.0 - source->width * cover / 2;
    const double pictureY0 = screen->height / 2.0 - source->height * cover / 2;
    int samples = 0, onBackdrop = 0;
    long long difference = 0;
    std::set<int> colours;
    for (double fy = 0.03; fy < 1; fy += 0.05) {
        for (double fx = 0.03; fx < 1; fx += 0.05) {
            const double x = frameX0 + fx * kFrameWidth * unit;
            const double y = frameY0 + fy * kFrameHeight * unit;
            const qg::Pixel seen = At(*screen, static_cast<int>(x), static_cast<int>(y));
            const qg::Pixel expected =
                At(*source, static_cast<int>((x - pictureX0) / cover), static_cast<int>((y - pictureY0) / cover));
            ++samples;
            if (Diff(seen, kBackdrop) < 12) ++onBackdrop;
            difference += Diff(seen, expected);
            colours.insert((seen.r >> 4) << 8 | (seen.g >> 4) << 4 | (seen.b >> 4));
        }
    }
    EXPECT_EQ(onBackdrop, 0) << "of " << samples << " samples in the container";
    EXPECT_LT(difference / samples, 30) << "mean difference from the photo, per sample (sum of channels)";
    EXPECT_GE(colours.size(), 8u) << "a photo, not a flat fill";
    // Around the container the backdrop is left as it was.
    EXPECT_LT(Diff(At(*screen, static_cast<int>(frameX0) - 10, screen->height / 2), kBackdrop), 12);
    EXPECT_LT(Diff(At(*screen, screen->width / 2, static_cast<int>(frameY0) - 10), kBackdrop), 12);

    // The cached video plays in the same container, paused on its first frame.
    bool videoShown = false;
    ShowPhotoUtil::ShowLocalMedia(frame->transform(), first.id, "v", false, [&] { videoShown = true; }, {}, true);
    EXPECT_TRUE(host.loop().PumpUntil([&] { return videoShown; }, 20));
}

} // namespace
