// Downloaded tile faces against the local game server: one download per face, the disk and
// memory caches, the preload's range, the limits of a download, and a damaged cache file.
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "board/MapItemIconLoader.h"
#include "content-server/ContentServer.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Files.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the tile face loader against a real local content server and checks where each face came
// from by counting the server's requests. The server and its folder are shared by the whole suite,
// while every test gets its own host and freshly parsed configuration through StartRun, which a
// test may call again to act out the next start of the game. Loader tasks finish only while the
// host's loop is pumped, so tests pass them through Await. Request counters survive StartRun and
// are reset in SetUp or by the test itself.
class MapItemIconLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* argv[] = {"startup_tests"};
        qg::AppSettings::Load(1, argv);
        serverData_ = std::make_unique<qgtest::TempDir>("qg-face-server");
        qg::ContentServer::Options options;
        // Port 0 lets the system pick a free port, so tests take the address from BaseUrl() or
        // Port().
        options.port = 0;
        options.dataDir = serverData_->Path();
        options.media.pictures = 0;  // only the tile faces are wanted here
        options.media.videos = 0;
        server_ = std::make_unique<qg::ContentServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from.
        server_.reset();
        serverData_.reset();
    }
    void SetUp() override {
        server_->ClearMisbehaviour();
        server_->ResetCounters();
        StartRun();
    }
    void TearDown() override {
        // Waits up to 10 s for open requests, so that none finishes into a host that is already
        // gone.
        host_->loop().PumpUntil([] { return qg::HttpClient::Main().InFlight() == 0; }, 10);
        host_.reset();
        // Settings are loaded once per suite, so the 1 s limit of the stalled download test would
        // otherwise stay for later tests.
        qg::AppSettings::Set("tile_face_timeout_seconds", "10");
    }
    // A fresh run (memory and data folder), GameId 100, faces for kinds 0 to count - 1.
    void StartRun(int count = 16, int gameId = 100) {
        // A second run within a test first ends the one before it; in SetUp there is no host yet
        // and this is skipped.
        if (host_) TearDown();
        host_ = std::make_unique<qg::HeadlessHost>();
        auto text = qg::Resources::LoadText("Config/gameConfig");
        ASSERT_TRUE(text);
        // Parsing anew drops the URLs and GameId that an earlier run or test put in.
        GameConst::gameConfig() = GameConfig::Parse(*text);
        ASSERT_TRUE(GameConst::gameConfig());
        GameConst::gameConfig()->GameId = gameId;
        GameConst::gameConfig()->itemIconUrl.clear();
        for (int kind = 0; kind < count; ++kind) GameConst::gameConfig()->itemIconUrl.push_back(FaceUrl(kind));
    }
    static std::string FacePath(int kind) {
        char name[32];
        // Sixteen files serve any number of kinds: kind 17 gives tile_01.png. A preload that went
        // past kind 15 would therefore succeed and show up in the request count.
        std::snprintf(name, sizeof name, "/media/tiles/tile_%02d.png", kind % 16);
        return name;
    }
    static std::string FaceUrl(int kind) { return server_->BaseUrl() + FacePath(kind); }
    static std::vector<std::uint8_t> ServedBytes(int kind) {
        // Without substr(1) the path would be absolute, and joining it would discard DataDir().
        return qg::Files::ReadAllBytes(server_->DataDir() / FacePath(kind).substr(1));
    }
    int FaceRequests() const {
        int n = 0;
        for (auto& [path, count] : server_->RequestCounts())
            if (path.starts_with("/media/tiles/")) n += count;
        return n;
    }
    qg::Texture Await(qg::Task<qg::Texture> task, double seconds = 10) {
        // On a timeout the test fails and gets an empty texture; Result() is read only from a
        // completed task.
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return task.IsCompleted(); }, seconds));
        return task.IsCompleted() ? task.Result() : qg::Texture{};
    }
    void Await(qg::Task<void> task) {
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return task.IsCompleted(); }, 10));
    }
    std::string CacheFile(int kind) { return MapItemIconLoader::GetFilePath(kind, FaceUrl(kind)); }

    static inline std::unique_ptr<qgtest::TempDir> serverData_;
    static inline std::unique_ptr<qg::ContentServer> server_;
    std::unique_ptr<qg::HeadlessHost> host_;
};

} // namespace

