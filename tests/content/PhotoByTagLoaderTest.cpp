/*
 * Drives PhotoByTagLoader through whole runs against a local test server, a throwaway data folder
 * and a hand-set clock. The fixture starts a host, fills a character list and records unlocks; a
 * test then scripts the server's replies, starts a load and pumps the host's loop until the task
 * completes. Results are judged from outside: requests counted at the server, files in the cache
 * folder, the stored JSON, the unlock list and the collected photos. Starting a second host over
 * the same folder shows what survives on disk.
 */
#include "content/PhotoByTagLoader.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "content/AESUtil.h"
#include "content/GamePhotoManager.h"
#include "content/PhotoTestServer.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/LogCapture.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/Files.h"

#include "content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

using qg::Json;
using qg::Task;

namespace {

using contenttest::Png;
using contenttest::Mp4;
using contenttest::ReadFile;

// Shared by the test server, the encrypted replies and the `request_key` setting, which have to
// agree for requests and replies to be readable on both sides.
constexpr const char* kKey = "3c9a1f0e7d6b5a4c3b2a1f0e9d8c7b6a";
// The "/api" prefix comes from the `server_url` set in StartHost; media paths lack it, which lets
// the request counters tell the two kinds apart.
constexpr const char* kTagPath = "/api/m/v3/ul";
constexpr const char* kHidPath = "/api/m/gf";

// The photo API and the media paths: encrypted replies by endpoint (a status other than 200 is
// sent without a body), media bytes by path (404 for the others).
class Routes {
public:
    // The handler captures `this`, so the object has to stay alive and in place for as long as the
    // server may call it.
    explicit Routes(PhotoTestServer& server) {
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            // The test body changes both tables through Api and Media while requests may be
            // arriving, hence one lock for the handler and the setters.
            std::lock_guard lock(mutex_);
            // API paths are looked up first and end here whatever their status. An API path
            // without a registered reply falls through to the media table and gets 404.
            if (auto it = api_.find(seen.path); it != api_.end()) {
                res.status = it->second.second;
                if (res.status == 200) res.set_content(AESUtil::Encrypt(it->second.first, kKey), "text/plain");
                return;
            }
            auto it = media_.find(seen.path);
            if (it == media_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
    }
    // A second call for the same path replaces the reply, so a test can let the API fail first and
    // recover later.
    void Api(const std::string& path, std::string plain, int status = 200) {
        std::lock_guard lock(mutex_);
        api_[path] = {std::move(plain), status};
    }
    void Media(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        media_[path] = std::move(body);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<std::string, int>> api_;
    std::map<std::string, std::string> media_;
};

// Holds one test's server, folder and host. Requests, unlocks and log lines gather over the whole
// test, so later checks count what earlier loads did too.
class PhotoByTagLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quenby-lover-XXXXXX").string();
        // mkdtemp writes the final name into the string it is given, so `pattern` becomes `dir`
        // only after the call, and StartHost needs `dir` set.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        StartHost();
        // Ten characters, the one of level 3 among them.
        auto config = std::make_shared<GameConfig>();
        // Positions and levels differ on purpose: level 3 sits at index 4 and level 10 at index 7.
        // A lookup by position would give "other_3" for level 3 instead of "girl_03".
        for (int i = 0; i < 10; ++i) config->LoverInfo.push_back({20 + i, "other_" + std::to_string(i), "", 0, 0});
        config->LoverInfo[4] = {3, "girl_03", "ad", 1, 0};
        config->LoverInfo[7] = {10, "girl_10", "ad", 1, 0};
        GameConst::gameConfig() = config;
        // Wired once here and not in StartHost; the tests that restart the host look just at the
        // photo store afterwards.
        PhotoByTagLoader::Links().UnlockCharacter.Wire([this](int level, int id) { unlocked.emplace_back(level, id); });
    }
    void TearDown() override {
        // The host goes first, so that nothing of the run still uses the clock or the folder when
        // they are taken away.
        host.reset();
        qg::Time::SetWallClock(nullptr);
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir, ec);
    }

