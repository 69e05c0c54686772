/*
 * Runs the photo-set manager against a local server that speaks the encrypted protocol, and checks
 * the set request, the replies it accepts, the sets it keeps for each level and the preload of
 * media. A reply passes through V4URLDataPost into a V4PhotoItem, which SavePhotoItem files under
 * a level and has written to photoItems.json on the file thread. After a save, tests therefore
 * call FlushFiles() before they read that file or restart the manager. Restart() swaps the single
 * manager for a new one, so what it then answers comes from the file.
 */
#include "content/V4PhotoManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "content/AESUtil.h"
#include "content/PhotoTestServer.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/scene/GameObject.h"
#include "platform/host/HeadlessHost.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Files.h"

#include "content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using qg::Json;
using qg::Task;

namespace {

using contenttest::Png;
using contenttest::Mp4;

// Shared by the server, the replies in Routes and the client's request_key setting; with different
// keys neither side could read the other.
constexpr const char* kKey = "7d1e0c9b8a6f5e4d3c2b1a0f9e8d7c6b";
// SetUp() gives the client a base url ending in /api, and the rest of this path is added to it for
// the set request.
constexpr const char* kSetPath = "/api/m/v4/ul";
// MD5 of the character key "k9x2p7", and of the empty text.
constexpr const char* kGirlSignature = "e59ce046dd6b60f194420ed13ffa3830";
constexpr const char* kEmptySignature = "d41d8cd98f00b204e9800998ecf8427e";

template <class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// What the photo-set endpoint and the media paths answer: the set reply as plain text (sent
// encrypted; none: an empty reply; a status other than 200 is sent as it is), media bytes by
// path (404 for the others).
class Routes {
public:
    explicit Routes(PhotoTestServer& server) {
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (seen.path == kSetPath) {
                res.status = setStatus_;
                // The body is encrypted whatever the status. An empty plain text still goes
                // through Encrypt(), so it differs from none, and the manager tells them apart:
                // the first gives an empty set, the second no set.
                res.set_content(setPlain_ ? AESUtil::Encrypt(*setPlain_, kKey) : std::string(), "text/plain");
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
    // Replaces text and status together, so a call without a status goes back to 200 after a
    // failing one.
    void Set(std::optional<std::string> plain, int status = 200) {
        std::lock_guard lock(mutex_);
        setPlain_ = std::move(plain);
        setStatus_ = status;
    }
    void Media(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        media_[path] = std::move(body);
    }

private:
    std::mutex mutex_;
    std::optional<std::string> setPlain_;
    int setStatus_ = 200;
    std::map<std::string, std::string> media_;
};

Json Photo(int id, const std::string& l, const std::string& s, const std::string& v, const std::string& hid = "h") {
    return {{"id", id}, {"l", l}, {"s", s}, {"v", v}, {"hid", hid}, {"phid", "p" + std::to_string(id)}};
}

// Keeps the order in which Json yields the members, so tests can check the order in the file, such
// as "5" before "3".
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [name, value] : object.items()) keys.push_back(name);
    return keys;
}

class V4PhotoManagerTest : public testing::Test {
protected:
    // Runs after the members are constructed, so the server has its address and the host is up
    // when the settings are written.
    void SetUp() override {
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
        auto config = std::make_shared<GameConfig>();
        config->content_config.config.sd = 7;
        config->content_config.character = {{"boy_01", "zzz"}, {"girl_01", "k9x2p7"}, {"girl_02", ""}, {"girl_01", "later"}};
        GameConst::gameConfig() = config;
        // Gives "girl_01" for whatever number is passed. The preload calls name only a level, and
        // the replies in their tests carry this tag.
        GameDataManager::Links().GetCharacterTag.Wire([](int) { return std::string("girl_01"); });
    }