TEST_F(MapItemIconLoaderTest, AFaceIsDownloadedOnceThenComesFromMemoryAndInTheNextRunFromItsFile) {
    // Two requests while the download runs share it.
    auto first = MapItemIconLoader::GetOrDownloadSpriteAsync(3);
    // The loop is not pumped between the two calls, so this one meets the first still under way.
    auto second = MapItemIconLoader::GetOrDownloadSpriteAsync(3);
    qg::Texture face = Await(first);
    ASSERT_TRUE(face);
    EXPECT_EQ(Await(second), face);
    EXPECT_EQ(server_->RequestCount(FacePath(3)), 1);
    EXPECT_EQ(MapItemIconLoader::GetIconSprite(3), face);
    EXPECT_EQ(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(3)), face);
    EXPECT_EQ(server_->RequestCount(FacePath(3)), 1);
    // The file holds the bytes as served, under "<kind>_<md5 of the URL>.bytes".
    const std::string file = CacheFile(3);
    EXPECT_EQ(std::filesystem::path(file).filename(), "3_" + MapItemIconLoader::GetMd5(FaceUrl(3)) + ".bytes");
    // The published MD5 of "abc" pins the digest to lowercase hex; another spelling would change
    // every cache file name.
    EXPECT_EQ(MapItemIconLoader::GetMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_EQ(qg::Files::ReadAllBytes(file), ServedBytes(3));

    // The next run finds the file: no download.
    const std::vector<std::uint8_t> kept = qg::Files::ReadAllBytes(file);
    StartRun();
    MapItemIconLoader::EnsureCacheDir();
    ASSERT_TRUE(qg::Files::WriteAllBytes(CacheFile(3), kept));
    EXPECT_TRUE(MapItemIconLoader::GetIconSprite(3));
    EXPECT_TRUE(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(3)));
    // StartRun leaves the counters alone, so this 1 is still the download of the first run.
    EXPECT_EQ(server_->RequestCount(FacePath(3)), 1);
}

TEST_F(MapItemIconLoaderTest, ACacheFileThatDoesNotDecodeIsReplacedByTheNextDownload) {
    MapItemIconLoader::EnsureCacheDir();
    ASSERT_TRUE(qg::Files::WriteAllText(CacheFile(5), "not a picture"));
    // A damaged file gives no face, and the request below must not take its mere presence for a
    // hit.
    EXPECT_FALSE(MapItemIconLoader::GetIconSprite(5));
    EXPECT_TRUE(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(5)));
    EXPECT_EQ(server_->RequestCount(FacePath(5)), 1);
    EXPECT_EQ(qg::Files::ReadAllBytes(CacheFile(5)), ServedBytes(5));
    // So the next run takes the face from the file.
    const std::vector<std::uint8_t> kept = qg::Files::ReadAllBytes(CacheFile(5));
    StartRun();
    MapItemIconLoader::EnsureCacheDir();
    ASSERT_TRUE(qg::Files::WriteAllBytes(CacheFile(5), kept));
    EXPECT_TRUE(MapItemIconLoader::GetIconSprite(5));
}

TEST_F(MapItemIconLoaderTest, AFaceThatCannotBeWrittenIsStillUsedThisRun) {
    // A file where the cache folder should be: nothing can be written below it.
    ASSERT_TRUE(qg::Files::WriteAllText(MapItemIconLoader::CacheDir(), "in the way"));
    qg::Texture face = Await(MapItemIconLoader::GetOrDownloadSpriteAsync(2));
    ASSERT_TRUE(face);
    // With no file on disk, this face can only come from memory.
    EXPECT_EQ(MapItemIconLoader::GetIconSprite(2), face);
    EXPECT_FALSE(qg::Files::Exists(CacheFile(2)));
}