    // A new run of the game over the same data folder.
    void StartHost() {
        // Without this the assignment below would build the new host while the old one still
        // exists.
        host.reset();
        host = std::make_unique<qg::HeadlessHost>();
        qg::Files::SetPersistentDataPath(dir);
        // Midnight UTC with an offset of 3600 seconds, so local time is 01:00 on the same day. A
        // restart sets the clock back to this moment.
        qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(std::chrono::sys_days{std::chrono::December / 27 / 2026}, 3600));
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
    }

    // Returns whether the task completed within the limit. A faulted task counts as completed, so
    // callers check IsFaulted themselves.
    template <class T>
    bool Finish(const Task<T>& task) {
        return host->loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    std::size_t RequestsFor(const std::string& path) {
        std::size_t n = 0;
        // The comparison adds 1 for a request whose path matches exactly and 0 otherwise.
        for (const auto& seen : server.Requests()) n += seen.path == path;
        return n;
    }
    // Whatever did not go to the two API endpoints, so requests answered with 404 count as well.
    std::size_t MediaRequests() { return server.Count() - RequestsFor(kTagPath) - RequestsFor(kHidPath); }

    // The photo API's reply with these records for the tag.
    static std::string TagReply(const std::string& tag, const Json& records) {
        // For the tag "girl_03" the records end up under data.urls.girl_03, next to a `code` of 1.
        return Json{{"code", 1}, {"data", {{"urls", {{tag, records}}}}}}.dump();
    }
    // A picture differs from a video just by its empty `v`. The URLs carry no file extension, so
    // the ones in the cached names cannot come from them.
    Json Record(int id, bool video) {
        const std::string n = std::to_string(id);
        return {{"id", id},
                {"l", server.Url("/media/l" + n)},
                {"s", server.Url("/media/s" + n)},
                {"v", video ? server.Url("/media/v" + n) : ""},
                {"hid", "h" + n}};
    }
    // Also serves a video path for picture records; that does no harm, because their empty `v`
    // does not point to it.
    void ServeMedia(int id) {
        const std::string n = std::to_string(id);
        routes.Media("/media/l" + n, Png("l" + n));
        routes.Media("/media/s" + n, Png("s" + n));
        routes.Media("/media/v" + n, Mp4("v" + n));
    }

    std::vector<GamePhotoItem> Collected() { return GamePhotoManager::Instance()->GetAllMyPhotos(); }
    fs::path File() const { return dir / "LevelPhotoData.json"; }
    fs::path Cached(const std::string& name) const { return dir / "cache/V4PhotoCache" / name; }

    // Order matters: `routes` needs a constructed server, and `host`, declared last, is destroyed
    // before the server, the routes and the `unlocked` list its work may touch.
    PhotoTestServer server{kKey};
    Routes routes{server};
    fs::path dir;
    LogCapture log;
    std::vector<std::pair<int, int>> unlocked;
    std::unique_ptr<qg::HeadlessHost> host;
};

} // namespace

