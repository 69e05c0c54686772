#include "content/NetworkLocalCacheManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "content/GamePhotoManager.h"
#include "content/ImageLoader.h"
#include "content/PhotoTestServer.h"
#include "content/TextureRequestManager.h"
#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"

#include "content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qg::Json;
using qg::Task;

namespace {

using contenttest::Png;
using contenttest::Mp4;
using contenttest::ReadFile;

constexpr const char* kKey = "7d1e0c9b8a6f5e4d3c2b1a0f9e8d7c6b";

// The photo API and the media files on the test server. The API answers "/m/v3/ul" with the
// first n of the records listed for the tag (n as asked), or with `apiReply` when it is set;
// "/media/<name>" serves the listed files and 404 for the rest.
class PhotoServer {
public:
    explicit PhotoServer(PhotoTestServer& server) : server_(server) {
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (seen.method == "GET") {
                auto it = media_.find(seen.path);
                if (it == media_.end()) res.status = 404;
                else res.set_content(it->second, "application/octet-stream");
                return;
            }
            if (seen.path.ends_with("/m/gf")) {
                res.set_content(AESUtil::Encrypt(gfReply_, kKey), "text/plain");
                return;
            }
            if (!apiReply_.empty()) {
                res.set_content(apiReply_, "text/plain");
                return;
            }
            Json body = Json::parse(seen.plain);
            const std::string tag = body["items"][0]["tg"];
            const int n = body["items"][0]["n"];
            asked_.push_back({tag, n});
            Json list = Json::array();
            for (const ImageInfo& info : records_[tag]) {
                if (static_cast<int>(list.size()) == n) break;
                list.push_back(qg::ToJson(info));
            }
            Json reply = {{"code", 1}, {"data", {{"urls", {{tag, list}}}}}};
            res.set_content(AESUtil::Encrypt(reply.dump(), kKey), "text/plain");
        });
    }

    // A picture record whose small picture is served, or a video record whose video is served
    // from its `l` (the loader fetches kind "v" from there).
    ImageInfo Picture(int id, bool served = true) {
        const std::string path = "/media/" + std::to_string(id) + "_s.png";
        if (served) Serve(path, Png(std::to_string(id)));
        return {id, server_.Url("/media/" + std::to_string(id) + "_l.png"), server_.Url(path), "", "h" + std::to_string(id)};
    }
    ImageInfo Video(int id) {
        const std::string path = "/media/" + std::to_string(id) + "_v.mp4";
        Serve(path, Mp4(std::to_string(id)));
        return {id, server_.Url(path), server_.Url("/media/" + std::to_string(id) + "_s.png"), server_.Url(path),
                "h" + std::to_string(id)};
    }
    void Serve(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        media_[path] = body;
    }
    void SetRecords(const std::string& tag, std::vector<ImageInfo> records) {
        std::lock_guard lock(mutex_);
        records_[tag] = std::move(records);
    }
    void SetApiReply(std::string raw) {
        std::lock_guard lock(mutex_);
        apiReply_ = std::move(raw);
    }
    void SetGfReply(std::string plain) {
        std::lock_guard lock(mutex_);
        gfReply_ = std::move(plain);
    }
    // (tag, n) of every "/m/v3/ul" request answered from the records.
    std::vector<std::pair<std::string, int>> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    PhotoTestServer& server_;
    std::mutex mutex_;
    std::map<std::string, std::string> media_;
    std::map<std::string, std::vector<ImageInfo>> records_;
    std::string apiReply_;
    std::string gfReply_;
    std::vector<std::pair<std::string, int>> asked_;
};

class NetworkLocalCacheManagerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quenby-pools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        StartHost();
    }
    void TearDown() override {
        host.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A new run of the game over the same data folder.
    void StartHost() {
        host.reset();
        host = std::make_unique<qg::HeadlessHost>();
        // The photo API client's URL refreshes reach the pools, as the start scene wires them.
        TextureRequestManager::Links().UpdateItem.Wire(&NetworkLocalCacheManager::UpdateItem);
        qg::Files::SetPersistentDataPath(dir);
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
    }

    template <class T>
    void Finish(const Task<T>& task) {
        ASSERT_TRUE(host->loop().PumpUntil([&] { return task.IsCompleted(); }, 10));
        ASSERT_FALSE(task.IsFaulted());
    }
    // Lets every write handed to the file thread so far finish.
    void DrainFiles() {
        Task<int> marker = qg::RunOnFileIo([] { return 0; });
        Finish(marker);
    }
    void PreCache(const std::string& tag, int n) { Finish(NetworkLocalCacheManager::PreCacheImagesAsync(tag, n)); }

    fs::path PoolFile() const { return dir / "cache" / "cached_ids.json"; }
    // The photo ids stored for the tag, in file order.
    std::vector<int> StoredIds(const std::string& tag) {
        DrainFiles();
        auto pools = qg::ParseJson<NetworkLocalCacheManager::Pools>(ReadFile(PoolFile()));
        std::vector<int> ids;
        if (!pools) return ids;
        auto it = pools->find(tag);
        if (it != pools->end())
            for (const auto& record : it->second) ids.push_back(record->imageInfo.id);
        return ids;
    }
    static std::set<int> Ids(const std::vector<PhotoItem>& items) {
        std::set<int> ids;
        for (const PhotoItem& item : items) ids.insert(item.imageInfoDetail->imageInfo.id);
        return ids;
    }

    fs::path dir;
    // The server outlives the host, which closes the client's connections first.
    PhotoTestServer server{kKey};
    PhotoServer photos{server};
    LogCapture log;
    std::unique_ptr<qg::HeadlessHost> host;
};

} // namespace

TEST_F(NetworkLocalCacheManagerTest, PreCacheKeepsRecordsWhoseFirstFileIsCachedOncePerPhotoId) {
    photos.SetRecords("girl", {photos.Picture(1), photos.Video(2), photos.Picture(3, /*served=*/false), photos.Picture(1),
                               photos.Picture(4)});
    PreCache("girl", 5);

    // The picture without its small file is left out; the repeated id 1 is not added twice.
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 3);
    EXPECT_EQ(StoredIds("girl"), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(fs::exists(ImageLoader::CacheFilePath("girl_1_s", "png")));
    EXPECT_TRUE(fs::exists(ImageLoader::CacheFilePath("girl_2_v", "mp4")));  // a video caches its video
    EXPECT_FALSE(fs::exists(ImageLoader::CacheFilePath("girl_2_s", "png")));

    // Fetching the same photos again adds nothing and downloads nothing.
    const std::size_t before = server.Count();
    PreCache("girl", 5);
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 3);
    EXPECT_EQ(server.Count(), before + 2);  // the request, and one more try for the unserved picture

    // The next run reads the same records in the same order.
    StartHost();
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 3);
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("other"), 0);
    EXPECT_EQ(StoredIds("girl"), (std::vector<int>{1, 2, 4}));
}

TEST_F(NetworkLocalCacheManagerTest, AFailedRequestChangesNothing) {
    photos.SetRecords("girl", {photos.Picture(1)});
    PreCache("girl", 1);
    DrainFiles();
    const std::string stored = ReadFile(PoolFile());

    for (std::string reply : {AESUtil::Encrypt(R"({"code":0})", kKey), std::string("not cipher text")}) {
        SCOPED_TRACE(reply);
        photos.SetApiReply(reply);
        PreCache("girl", 3);  // completes without an error
        PreCache("new_tag", 3);
        EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 1);
        EXPECT_EQ(NetworkLocalCacheManager::CheckCount("new_tag"), 0);
        DrainFiles();
        EXPECT_EQ(ReadFile(PoolFile()), stored);
    }
}