    template <class T>
    bool Finish(const Task<T>& task) {
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    // Waits until the writes queued on the file thread are done.
    void FlushFiles() {
        // An empty job queued behind the writes: once it has completed, those before it are done.
        // Without it a test could read the state file before the last save reached it.
        auto fence = qg::RunOnFileIo([] {});
        ASSERT_TRUE(Finish(fence));
    }
    std::size_t RequestsFor(const std::string& path) {
        std::size_t n = 0;
        for (const auto& seen : server.Requests()) n += seen.path == path;
        return n;
    }
    fs::path StateFile() { return host.dataDir() / "photoItems.json"; }
    // A fresh manager, as at the next start, reading the file.
    V4PhotoManager* Restart() {
        // GetInstance() is used here because it can give null, so no manager is made just to be
        // destroyed. Pointers to the old manager must not be used after this call.
        if (V4PhotoManager* old = V4PhotoManager::GetInstance()) {
            qg::GameObject::DestroyImmediate(old->gameObject());
        }
        return V4PhotoManager::Instance();
    }

    // The entry with id 0 sits between two real photos, so the tests can tell a query that keeps
    // positions from one that skips it.
    const std::string setReply =
        Json{{"code", 1},
             {"message", "ok"},
             {"data",
              {{"girl_01", Json::array({Photo(501, "L501", "S501", "V501"), Photo(0, "L0", "S0", ""), Photo(503, "L503", "S503", "")})},
               {"someone_else", Json::array({Photo(601, "L601", "S601", "")})}}}}
            .dump();

    // The server outlives the host, which closes the client's connections first.
    PhotoTestServer server{kKey};
    Routes routes{server};
    LogCapture log;
    qg::HeadlessHost host;
};

} // namespace

TEST_F(V4PhotoManagerTest, FetchedSetIsDecryptedKeptInPhotoItemsJsonAndAnswersTheQueries) {
    routes.Set(setReply);
    auto task = V4PhotoManager::V4URLDataPost("girl_01", 3);
    ASSERT_TRUE(Finish(task));
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.path, kSetPath);
    // Holds because the same text and key encrypt to the same output each time.
    EXPECT_EQ(seen.body, AESUtil::Encrypt(seen.plain, kKey));
    // Compared as text, so the order of the fields and the absence of spaces are checked too. The
    // 3 is the count passed above, and the 7 is the sd value from SetUp().
    EXPECT_EQ(seen.plain, R"({"version":"1.0.0","rl":["girl_01"],"sign":[")" + std::string(kGirlSignature) +
                              R"("],"n":3,"uid":")" + PlayerDataManager::Instance().GetUUID() +
                              R"(","sd":7,"sfd":"weight"})");
    auto [ok, set] = task.Result();
    ASSERT_TRUE(ok);
    ASSERT_TRUE(set.has_value());
    ASSERT_EQ(set->Items.size(), 2u);
    EXPECT_EQ(set->Items.begin()->first, "girl_01"); // reply order
    EXPECT_EQ(set->Items.at("girl_01")[0].phid, "p501");

    V4PhotoManager* manager = V4PhotoManager::Instance();
    manager->SavePhotoItem(5, *set);
    V4PhotoItem other;
    // Level 3 gets photo 501 with other urls, so a lookup by id alone shows which level it finds
    // first.
    other.Items.insert_or_assign("girl_01", std::vector<V4PhotoInfo>{{501, "L501-b", "S501-b", "", "h", ""}});
    manager->SavePhotoItem(3, other);
    manager->SavePhotoItem(5, *set); // replaced in place: level 5 stays first
    FlushFiles();

    Json file = Json::parse(qg::Files::ReadAllText(StateFile()));
    // The order of first saving, not of the numbers: 5 came before 3, and saving 5 again did not
    // move it.
    EXPECT_EQ(Keys(file), (std::vector<std::string>{"5", "3"}));
    EXPECT_EQ(Keys(file["5"]), std::vector<std::string>{"Items"});
    EXPECT_EQ(Keys(file["5"]["Items"]["girl_01"][0]), (std::vector<std::string>{"id", "l", "s", "v", "hid", "phid"}));

    // The queries, on this manager and on one that reads the file at the next start.
    auto query = [](V4PhotoManager* m) {
        EXPECT_EQ(m->GetPhotoId(5, 0, "girl_01"), 501);
        EXPECT_EQ(m->GetPhotoId(5, 1, "girl_01"), 0); // the entry's own id
        EXPECT_EQ(m->GetPhotoId(5, 2, "girl_01"), 503);
        EXPECT_EQ(m->GetPhotoId(5, 3, "girl_01"), 0);
        EXPECT_EQ(m->GetPhotoId(5, -1, "girl_01"), 0);
        EXPECT_EQ(m->GetPhotoId(5, 0, "girl_02"), 0);
        EXPECT_EQ(m->GetPhotoId(4, 0, "girl_01"), 0);
        // The entry with id 0 is left out, so positions differ from GetPhotoId(): 503 has index 2
        // there and index 1 here.
        EXPECT_EQ(m->GetPhotosIdByCharacterTag(5, "girl_01"), (std::vector<int>{501, 503}));
        EXPECT_EQ(m->GetPhotosIdByCharacterTag(4, "girl_01"), std::vector<int>{});
        EXPECT_EQ(m->GetUrlByIdAndType(501, "S"), "S501"); // level 5 comes first
        EXPECT_EQ(m->GetUrlByIdAndType(501, "v"), "V501");
        EXPECT_EQ(m->GetUrlByIdAndType(501, "mp4"), std::nullopt);
        EXPECT_EQ(m->GetUrlByIdAndType(999, "l"), std::nullopt);
        ASSERT_TRUE(m->GetPhotoItem(3).has_value());
        EXPECT_EQ(m->GetPhotoItem(3)->Items.at("girl_01")[0].l, "L501-b");
    };
    query(manager);
    // The same answers must come from the file alone, including level 5 before level 3 for photo
    // 501. A file that lost the order would give S501-b.
    query(Restart());
    EXPECT_EQ(V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(5, "girl_01"), (std::vector<int>{501, 503}));

    // The first character entry of the tag signs; an empty key or no entry signs the empty text.
    for (const char* tag : {"girl_02", "nobody"}) {
        // The count of 25 reaches the request unchanged, and a tag without a key is still sent and
        // signed.
        auto unsigned_ = V4PhotoManager::V4URLDataPost(tag, 25);
        ASSERT_TRUE(Finish(unsigned_));
        Json body = Json::parse(server.Requests().back().plain);
        EXPECT_EQ(body["sign"], Json::array({kEmptySignature})) << tag;
        EXPECT_EQ(body["n"], 25);
    }
}