TEST_F(PhotoByTagLoaderTest, WonLevelWithCharacterFetchesOnePhotoStoresUnlocksAndCollectsIt) {
    routes.Api(kTagPath, TagReply("girl_03", Json::array({Record(701, true)})));
    ServeMedia(701);

    auto win = PhotoByTagLoader::LoadWonLevelPhoto(3);
    ASSERT_TRUE(Finish(win));
    EXPECT_FALSE(win.IsFaulted());
    ASSERT_EQ(RequestsFor(kTagPath), 1u);
    // The tag request has to come first, since the media URLs are known only from its reply.
    Json body = Json::parse(server.Requests().front().plain);
    EXPECT_EQ(body["items"][0]["tg"], "girl_03");
    EXPECT_EQ(body["items"][0]["n"], 1);
    for (const char* name : {"701_s.png", "701_l.png", "701_v.mp4"}) EXPECT_TRUE(fs::exists(Cached(name))) << name;
    EXPECT_EQ(unlocked, (std::vector<std::pair<int, int>>{{3, 701}}));
    EXPECT_EQ(Collected(), (std::vector<GamePhotoItem>{{LevelType::Lover, 3, 701}}));

    // The file, in declaration order, with ISO 8601 times carrying the local offset.
    Json file = Json::parse(ReadFile(File()));
    ASSERT_EQ(file["levelPhotos"].size(), 1u);
    const Json& entry = file["levelPhotos"][0];
    std::vector<std::string> keys;
    for (const auto& [name, value] : entry.items()) keys.push_back(name);
    // Sorted keys would put "imageInfos" first, so this also shows that Json keeps the order of
    // insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"level", "loverTag", "imageInfos", "saveTime"}));
    EXPECT_EQ(entry["level"], 3);
    EXPECT_EQ(entry["loverTag"], "girl_03");
    EXPECT_EQ(entry["imageInfos"][0]["imageInfo"]["id"], 701);
    EXPECT_EQ(entry["saveTime"].get<std::string>().substr(0, 10), "2026-12-27");
    EXPECT_NE(entry["saveTime"].get<std::string>().find("+01:00"), std::string::npos) << entry["saveTime"];
    // Copied now because the second win overwrites the time in the file.
    const std::string firstSave = entry["saveTime"];

    // A second win brings the same record: still one record and one collected photo, the entry
    // renewed; the progress of one photo with all three files runs 1, .3, .6, .9, 1.
    host->loop().Advance(5);
    std::vector<std::pair<float, std::string>> progress;
    auto again = PhotoByTagLoader::LoaderPhotoByTagAndNumLover(
        3, 1, [&](float value, const std::string& text) { progress.emplace_back(value, text); });
    ASSERT_TRUE(Finish(again));
    EXPECT_FALSE(again.IsFaulted());
    // Stops the test on a wrong count, so that the loop below cannot index past the end of
    // `progress`.
    ASSERT_EQ(progress.size(), 5u);
    const std::vector<std::pair<float, std::string>> expected = {
        {1.0f, "开始下载图片 1/1"}, {0.3f, "下载小图中..."}, {0.6f, "下载大图中..."}, {0.9f, "下载视频中..."}, {1.0f, "图片 1/1 完成"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(progress[i].first, expected[i].first, 1e-6) << i;
        EXPECT_EQ(progress[i].second, expected[i].second) << i;
    }
    // The count covers both wins: three files for the first and none for the second.
    EXPECT_EQ(MediaRequests(), 3u); // the files came from the cache the second time
    EXPECT_EQ(Collected().size(), 1u);
    ASSERT_EQ(PhotoByTagLoader::GetStoredPhotosByLevel(3).size(), 1u);

    // The next run reads the store back.
    StartHost();
    ASSERT_EQ(PhotoByTagLoader::GetStoredPhotosByLevel(3).size(), 1u);
    EXPECT_EQ(PhotoByTagLoader::GetStoredPhotosByLevel(3)[0]->imageInfo.v, server.Url("/media/v701"));
    ASSERT_TRUE(PhotoByTagLoader::GetStoredDataTime(3).has_value());
    // The comparison is strict and holds because the loop was advanced by 5 between the two saves;
    // equal times would fail it.
    EXPECT_GT(*PhotoByTagLoader::GetStoredDataTime(3), *qg::DateTimeText::ParseRoundTrip(firstSave));
}

TEST_F(PhotoByTagLoaderTest, LevelsWithoutACharacterBelowTheListFetchNothing) {
    // A usable reply waits for level 10, so a load that wrongly went ahead would show up as a
    // request.
    routes.Api(kTagPath, TagReply("girl_10", Json::array({Record(1001, false)})));
    struct Case {
        const char* name;
        int level;
        bool withConfig;
    } cases[] = {
        {"entry for level 10, but 10 entries", 10, true},
        {"no entry for the level", 5, true},
        {"negative level", -1, true},
        {"no configuration", 3, false},
    };
    // Level 10 has an entry at index 7 but is not below the list's size of 10. Level 5 is in
    // range, yet no entry carries it. Level 3 would load if the configuration were there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This copy of the shared pointer keeps the configuration alive while the global one is
        // reset, and puts it back after the case.
        auto config = GameConst::gameConfig();
        if (!c.withConfig) GameConst::gameConfig().reset();
        auto task = PhotoByTagLoader::LoaderPhotoByTagAndNumLover(c.level, 1, {});
        ASSERT_TRUE(Finish(task));
        EXPECT_FALSE(task.IsFaulted());
        GameConst::gameConfig() = config;
    }
    // Checked once after the loop, so a single request from one of the four cases is enough to
    // fail it.
    EXPECT_EQ(server.Count(), 0u);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(unlocked.empty());
    EXPECT_TRUE(Collected().empty());
}