TEST_F(MapItemIconLoaderTest, ThePreloadFetchesKindsUpToFifteenOncePerRunAndOnlyInTheVariant) {
    struct Case {
        int urls;
        int gameId;
        // 20 URLs stop at kinds 0 to 15, so 16 downloads; 5 URLs give 5; GameId 7 gives none
        // although 16 URLs are set.
        int downloads;
    } cases[] = {{20, 100, 16}, {5, 100, 5}, {0, 100, 0}, {16, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.urls) + " URLs, GameId " + std::to_string(c.gameId));
        StartRun(c.urls, c.gameId);
        // Reset after StartRun, which has waited for the previous case's requests, so none of them
        // is counted here.
        server_->ResetCounters();
        Await(MapItemIconLoader::PreloadForLevelAsync(4));
        EXPECT_EQ(FaceRequests(), c.downloads);
        for (int kind = 0; kind < c.downloads; ++kind) EXPECT_TRUE(MapItemIconLoader::GetIconSprite(kind)) << kind;
        // The first kind past the fetched ones has no face: 16 in the first case, 5 in the second,
        // 0 in the others.
        EXPECT_FALSE(MapItemIconLoader::GetIconSprite(c.downloads));
        // A second preload in the run does nothing.
        Await(MapItemIconLoader::PreloadForLevelAsync(4));
        EXPECT_EQ(FaceRequests(), c.downloads);
    }
    // Even levels of the variant only.
    StartRun();
    EXPECT_TRUE(MapItemIconLoader::ShouldUseDownloadedIcons(4));
    EXPECT_FALSE(MapItemIconLoader::ShouldUseDownloadedIcons(5));
    StartRun(16, 7);
    EXPECT_FALSE(MapItemIconLoader::ShouldUseDownloadedIcons(4));
}

TEST_F(MapItemIconLoaderTest, OnlyWebUrlsAreFetched) {
    // A reference into the current configuration, valid until the next StartRun replaces it.
    auto& urls = GameConst::gameConfig()->itemIconUrl;
    urls[1] = "file:///etc/hostname";
    urls[2] = "ftp://127.0.0.1/tile.png";
    urls[3] = "";
    // The scheme is matched without regard to case, so this one counts as a web URL.
    urls[4] = "HTTP://127.0.0.1:" + std::to_string(server_->Port()) + FacePath(4);
    for (int kind : {1, 2, 3}) {
        EXPECT_FALSE(MapItemIconLoader::GetUrl(kind)) << kind;
        EXPECT_FALSE(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(kind))) << kind;
    }
    // With 16 URLs the valid kinds are 0 to 15; both neighbours give no URL instead of reading
    // outside the list.
    EXPECT_FALSE(MapItemIconLoader::GetUrl(-1));
    EXPECT_FALSE(MapItemIconLoader::GetUrl(16));
    // Must come before the download of kind 4, which does reach the server.
    EXPECT_EQ(FaceRequests(), 0);
    EXPECT_TRUE(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(4)));
}

// libcurl's time limit runs in real time, so the test sets it short; the shipped limit is 10 s.
TEST_F(MapItemIconLoaderTest, AStalledOrOversizedFaceEndsWithoutAFace) {
    qg::AppSettings::Set("tile_face_timeout_seconds", "1");
    server_->SetMisbehaviour("/media/tiles/", {.fault = qg::ContentServer::Fault::Hang});
    // The 6 s wait is longer than the 1 s limit, so the task has to end by itself; Await fails the
    // test if it is still running.
    EXPECT_FALSE(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(6), 6));
    server_->ClearMisbehaviour();
    EXPECT_EQ(MapItemIconLoader::DownloadRequest(FaceUrl(6)).bodyLimitBytes, MapItemIconLoader::kMaxFaceBytes);

    // A face larger than the limit is not taken, nor cached.
    const std::filesystem::path big = server_->DataDir() / "media" / "tiles" / "huge.png";
    // Starts as a real picture and is padded with zeros to 1024 bytes over the limit, so its size
    // is what sets it apart.
    std::vector<std::uint8_t> bytes = ServedBytes(7);
    bytes.resize(MapItemIconLoader::kMaxFaceBytes + 1024, 0);
    ASSERT_TRUE(qg::Files::WriteAllBytes(big, bytes));
    GameConst::gameConfig()->itemIconUrl[7] = server_->BaseUrl() + "/media/tiles/huge.png";
    EXPECT_FALSE(Await(MapItemIconLoader::GetOrDownloadSpriteAsync(7)));
    // The path is built from the replaced URL; CacheFile(7) would hash the usual one and look for
    // a different file.
    EXPECT_FALSE(qg::Files::Exists(MapItemIconLoader::GetFilePath(7, GameConst::gameConfig()->itemIconUrl[7])));
}