TEST_F(V4PhotoManagerTest, ReplyShapesGiveTheirResultsAndBadRepliesRaise) {
    // ok tells whether the code was 1, hasSet whether there is a set at all. With code 0 the
    // photos in the reply are dropped: the result is false with an empty set. With code 1 and no
    // data it is true with an empty set. A raise means the task is faulted and has no result to
    // unpack.
    struct Case {
        const char* name;
        std::optional<std::string> plain; // none: an empty reply text
        bool raises;
        bool ok;
        bool hasSet;
        std::vector<std::string> tags;
    } cases[] = {
        {"empty reply text", std::nullopt, false, false, false, {}},
        {"empty plain text", "", false, false, true, {}},
        {"code 0", R"({"code":0,"data":{"girl_01":[{"id":1}]}})", false, false, true, {}},
        {"code as text", R"({"code":"1","data":{"girl_01":[{"id":1}]}})", false, true, true, {"girl_01"}},
        {"no data", R"({"code":1})", false, true, true, {}},
        {"null tag left out", R"({"code":1,"data":{"a":null,"b":[{"id":2}]}})", false, true, true, {"b"}},
        {"not JSON", "code=1", true, false, false, {}},
        {"no object", R"([{"code":1}])", true, false, false, {}},
        {"no code", R"({"data":{}})", true, false, false, {}},
        {"code no integer", R"({"code":"one"})", true, false, false, {}},
        {"data no object", R"({"code":1,"data":[1]})", true, false, false, {}},
        {"tag no list", R"({"code":1,"data":{"girl_01":{"id":1}}})", true, false, false, {}},
        {"photo that does not fit", R"({"code":1,"data":{"girl_01":[{"id":"seven"}]}})", true, false, false, {}},
        {"nested too deeply", contenttest::DeeplyNested(), true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routes.Set(c.plain);
        auto task = V4PhotoManager::V4URLDataPost("girl_01", 3);
        ASSERT_TRUE(Finish(task));
        ASSERT_EQ(task.IsFaulted(), c.raises) << ErrorText(task);
        // Result() would throw here, so the checks below are for the cases that return.
        if (c.raises) continue;
        auto [ok, set] = task.Result();
        EXPECT_EQ(ok, c.ok);
        ASSERT_EQ(set.has_value(), c.hasSet);
        std::vector<std::string> tags;
        if (set)
            for (const auto& [tag, list] : set->Items) tags.push_back(tag);
        EXPECT_EQ(tags, c.tags);
    }
    // Goes out as it is, past the encryption in Routes, so it tests the step before the JSON is
    // parsed.
    server.ReplyRaw("<html>502 Bad Gateway</html>"); // no cipher text
    auto garbage = V4PhotoManager::V4URLDataPost("girl_01", 3);
    ASSERT_TRUE(Finish(garbage));
    EXPECT_TRUE(garbage.IsFaulted());
}

TEST_F(V4PhotoManagerTest, PreloadStoresTheSetAndFetchesEachVideoAndSmallPictureInTurn) {
    const std::string url = server.Url("/media/");
    routes.Set(Json{{"code", 1},
                    {"data",
                     {{"girl_01", Json::array({Photo(701, url + "701l", url + "701s", url + "701v"),
                                               Photo(702, url + "702l", url + "702s", ""),
                                               Photo(703, url + "703l", url + "703s", url + "703v", "../../x")})}}}}
                   .dump());
    // Only small pictures and videos get a body. A request for a large picture would get a 404 and
    // show up in the order checked below.
    for (const char* name : {"701s", "702s", "703s"}) routes.Media(std::string("/media/") + name, Png(name));
    for (const char* name : {"701v", "703v"}) routes.Media(std::string("/media/") + name, Mp4(name));

    V4PhotoManager* manager = V4PhotoManager::Instance();
    manager->PreLoadCurLevelPhoto(4);
    const fs::path cache = host.dataDir() / "cache" / "V4PhotoCache";
    // The preload hands back no task to wait for, so the test waits for the file that comes last.
    ASSERT_TRUE(host.loop().PumpUntil([&] { return fs::exists(cache / "703_s.png"); }, 20));
    FlushFiles();

    EXPECT_EQ(manager->GetPhotoId(4, 2, "girl_01"), 703);
    std::vector<std::string> order;
    for (const auto& seen : server.Requests()) order.push_back(seen.path);
    // The video of a photo comes before its small picture, and a photo is done before the next
    // begins. Photo 702 has no video url, so it adds a single request.
    EXPECT_EQ(order, (std::vector<std::string>{kSetPath, "/media/701v", "/media/701s", "/media/702s", "/media/703v",
                                               "/media/703s"}));
    EXPECT_EQ(qg::Files::ReadAllText(cache / "701_v.mp4"), Mp4("701v"));
    EXPECT_EQ(qg::Files::ReadAllText(cache / "702_s.png"), Png("702s"));
    EXPECT_FALSE(fs::exists(cache / "702_v.mp4"));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(cache)) files.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"701_s.png", "701_v.mp4", "702_s.png", "703_s.png", "703_v.mp4"}));
    EXPECT_FALSE(log.Contains("[V4PhotoManager]"));
}