TEST_F(NetworkLocalCacheManagerTest, PhotoItemsAreUncollectedRecordsOfThePool) {
    std::vector<ImageInfo> records;
    for (int id = 1; id <= 9; ++id) records.push_back(photos.Picture(id));
    photos.SetRecords("girl", {records.begin(), records.begin() + 4});
    PreCache("girl", 4);
    photos.SetRecords("girl", records);

    GamePhotoManager::Instance()->AddToMyPhotos({LevelType::WallPack, -1, 2});
    GamePhotoManager::Instance()->AddToMyPhotos({LevelType::Lottery, -1, 7});
    Task<std::vector<PhotoItem>> draw = NetworkLocalCacheManager::GetPhotoItemsAsync("girl", 9);
    Finish(draw);
    // 4 pooled, fewer than 9: the full 9 are asked for.
    EXPECT_EQ(photos.Asked().back(), (std::pair<std::string, int>{"girl", 9}));
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 9);
    EXPECT_EQ(Ids(draw.Result()), (std::set<int>{1, 3, 4, 5, 6, 8, 9}));
    for (const PhotoItem& item : draw.Result()) EXPECT_EQ(item.type, "girl");

    // At most `count`, without a request when the pool holds enough.
    const std::size_t asked = photos.Asked().size();
    Task<std::vector<PhotoItem>> few = NetworkLocalCacheManager::GetPhotoItemsAsync("girl", 3);
    Finish(few);
    EXPECT_EQ(few.Result().size(), 3u);
    EXPECT_EQ(photos.Asked().size(), asked);

    // Everything collected: nothing to give.
    for (int id = 1; id <= 9; ++id) GamePhotoManager::Instance()->AddToMyPhotos({LevelType::WallPack, -1, id});
    Task<std::vector<PhotoItem>> none = NetworkLocalCacheManager::GetPhotoItemsAsync("girl", 3);
    Finish(none);
    EXPECT_TRUE(none.Result().empty());
}

TEST_F(NetworkLocalCacheManagerTest, SingleDrawsStartRefillsWithoutWaiting) {
    photos.SetRecords("girl", {photos.Picture(1), photos.Picture(2), photos.Picture(3)});

    // An unseen tag: none now, a pre-cache of one record started; a later draw finds it.
    EXPECT_EQ(NetworkLocalCacheManager::GetTextureAsync("girl"), std::nullopt);
    ASSERT_TRUE(host->loop().PumpUntil([] { return NetworkLocalCacheManager::CheckCount("girl") == 1; }));
    EXPECT_EQ(photos.Asked().back(), (std::pair<std::string, int>{"girl", 1}));
    std::optional<PhotoItem> one = NetworkLocalCacheManager::GetTextureAsync("girl");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->imageInfoDetail->imageInfo.id, 1);

    // Excluding the only record: that record all the same, and a pre-cache of 5 is started.
    Task<std::optional<PhotoItem>> held = NetworkLocalCacheManager::GetTextureAsyncExceptIds("girl", {*one});
    Finish(held);
    ASSERT_TRUE(held.Result());
    EXPECT_TRUE(*held.Result() == *one);  // the pool's very record
    ASSERT_TRUE(host->loop().PumpUntil([] { return NetworkLocalCacheManager::CheckCount("girl") == 3; }));
    EXPECT_EQ(photos.Asked().back(), (std::pair<std::string, int>{"girl", 5}));

    // Otherwise never an excluded record.
    for (int i = 0; i < 20; ++i) {
        Task<std::optional<PhotoItem>> other = NetworkLocalCacheManager::GetTextureAsyncExceptIds("girl", {*one});
        Finish(other);
        ASSERT_TRUE(other.Result());
        EXPECT_NE(other.Result()->imageInfoDetail->imageInfo.id, 1);
    }

    // A tag the server has nothing for: none, not an error, after a pre-cache of 3.
    Task<std::optional<PhotoItem>> empty = NetworkLocalCacheManager::GetTextureAsyncExceptIds("nobody", {});
    Finish(empty);
    EXPECT_EQ(empty.Result(), std::nullopt);
    EXPECT_EQ(photos.Asked().back(), (std::pair<std::string, int>{"nobody", 3}));
}