TEST_F(PhotoByTagLoaderTest, StaleRecordsGetFreshUrlsAndAFreshVideoUrlIsNeverFetchedAsAPicture) {
    // Two stored records of level 3 whose URLs are old: a picture and a video.
    auto stale = [&](int id, bool video) {
        auto record = std::make_shared<ImageInfoDetail>();
        record->imageInfo = qg::FromJson<ImageInfo>(Record(id, video));
        // More than a day and a half before the test clock's start, old enough for the loader to
        // ask for new URLs.
        record->timeDate = "2026-12-25 08:00:00";
        return record;
    };
    PhotoByTagLoader::AddToStorage(3, "girl_03", {stale(801, false), stale(802, true)});
    routes.Media("/fresh/l801", Png("fresh-l"));
    routes.Media("/fresh/s801", Png("fresh-s"));
    // Takes the place of the handler from Routes, which has one fixed reply per path, while here
    // the answer depends on the `hid` asked for.
    server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
        if (seen.path == kHidPath) {
            Json asked = Json::parse(seen.plain);
            // For h802 both `l` and `v` name the video and `s` is missing. A loader that took the
            // new `l` for a picture would request /fresh/v802, which is counted below.
            Json data = asked["hid"] == "h801"
                            ? Json{{"l", server.Url("/fresh/l801")}, {"s", server.Url("/fresh/s801")}, {"v", ""}}
                            : Json{{"l", server.Url("/fresh/v802")}, {"v", server.Url("/fresh/v802")}};
            res.set_content(AESUtil::Encrypt(Json{{"code", 1}, {"data", data}}.dump(), kKey), "text/plain");
            return;
        }
        if (seen.path == "/fresh/l801" || seen.path == "/fresh/s801") {
            res.set_content(Png(seen.path), "application/octet-stream");
            return;
        }
        // The old /media URLs end here too, so the files of 801 can only have come from its fresh
        // URLs.
        res.status = 404;
    });

    auto task = PhotoByTagLoader::LoaderPhotoById(3, PhotoByTagLoader::GetStoredPhotosByLevel(3), {});
    ASSERT_TRUE(Finish(task));
    EXPECT_FALSE(task.IsFaulted());
    // One refresh per record, not per file: 801 needs two pictures but asks once.
    EXPECT_EQ(RequestsFor(kHidPath), 2u);
    EXPECT_EQ(RequestsFor("/fresh/l801") + RequestsFor("/fresh/s801"), 2u);
    EXPECT_EQ(RequestsFor("/fresh/v802"), 0u);  // no picture from the video's URL
    EXPECT_TRUE(fs::exists(Cached("801_l.png")));
    EXPECT_FALSE(fs::exists(Cached("802_l.png")));
    // 802 is unlocked and collected as well, although its large picture was not cached.
    EXPECT_EQ(unlocked, (std::vector<std::pair<int, int>>{{3, 801}, {3, 802}}));
    EXPECT_EQ(Collected(), (std::vector<GamePhotoItem>{{LevelType::Lover, 3, 801}, {LevelType::Lover, 3, 802}}));
    // The stored records keep their old URLs.
    EXPECT_EQ(PhotoByTagLoader::GetStoredPhotosByLevel(3)[0]->imageInfo.l, server.Url("/media/l801"));
}