TEST_F(V4PhotoManagerTest, PreloadStopsAtARefusalAndEachPhotoFailsOnItsOwn) {
    V4PhotoManager* manager = V4PhotoManager::Instance();
    const std::string url = server.Url("/media/");

    // A download that fails and a record the loader refuses leave the photos after them to load;
    // the set stays stored.
    routes.Set(Json{{"code", 1},
                    {"data", {{"girl_01", Json::array({Photo(801, "", url + "missing", ""), Photo(803, "", "file:///etc/passwd", ""),
                                                       Photo(802, "", url + "802s", "")})}}}}
                   .dump());
    routes.Media("/media/802s", Png("802s"));
    manager->PreLoadCurLevelPhoto(4);
    const fs::path cache = host.dataDir() / "cache" / "V4PhotoCache";
    // 802 is last in the list, so its file shows that the preload went on past 801 and 803.
    ASSERT_TRUE(host.loop().PumpUntil([&] { return fs::exists(cache / "802_s.png"); }, 20));
    EXPECT_TRUE(log.Contains("[V4PhotoManager] preload of level 4: photo 801 not fetched: 下载失败: "));
    EXPECT_TRUE(log.Contains("[V4PhotoManager] preload of level 4: photo 803 not fetched: "));
    EXPECT_EQ(manager->GetPhotoId(4, 2, "girl_01"), 802);
    EXPECT_EQ(RequestsFor("/media/802s"), 1u);

    // A refusal and a set request that fails for good store nothing: level 4 keeps its set.
    FlushFiles();
    // Read after the flush, so it holds the finished file of the first preload and can be compared
    // byte for byte at the end.
    const std::string before = qg::Files::ReadAllText(StateFile());
    routes.Set(R"({"code":0})");
    manager->PreLoadCurLevelPhoto(4);
    // The server counts a request before the client has its reply, so the count alone would be too
    // early; no request in flight means the refusal has come back.
    ASSERT_TRUE(host.loop().PumpUntil([&] { return RequestsFor(kSetPath) == 2 && qg::HttpClient::Main().InFlight() == 0; }, 20));
    routes.Set(std::string("unavailable"), 503);
    manager->PreLoadCurLevelPhoto(4);
    // The client's three attempts wait 1 s of loop time between them.
    ASSERT_TRUE(host.loop().PumpUntil([&] { return log.Contains("请求失败，已重试 3 次仍未成功"); }, 20));
    // One set request for the first preload, one for the refusal and three attempts at the 503
    // reply.
    EXPECT_EQ(RequestsFor(kSetPath), 5u);
    FlushFiles();
    EXPECT_EQ(manager->GetPhotoId(4, 2, "girl_01"), 802);
    EXPECT_EQ(qg::Files::ReadAllText(StateFile()), before);
}