TEST_F(NetworkLocalCacheManagerTest, UrlRefreshesReachThePoolByHandle) {
    photos.SetRecords("girl", {photos.Picture(1)});
    NetworkLocalCacheManager::Runtime();
    PreCache("girl", 1);
    std::optional<PhotoItem> item = NetworkLocalCacheManager::GetTextureAsync("girl");
    ASSERT_TRUE(item);
    DrainFiles();
    const std::string stored = ReadFile(PoolFile());

    // A refresh through the photo API client replaces the pool's record of that handle.
    photos.SetGfReply(R"({"code":1,"data":{"l":"https://media.example/fresh.png"}})");
    PhotoItem copy("girl", std::make_shared<ImageInfoDetail>(*item->imageInfoDetail));
    Task<std::string> refresh = TextureRequestManager::UpdateUrlByHid(copy);
    Finish(refresh);
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 1);
    std::optional<PhotoItem> now = NetworkLocalCacheManager::GetTextureAsync("girl");
    ASSERT_TRUE(now);
    EXPECT_TRUE(*now == copy);
    EXPECT_EQ(now->imageInfoDetail->imageInfo.s, "https://media.example/fresh.png");
    EXPECT_TRUE(log.Contains("[CacheManager] 更新缓存项: girl - HID: h1"));

    // An unknown handle is added; neither change is written until the next addition.
    NetworkLocalCacheManager::UpdateItem(PhotoItem("girl", std::make_shared<ImageInfoDetail>(ImageInfoDetail{{5, "", "", "", "h5"}, ""})));
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 2);
    EXPECT_TRUE(log.Contains("[CacheManager] 添加新缓存项: girl - HID: h5"));
    DrainFiles();
    EXPECT_EQ(ReadFile(PoolFile()), stored);
}

TEST_F(NetworkLocalCacheManagerTest, AnUnusablePoolFileIsKeptAsideAndThePoolsStartEmpty) {
    fs::create_directories(dir / "cache");
    const std::string torn = R"({"girl":[{"imageInfo":{"id":1,"l":"x","s":)";
    std::ofstream(PoolFile()) << torn;
    StartHost();
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 0);
    EXPECT_EQ(ReadFile(dir / "cache" / "cached_ids.json.corrupt"), torn);

    // "null" and null records are no damage.
    std::ofstream(PoolFile()) << R"({"girl":[null,{"imageInfo":{"id":4,"l":null,"s":"u","v":null,"hid":"h4"},"timeDate":null}]})";
    StartHost();
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 1);
    std::ofstream(PoolFile()) << "null";
    StartHost();
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 0);
    EXPECT_EQ(ReadFile(dir / "cache" / "cached_ids.json.corrupt"), torn);

    // A file nested too deeply is refused like a torn one.
    std::ofstream(PoolFile()) << contenttest::DeeplyNested();
    StartHost();
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("girl"), 0);
    EXPECT_TRUE(ReadFile(dir / "cache" / "cached_ids.json.corrupt") == contenttest::DeeplyNested());
    EXPECT_TRUE(log.Contains("nested more than 256 levels deep"));
}

TEST_F(NetworkLocalCacheManagerTest, ALevelsBackgroundTagsAreFilledToThreeEach) {
    auto config = std::make_shared<GameConfig>();
    config->PicturesInfo.picNomal = {{1, "", "full", 0}, {2, "", "", 0}, {3, "", "half", 0}, {4, "", "new", 0}};
    GameConst::gameConfig() = config;
    photos.SetRecords("full", {photos.Picture(1), photos.Picture(2), photos.Picture(3)});
    photos.SetRecords("half", {photos.Picture(4), photos.Picture(5), photos.Picture(6)});
    photos.SetRecords("new", {photos.Picture(7)});
    PreCache("full", 3);

    // A pool holding 3 already and a choice without a tag are skipped; the others are asked for 3.
    Finish(NetworkLocalCacheManager::PreloadSelectedPhotosAsync(0));
    using Asked = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(photos.Asked(), (Asked{{"full", 3}, {"half", 3}, {"new", 3}}));
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("half"), 3);
    EXPECT_EQ(NetworkLocalCacheManager::CheckCount("new"), 1);
    GameConst::gameConfig().reset();
}