TEST_F(PhotoByTagLoaderTest, FailuresReachTheAwaiterButNeverTheWonLevel) {
    // The photo API refuses every attempt.
    routes.Api(kTagPath, "", 500);
    // The same refusal is met twice: this call hands the fault to its awaiter, while
    // LoadWonLevelPhoto below completes normally and leaves a log line.
    auto direct = PhotoByTagLoader::LoaderPhotoByTagAndNumLover(3, 1, {});
    ASSERT_TRUE(Finish(direct));
    EXPECT_TRUE(direct.IsFaulted());
    auto win = PhotoByTagLoader::LoadWonLevelPhoto(3);
    ASSERT_TRUE(Finish(win));
    EXPECT_FALSE(win.IsFaulted());
    EXPECT_TRUE(log.Contains("[PhotoByTagLoader] the character photo of level 3 could not be loaded"));
    EXPECT_FALSE(fs::exists(File()));

    // Records come, the first photo's files too, the second's download fails: the records stay
    // stored, the first photo is finished, the second is not.
    routes.Api(kTagPath, TagReply("girl_03", Json::array({Record(901, false), Record(902, false)})));
    // Nothing is served for 902, so its downloads get 404.
    ServeMedia(901);
    auto partial = PhotoByTagLoader::LoadWonLevelPhoto(3);
    ASSERT_TRUE(Finish(partial));
    EXPECT_FALSE(partial.IsFaulted());
    // Both records are in the store despite the failed download, whereas unlocking and collecting
    // happen photo by photo as the files arrive.
    EXPECT_EQ(PhotoByTagLoader::GetStoredPhotosByLevel(3).size(), 2u);
    EXPECT_EQ(unlocked, (std::vector<std::pair<int, int>>{{3, 901}}));
    EXPECT_EQ(Collected(), (std::vector<GamePhotoItem>{{LevelType::Lover, 3, 901}}));
}

TEST_F(PhotoByTagLoaderTest, TornStateFileIsKeptAsideAndReplacedByTheNextWrite) {
    const std::string torn = R"({"levelPhotos": [{"level": 3, "loverTag": "gi)";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"torn", torn},
        {"wrong shape", R"({"levelPhotos": {"level": 3}})"},
        {"nested too deeply", contenttest::DeeplyNested()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the new host reads it. Binary mode keeps it byte for byte for the comparison
        // below.
        std::ofstream(File(), std::ios::binary) << c.text;
        StartHost();
        PhotoByTagLoader::InitializeStorage();
        EXPECT_FALSE(PhotoByTagLoader::HasStoredPhotos(3));
        // From the second case on, a copy from the case before already exists and has to be
        // replaced by the new one.
        EXPECT_EQ(ReadFile(dir / "LevelPhotoData.json.corrupt"), c.text);
        EXPECT_FALSE(fs::exists(File()));  // nothing written by the load
        EXPECT_TRUE(log.Contains("LevelPhotoData.json.corrupt"));

        auto record = std::make_shared<ImageInfoDetail>();
        record->imageInfo.id = 42;
        // The null record is dropped: two go in, one is stored.
        PhotoByTagLoader::AddToStorage(7, "girl_07", {record, nullptr});
        // Read without pumping the loop, so AddToStorage must have written the file by the time it
        // returns.
        auto stored = qg::ParseJson<PhotoByTagLoader::PhotoDataStorage>(ReadFile(File()));
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(stored->levelPhotos.size(), 1u);
        EXPECT_EQ(stored->levelPhotos[0].imageInfos.size(), 1u);
        // The new write leaves the copy kept aside untouched.
        EXPECT_EQ(ReadFile(dir / "LevelPhotoData.json.corrupt"), c.text);
        fs::remove(File());
    }
}