TEST_F(V4PhotoManagerTest, UnreadableStateFileIsKeptAsideAndReplacedAtTheNextSave) {
    const std::string torn = R"({"4":{"Items":{"girl_01":[{"id":70)";
    const std::string wrongShape = R"({"4":{"Items":{"girl_01":[{"id":"seventy"}]}}})";
    // The first text breaks off inside a number and does not parse. The second is valid JSON, but
    // its id is text where a number is needed. The third is nested too deeply. All three must end
    // the same way.
    for (const std::string& old : {torn, wrongShape, contenttest::DeeplyNested()}) {
        SCOPED_TRACE(old.substr(0, 80));
        // Written before Restart(), because the new manager reads the file when it is created.
        ASSERT_TRUE(qg::Files::WriteAllText(StateFile(), old));
        V4PhotoManager* manager = Restart();
        EXPECT_TRUE(manager->levelPhotoItems.empty());
        EXPECT_FALSE(fs::exists(StateFile()));
        // The bad file is moved, not copied: its old name is free and its text is unchanged. Each
        // round expects its own text here, so a later bad file replaces the one kept before.
        EXPECT_EQ(qg::Files::ReadAllText(host.dataDir() / "photoItems.json.corrupt"), old);
        EXPECT_TRUE(log.Contains("photoItems.json is not usable"));

        V4PhotoItem set;
        set.Items.insert_or_assign("girl_01", std::vector<V4PhotoInfo>{{71, "l", "s", "", "h", ""}});
        manager->SavePhotoItem(4, set);
        FlushFiles();
        // A second restart proves that the new state file can be read, not just that the running
        // manager holds the set.
        EXPECT_EQ(Restart()->GetPhotoId(4, 0, "girl_01"), 71);
        EXPECT_EQ(qg::Files::ReadAllText(host.dataDir() / "photoItems.json.corrupt"), old);
    }
}
