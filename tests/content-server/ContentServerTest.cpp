/*
 * Checks the content server from outside, over real HTTP on the loopback address. One server is
 * shared by the whole suite, with its media made once in a temporary folder; the helpers encrypt
 * and sign requests as the game does and decrypt the replies. The tests cover the configuration,
 * the encrypted routes and the media files, and then the faults that the server can be told to
 * produce. Faults stay set until they are cleared, which TearDown does after each test. Tests that
 * need other options, a second start or a stop create a server of their own, often over the same
 * data folder.
 */
#include "content-server/ContentServer.h"

#include "app/GameConfig.h"
#include "content/AESUtil.h"
#include "content/EncryptUtil.h"
#include "platform/device/AppSettings.h"
#include "platform/media/Audio.h"
#include "platform/media/AudioClip.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/VideoDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using qg::ContentServer;
using Fault = ContentServer::Fault;

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
// The form in which requests carry a signature: the digest of a key, in lower case. The key itself
// is not sent.
std::string Signature(std::string_view key) { return Lower(EncryptUtil::Md532(key)); }
// Reads the settings at each call, so it works only after SetUpTestSuite has loaded them.
std::string Key() { return qg::AppSettings::Get("request_key"); }

// Returns a view of the text and copies nothing, so the string must stay alive while the span is
// in use. Callers pass the body of a reply they still hold.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The path part of one of the server's URLs.
std::string PathOf(const std::string& url, const std::string& base) {
    // Cutting off the base keeps the leading slash, so base + "/media/photos/p01_l.jpg" becomes
    // "/media/photos/p01_l.jpg", ready for a client of this server.
    EXPECT_TRUE(url.starts_with(base + "/media/")) << url;
    return url.substr(base.size());
}

// Maps each file below the folder to its last write time. Comparing two such maps shows files that
// were added, removed or written again, all in one check.
std::map<fs::path, fs::file_time_type> Stamps(const fs::path& dir) {
    std::map<fs::path, fs::file_time_type> stamps;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) stamps[entry.path()] = entry.last_write_time();
    return stamps;
}

// One server for the suite: the media are generated once, into a folder of the suite's own.
class ContentServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* argv[] = {"content_server_tests"};
        // The settings come first, since the keys and the resource folder are read from them. The
        // temporary folder must also exist before Options() is called, because that reads its
        // path.
        qg::AppSettings::Load(1, argv);
        data_ = std::make_unique<qgtest::TempDir>("qg-content-server");
        server_ = std::make_unique<ContentServer>(Options());
        ASSERT_TRUE(server_->Start());
        std::ifstream in(qg::AppSettings::ResourcesDir() / "Config" / "gameConfig.json");
        // The tests take tag keys, character keys and media URLs from this configuration, so they
        // follow it when it changes.
        config_ = Json::parse(in);
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from.
        server_.reset();
        data_.reset();
    }
    // The server is shared, so a fault left in place would break whichever test runs next.
    void TearDown() override { server_->ClearMisbehaviour(); }

    static ContentServer::Options Options() {
        ContentServer::Options options;
        // Port 0 lets the system choose a free port, which Port() then reports. It also allows a
        // second server beside the first.
        options.port = 0;
        options.dataDir = data_->Path();
        return options;
    }
    static ContentServer& Server() { return *server_; }
    // Returns an empty string for a tag that is not listed.
    static std::string TagKey(const std::string& tag) { return config_["tag2KeyDic"].value(tag, std::string()); }
    // Searches the characters for the tag and returns an empty key when none has it. LevelSet then
    // signs with the digest of the empty text, which is what the server expects for such a tag.
    static std::string CharacterKey(const std::string& tag) {
        for (const Json& c : config_["content_config"]["character"])
            if (c["rl"] == tag) return c["ke"];
        return {};
    }

    // Each call makes a new client, so a connection broken by one test is not used again. The
    // time-out is a parameter because the fault tests want theirs to expire after 300 ms.
    static httplib::Client Client(int readTimeoutMs = 10000) {
        httplib::Client client("127.0.0.1", Server().Port());
        client.set_read_timeout(std::chrono::milliseconds(readTimeoutMs));
        return client;
    }
    // Posts `body` encrypted as the game does and decrypts the reply (status 200 expected).
    static Json Post(const std::string& path, const Json& body) {
        auto res = Client().Post(path, {{"Product", "Quenby Glint andriod"}}, AESUtil::Encrypt(body.dump(), Key()),
                                 "application/json");
        // Without a reply there is no status to read, so the failure is recorded and an empty
        // value returned.
        if (!res) {
            ADD_FAILURE() << path << ": no reply";
            return {};
        }
        EXPECT_EQ(res->status, 200) << path;
        // The last argument turns parse exceptions off: text that is not JSON gives a discarded
        // value, and the caller's own checks then fail.
        return Json::parse(AESUtil::Decrypt(res->body, Key()), nullptr, false);
    }
    // Every tag is signed with its own key, while n applies to each tag separately: two tags with
    // n = 2 ask for four records in all.
    static Json PoolRequest(std::vector<std::pair<std::string, std::string>> tagsAndKeys, int n) {
        Json items = Json::array();
        for (auto& [tag, key] : tagsAndKeys) items.push_back({{"tg", tag}, {"n", n}, {"s", Signature(key)}, {"in", true}});
        return {{"version", "1.0.0"}, {"uid", "123456"}, {"items", items}};
    }
    // The tag and its signature stand at the same place in two parallel arrays. The signature is a
    // parameter so that a test can send a wrong one.
    static Json LevelRequest(const std::string& tag, const std::string& sign, int n) {
        return {{"version", "1.0.0"}, {"rl", Json::array({tag})}, {"sign", Json::array({sign})}, {"n", n},
                {"uid", "uuid-1"},    {"sd", 1},          {"sfd", "weight"}};
    }
    static Json LevelSet(const std::string& tag, int n) {
        Json reply = Post("/api/m/v4/ul", LevelRequest(tag, Signature(CharacterKey(tag)), n));
        EXPECT_EQ(reply["code"], 1) << reply.dump();
        return reply["data"][tag];
    }

    static inline std::unique_ptr<qgtest::TempDir> data_;
    static inline std::unique_ptr<ContentServer> server_;
    static inline Json config_;
};

TEST_F(ContentServerTest, ConfigurationIsTheGameConfigPointingAtThisServer) {
    const std::string body = R"({"country":"US","language":"en","version":"1.0.0",)"
                             R"("package_name":"Quenby Glint andriod","st":"20250101120000","is_has_sim":false,)"
                             R"("att":2,"level":1,"uid":"u","bd":"","ml":"","rf":""})";
    auto res = Client().Post("/api", {{"Product", "Quenby Glint andriod"}}, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("application/json"));
    // Parsed by the game's own reader as well, so the reply is not just valid JSON but a
    // configuration the game accepts.
    EXPECT_NE(GameConfig::Parse(res->body), nullptr);
    Json config = Json::parse(res->body);
    EXPECT_TRUE(config["itemIconUrl"][0].get<std::string>().starts_with(Server().BaseUrl() + "/media/"));
    // The built-in configuration names port 8640, which must be replaced by the real one. Should
    // the system happen to choose 8640, the text would rightly appear, so the check is left out.
    if (Server().Port() != 8640) {
        EXPECT_EQ(res->body.find("127.0.0.1:8640"), std::string::npos);
    }
    // This route takes plain JSON, and the server keeps the body exactly as it was sent. On the
    // encrypted routes LastRequestBody holds the text after decryption.
    EXPECT_EQ(Server().LastRequestBody("/api"), body);
}

TEST_F(ContentServerTest, DeviceBindingAnswersEncrypted) {
    const Json body = {{"device_token", "token-1"}, {"device_id", "dev"}, {"uid", "uuid-1"},
                       {"app_version", "1.0.0"},    {"language", "en"},  {"af_id", "af"}};
    Json reply = Post("/u/bind_device", body);
    EXPECT_EQ(reply["code"], 1);
    EXPECT_FALSE(reply["data"]["hid"].get<std::string>().empty());
    EXPECT_EQ(Server().LastRequestBody("/u/bind_device"), body.dump());

    Json noToken = body;
    noToken["device_token"] = "";
    // A missing token is refused in the reply's code, not in the HTTP status, as Post still
    // expects 200.
    EXPECT_EQ(Post("/u/bind_device", noToken)["code"], 0);
}

TEST_F(ContentServerTest, EncryptedRoutesRefuseBodiesThatAreNotOurCipherText) {
    const std::string wrongKey(32, 'k');
    for (const char* path : {"/u/bind_device", "/api/m/v3/ul", "/api/m/gf", "/api/m/v4/ul", "/api/m/v3/ul/event/report"}) {
        // Three ways to be wrong: plain JSON, cipher text under another key, and cipher text under
        // the right key whose content is an array and not an object. All must give status 400,
        // which marks an unreadable body; a readable request that is refused gets code 0 instead.
        const std::string bodies[] = {"{\"hid\":\"h1\"}", AESUtil::Encrypt("{}", wrongKey), AESUtil::Encrypt("[1]", Key())};
        for (const std::string& body : bodies) {
            auto res = Client().Post(path, body, "application/json");
            ASSERT_TRUE(res) << path;
            EXPECT_EQ(res->status, 400) << path << " " << body;
        }
    }
    EXPECT_EQ(Post("/api/m/v3/ul/event/report", {{"version", "1.0.0"}, {"event_name", "like_image"}})["code"], 1);
}

TEST_F(ContentServerTest, TagPoolsAlternatePicturesAndVideosAndMoveOnEachRequest) {
    const std::string base = Server().BaseUrl();
    Json reply = Post("/api/m/v3/ul", PoolRequest({{"qg_flowers", TagKey("qg_flowers")}}, 4));
    ASSERT_EQ(reply["code"], 1) << reply.dump();
    // A reference into reply, which is why the second answer further down goes into a variable of
    // its own.
    const Json& first = reply["data"]["urls"]["qg_flowers"];
    ASSERT_EQ(first.size(), 4u);
    std::set<int> ids;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const Json& r = first[i];
        ids.insert(r["id"].get<int>());
        EXPECT_TRUE(r["s"].get<std::string>().ends_with("_s.jpg"));
        EXPECT_FALSE(r["hid"].get<std::string>().empty());
        // Even places hold pictures with an empty "v" and odd places hold videos, so four records
        // give two of each.
        if (i % 2 == 0) {
            EXPECT_EQ(r["v"], "");
            EXPECT_TRUE(r["l"].get<std::string>().ends_with("_l.jpg"));
        } else {
            // A video of a pool: its large-picture URL leads to the video too.
            EXPECT_TRUE(r["v"].get<std::string>().ends_with(".mp4"));
            EXPECT_EQ(r["l"], r["v"]);
        }
        PathOf(r["l"], base);
    }
    Json next = Post("/api/m/v3/ul", PoolRequest({{"qg_flowers", TagKey("qg_flowers")}}, 4));
    for (const Json& r : next["data"]["urls"]["qg_flowers"]) ids.insert(r["id"].get<int>());
    // Two requests for four records each bring eight different ids, so the second continues where
    // the first ended and does not start over.
    EXPECT_EQ(ids.size(), 8u);

    // Unconfigured tags sign with the default key; several tags in one request; a wrong signature.
    const std::string defaultKey = qg::AppSettings::Get("photo_tag_default_key");
    Json two = Post("/api/m/v3/ul", PoolRequest({{"qg_sky", TagKey("qg_sky")}, {"not_configured", defaultKey}}, 2));
    ASSERT_EQ(two["code"], 1) << two.dump();
    EXPECT_EQ(two["data"]["urls"]["qg_sky"].size(), 2u);
    EXPECT_EQ(two["data"]["urls"]["not_configured"].size(), 2u);
    // The default key serves only tags without a key of their own. Used for "qg_sky", which has
    // one, it is refused.
    EXPECT_EQ(Post("/api/m/v3/ul", PoolRequest({{"qg_sky", defaultKey}}, 2))["code"], 0);
}

TEST_F(ContentServerTest, FreshUrlsByHandle) {
    Json pool = Post("/api/m/v3/ul", PoolRequest({{"qg_sea", TagKey("qg_sea")}}, 2))["data"]["urls"]["qg_sea"];
    ASSERT_EQ(pool.size(), 2u);
    for (const Json& record : pool) {
        Json reply = Post("/api/m/gf", {{"version", "1.0.0"}, {"hid", record["hid"]}});
        ASSERT_EQ(reply["code"], 1);
        // A handle leads back to the same three addresses that the pool gave for the record, for
        // pictures and videos alike.
        EXPECT_EQ(reply["data"]["v"], record["v"]);
        EXPECT_EQ(reply["data"]["l"], record["l"]);
        EXPECT_EQ(reply["data"]["s"], record["s"]);
    }
    for (const char* unknown : {"", "h12", "h0200003", "x200003", "h99999999"})
        EXPECT_EQ(Post("/api/m/gf", {{"version", "1.0.0"}, {"hid", unknown}})["code"], 0) << unknown;
}

TEST_F(ContentServerTest, LevelSetsAreStableVideoPhotosPerCharacter) {
    Json ava = LevelSet("qg_ava", 3);
    ASSERT_EQ(ava.size(), 3u);
    for (const Json& photo : ava) {
        EXPECT_TRUE(photo["v"].get<std::string>().ends_with(".mp4"));  // every level photo has a video
        // Unlike a video of a tag pool, a level photo has a real large picture beside its video.
        EXPECT_TRUE(photo["l"].get<std::string>().ends_with("_l.jpg"));
        EXPECT_TRUE(photo["s"].get<std::string>().ends_with("_s.jpg"));
        EXPECT_FALSE(photo["hid"].get<std::string>().empty());
        EXPECT_TRUE(photo.contains("phid"));
    }
    // Asking again gives the same photos in the same order, whereas a tag pool moves on with each
    // request.
    EXPECT_EQ(LevelSet("qg_ava", 3), ava);

    std::set<int> ids;
    std::set<std::string> videos;
    for (const char* tag : {"qg_ava", "qg_bella", "qg_clara", "qg_daisy", "qg_emma"}) {
        for (const Json& photo : LevelSet(tag, 3)) {
            ids.insert(photo["id"].get<int>());
            videos.insert(photo["v"].get<std::string>());
        }
    }
    // Five characters with three photos each make fifteen, so neither an id nor a video is shared
    // between them.
    EXPECT_EQ(ids.size(), 15u);
    EXPECT_EQ(videos.size(), 15u);  // the five characters' levels show fifteen different videos

    Json album = LevelSet("qg_ava", 25);
    ASSERT_EQ(album.size(), 25u);
    std::set<int> albumIds;
    for (const Json& photo : album) albumIds.insert(photo["id"].get<int>());
    // Only the ids must differ here. The suite's media hold fifteen videos, so an album of
    // twenty-five has to use some of them more than once.
    EXPECT_EQ(albumIds.size(), 25u);
    // A longer set starts with the shorter one, so the photos shown in the levels are the first of
    // the album.
    for (std::size_t i = 0; i < ava.size(); ++i) EXPECT_EQ(album[i], ava[i]);

    // A tag without a character is signed with the digest of the empty text.
    EXPECT_EQ(LevelSet("no_character", 2).size(), 2u);
    // The digest of the empty text is accepted only for tags without a character; "qg_ava" has one
    // and is refused.
    EXPECT_EQ(Post("/api/m/v4/ul", LevelRequest("qg_ava", Signature(""), 3))["code"], 0);
}

TEST_F(ContentServerTest, MediaAreServedWithTheirTypesAndSizes) {
    const std::string base = Server().BaseUrl();
    const Json photo = LevelSet("qg_bella", 1)[0];
    const Json pool = Post("/api/m/v3/ul", PoolRequest({{"qg_gold", TagKey("qg_gold")}}, 1));
    const Json picture = pool["data"]["urls"]["qg_gold"][0];
    struct Case {
        std::string url;
        std::string type;
        int width, height;  // 0 for a video
    };
    for (const Case& c : {Case{photo["l"], "image/jpeg", 1080, 1920}, Case{photo["s"], "image/jpeg", 360, 640},
                          Case{picture["l"], "image/jpeg", 1080, 1920}, Case{picture["s"], "image/jpeg", 360, 640},
                          Case{photo["v"], "video/mp4", 0, 0}}) {
        const std::string path = PathOf(c.url, base);
        // The count is taken before the request because the server is shared and other tests may
        // have fetched the same file.
        const int before = Server().RequestCount(path);
        auto res = Client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << path;
        // The first seven characters are "/media/", so "/media/photos/p01_l.jpg" becomes
        // "photos/p01_l.jpg". The leading slash has to go: joined to a folder, an absolute path
        // would replace it.
        EXPECT_EQ(res->body.size(), fs::file_size(Server().MediaDir() / path.substr(7))) << path;
        EXPECT_EQ(Server().RequestCount(path), before + 1) << path;
        if (c.width > 0) {
            auto decoded = qg::PictureDecoder::DecodeToRgba(Bytes(res->body));
            ASSERT_TRUE(decoded) << path;
            EXPECT_EQ(decoded->width, c.width) << path;
            EXPECT_EQ(decoded->height, c.height) << path;
        }
    }
    // The configuration's extra sounds, made from the built-in ones, as the game's sound loader reads them.
    ASSERT_TRUE(qg::Audio::Init(true));
    for (const Json& url : config_["SUrls"]) {
        // The configuration file names a fixed address, while the suite's server has a port of its
        // own. Only the path part is kept and asked from this server.
        const std::string path = url.get<std::string>().substr(std::string("http://127.0.0.1:8640").size());
        auto res = Client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mpeg") << path;
        auto clip = qg::AudioClip::FromBytes("sound", Bytes(res->body));
        ASSERT_TRUE(clip) << path;
        // A clip can decode and still be empty, so a minimum length is asked for too.
        EXPECT_GT(clip->lengthSeconds(), 0.05) << path;
    }
    qg::Audio::Shutdown();
    // The configuration's reward pictures, drawn from the built-in sprites on a transparent ground.
    for (const auto& [name, url] : config_["tpDic"].items()) {
        const std::string path = url.get<std::string>().substr(std::string("http://127.0.0.1:8640").size());
        auto res = Client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png") << path;
        auto decoded = qg::PictureDecoder::DecodeToRgba(Bytes(res->body));
        ASSERT_TRUE(decoded) << path;
        EXPECT_EQ(decoded->width, qg::MediaLibrary::kIconSide) << path;
        EXPECT_EQ(decoded->height, qg::MediaLibrary::kIconSide) << path;
        int opaque = 0;
        // Pixels are four bytes each with the alpha value last, so the loop starts at byte 3 and
        // steps by 4. Each comparison adds 1 for a fully opaque pixel, and more than a tenth of
        // the picture must be opaque, which rules out a blank one.
        for (std::size_t i = 3; i < decoded->rgba.size(); i += 4) opaque += decoded->rgba[i] == 255;
        EXPECT_GT(opaque, qg::MediaLibrary::kIconSide * qg::MediaLibrary::kIconSide / 10) << path;
        EXPECT_EQ(decoded->rgba[3], 0) << path << ": the corner is not transparent";
    }
    // Each of these paths differs from a served media path in one way: a step to the parent
    // folder, the stamp file in the media folder, a number with no file, a leading dot, an
    // unfinished file's name and a doubled slash. The art stamp is refused although it lies in the
    // media folder.
    for (const char* bad : {"/media/../media/art.json", "/media/art.json", "/media/photos/p99_l.jpg",
                            "/media/photos/.p01_l.jpg", "/media/photos/p01_l.jpg.tmp.1.2", "/media/photos//p01_l.jpg"}) {
        auto res = Client().Get(bad);
        ASSERT_TRUE(res) << bad;
        EXPECT_NE(res->status, 200) << bad;
    }
}

TEST_F(ContentServerTest, GeneratedVideoPlaysInTheGamesDecoder) {
    const Json photo = LevelSet("qg_clara", 1)[0];
    auto res = Client().Get(PathOf(photo["v"], Server().BaseUrl()));
    ASSERT_TRUE(res);
    qgtest::TempDir dir("qg-content-video");
    const fs::path file = dir.Path() / "clip.mp4";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the decoder opens it.
    std::ofstream(file, std::ios::binary) << res->body;

    qg::VideoDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(file.string(), {}, error)) << error;
    EXPECT_EQ(decoder.info().width, qg::MediaLibrary::kVideoWidth);
    EXPECT_EQ(decoder.info().height, qg::MediaLibrary::kVideoHeight);
    EXPECT_DOUBLE_EQ(decoder.info().frameRate, qg::MediaLibrary::kVideoFps);
    EXPECT_EQ(decoder.info().frameCount, 72);
    qg::DecodedFrame frame;
    int frames = 0;
    qg::VideoDecoder::Result result;
    while ((result = decoder.Next(frame, error)) == qg::VideoDecoder::Result::Frame) ++frames;
    // The loop stops at anything that is not a frame. This line tells a proper end from a decoding
    // error, which would also stop it.
    EXPECT_EQ(result, qg::VideoDecoder::Result::End) << error;
    EXPECT_EQ(frames, 72);
    // Seeking back from the end must work, and the frame returned must be number 50 itself and not
    // merely one near it.
    ASSERT_EQ(decoder.SeekTo(50, frame, error), qg::VideoDecoder::Result::Frame) << error;
    EXPECT_EQ(frame.index, 50);
    // Four bytes for each of 720 x 1280 pixels, 3,686,400 in all.
    EXPECT_EQ(frame.rgba.size(), std::size_t(720) * 1280 * 4);
}

TEST_F(ContentServerTest, MediaAreMadeOnceAndLaterStartsReuseThem) {
    // Each picture has two files and each video three, so the sum is 24 + 45 + 3 + 6 + 16 + 1 =
    // 95. A new kind of media has to be added to it.
    const auto before = Stamps(Server().MediaDir());
    // Pictures, videos with their posters, the configuration's three sounds, its six reward
    // pictures, its sixteen tile faces and the art stamp.
    EXPECT_EQ(before.size(), 12u * 2 + 15u * 3 + 3 + 6 + 16 + 1);
    {
        // A second server over the same folder, while the first still runs; its own free port
        // keeps the two apart. Equal stamps afterwards show that it wrote nothing.
        ContentServer again(Options());
        ASSERT_TRUE(again.Start());
    }
    EXPECT_EQ(Stamps(Server().MediaDir()), before);

    const fs::path lost = Server().MediaDir() / "videos" / "v02.mp4";
    // With one video gone, the next start must make that file again and leave the rest alone. It
    // also puts the file back for the tests that follow.
    fs::remove(lost);
    {
        ContentServer again(Options());
        ASSERT_TRUE(again.Start());
    }
    auto after = Stamps(Server().MediaDir());
    ASSERT_TRUE(after.count(lost));
    // The remade file has a new write time, so it is taken out of both maps before they are
    // compared.
    after.erase(lost);
    auto unchanged = before;
    unchanged.erase(lost);
    EXPECT_EQ(after, unchanged);
}

TEST_F(ContentServerTest, RewardPictureWithoutABuiltInSpriteIsSkippedAndLogged) {
    qgtest::TempDir dir("qg-content-rewards");
    Json config = config_;
    config["tpDic"] = {{"coin", "http://127.0.0.1:8640/media/reward/coin.png"},
                       {"mystery", "http://127.0.0.1:8640/media/reward/mystery.png"}};
    std::ofstream(dir.Path() / "config.json") << config.dump();
    ContentServer::Options options;
    options.port = 0;
    options.dataDir = dir.Path() / "data";
    options.configFile = dir.Path() / "config.json";
    // Without pictures and videos the start makes little more than the reward pictures, and the
    // test stays short.
    options.media.pictures = 0;
    options.media.videos = 0;
    std::vector<std::string> warnings;
    std::mutex mutex;
    qg::Log::SetSink([&](qg::Log::Level level, std::string_view line) {
        // The server may log from threads of its own, so the list is guarded.
        std::lock_guard lock(mutex);
        if (level == qg::Log::Level::Warn) warnings.emplace_back(line);
    });
    ContentServer server(options);
    const bool started = server.Start();
    // The sink refers to local variables, so it is removed right after the start and before the
    // first ASSERT, which could leave the test early.
    qg::Log::SetSink({});
    ASSERT_TRUE(started);
    EXPECT_TRUE(fs::is_regular_file(server.MediaDir() / "reward" / "coin.png"));
    EXPECT_FALSE(fs::exists(server.MediaDir() / "reward" / "mystery.png"));
    // The start succeeds although a reward has no sprite. One warning names it, the other reward
    // is made as usual, and the missing picture is answered with 404.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("mystery"), std::string::npos) << warnings[0];
    auto res = httplib::Client("127.0.0.1", server.Port()).Get("/media/reward/mystery.png");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST_F(ContentServerTest, EveryMisbehaviourIsObservable) {
    const std::string path = "/api/m/v4/ul";
    const Json level = LevelRequest("qg_ava", Signature(CharacterKey("qg_ava")), 3);
    // The request is valid and encrypted once, so whatever goes wrong below comes from the fault
    // and not from the body.
    const std::string request = AESUtil::Encrypt(level.dump(), Key());
    auto post = [&](int readTimeoutMs) { return Client(readTimeoutMs).Post(path, request, "application/json"); };
    // True only if the text decrypts to a JSON object. A wrong key can make Decrypt throw or
    // return nonsense, and both count as false.
    auto decrypts = [](const std::string& body, const std::string& key) {
        try {
            return Json::parse(AESUtil::Decrypt(body, key), nullptr, false).is_object();
        } catch (const std::exception&) {
            return false;
        }
    };

    Server().SetMisbehaviour(path, {.fault = Fault::Status500});
    auto res = post(10000);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);

    Server().SetMisbehaviour(path, {.fault = Fault::Garbage});
    res = post(10000);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(decrypts(res->body, Key()));

    Server().SetMisbehaviour(path, {.fault = Fault::WrongKey});
    res = post(10000);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(decrypts(res->body, Key()));
    // This separates WrongKey from Garbage: the body is a sound reply, only encrypted under the
    // key that OtherKey derives.
    EXPECT_TRUE(decrypts(res->body, ContentServer::OtherKey(Key())));

    // A reply later than the client waits, and a body that never comes, both end in its time-out.
    for (ContentServer::Misbehaviour late : {ContentServer::Misbehaviour{.delayMs = 60000},
                                             ContentServer::Misbehaviour{.fault = Fault::Hang}}) {
        // Both faults outlast the client's 300 ms, the first with a delay of 60 s. The error must
        // be Read, which shows that the connection was made and only the reply is missing.
        Server().SetMisbehaviour(path, late);
        res = post(300);
        EXPECT_FALSE(res);
        EXPECT_EQ(res.error(), httplib::Error::Read);
    }

    // Dribbling: one byte at a time of the real body, never the end.
    const std::string dribblePath = "/media/photos/p02_s.jpg";
    Server().SetMisbehaviour(dribblePath, {.fault = Fault::Hang, .dribbleMs = 5});
    std::string received;
    int pieces = 0;
    // The receiver returns false at the sixth piece, which makes the client cancel. Six pieces
    // with six bytes in all mean that each held one byte.
    auto cut = Client().Get(dribblePath, [&](const char* data, std::size_t length) {
        received.append(data, length);
        return ++pieces < 6;
    });
    EXPECT_FALSE(cut);
    EXPECT_EQ(cut.error(), httplib::Error::Canceled);
    EXPECT_EQ(received.size(), 6u);
    std::ifstream file(Server().MediaDir() / "photos" / "p02_s.jpg", std::ios::binary);
    std::string start(6, '\0');
    file.read(start.data(), 6);
    // The bytes match the start of the real file, so a dribbled reply is a true one that never
    // finishes.
    EXPECT_EQ(received, start);

    // Back to normal, and the scope of a misbehaviour: exact path, prefix, everything else.
    Server().ClearMisbehaviour();
    res = post(10000);
    ASSERT_TRUE(res);
    EXPECT_TRUE(decrypts(res->body, Key()));
    Server().SetMisbehaviour({.fault = Fault::Status500});
    Server().SetMisbehaviour("/media/", {.fault = Fault::Garbage});
    // An exact path wins over a prefix, and a prefix over the setting without a path. The empty
    // misbehaviour here therefore restores normal replies for one file: "/api" gives 500,
    // p01_l.jpg gives garbage with status 200, and p01_s.jpg arrives whole.
    Server().SetMisbehaviour("/media/photos/p01_s.jpg", {});
    auto config = Client().Post("/api", "{}", "application/json");
    auto media = Client().Get("/media/photos/p01_l.jpg");
    auto exact = Client().Get("/media/photos/p01_s.jpg");
    ASSERT_TRUE(config && media && exact);
    EXPECT_EQ(config->status, 500);
    EXPECT_EQ(media->status, 200);
    // Garbage still comes with status 200, so it is recognised by its content: no picture size can
    // be read from it.
    EXPECT_EQ(qg::PictureDecoder::ProbeSize(Bytes(media->body)), std::nullopt);
    EXPECT_EQ(exact->body.size(), fs::file_size(Server().MediaDir() / "photos" / "p01_s.jpg"));
}

TEST_F(ContentServerTest, ListensOnLoopbackOnlyAndRefusesATakenPort) {
    // Uses a plain socket because only the connection matters here, not an HTTP reply. The port is
    // converted with htons, as sockaddr_in wants it in network byte order.
    auto connects = [](const char* address, int port) {
        int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address, &to.sin_addr);
        bool ok = ::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        ::close(sock);
        return ok;
    };
    EXPECT_TRUE(connects("127.0.0.1", Server().Port()));
    // On Linux the whole 127 range leads back to the machine, so a server listening on every
    // address would answer here as well.
    EXPECT_FALSE(connects("127.0.0.2", Server().Port()));  // any other address of this machine

    ContentServer::Options options = Options();
    options.port = Server().Port();
    ContentServer second(options);
    // A taken port is reported by the result of Start, and the server that holds it goes on
    // working.
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(Client().Get("/media/photos/p01_s.jpg"));  // the first one still answers
}

TEST_F(ContentServerTest, StopEndsHangingReplies) {
    ContentServer server(Options());
    ASSERT_TRUE(server.Start());
    server.SetMisbehaviour({.fault = Fault::Hang});
    httplib::Client client("127.0.0.1", server.Port());
    // Long enough that the client would not give up by itself within the test; what ends the
    // request is the call to Stop.
    client.set_read_timeout(std::chrono::seconds(60));
    std::thread waiting([&] { EXPECT_FALSE(client.Get("/media/photos/p01_s.jpg")); });
    while (server.RequestCount("/media/photos/p01_s.jpg") == 0) std::this_thread::yield();
    // Stop is called only after the server has counted the request, so that it finds a reply
    // hanging. The join then returns only if that reply was ended.
    server.Stop();
    waiting.join();
    EXPECT_FALSE(server.IsRunning());
}

} // namespace

TEST_F(ContentServerTest, EveryCharacterOfTheBuiltInConfigurationHasAPoolWithItsMedia) {
    const std::string base = Server().BaseUrl();
    // Several entries may carry the same tag; the set asks for each tag once.
    std::set<std::string> tags;
    for (const Json& lover : config_["LoverInfo"]) tags.insert(lover["tag"].get<std::string>());
    ASSERT_FALSE(tags.empty());
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        // Ten records: the photo won with a level and the nine of an unlock.
        Json reply = Post("/api/m/v3/ul", PoolRequest({{tag, TagKey(tag)}}, 10));
        ASSERT_EQ(reply["code"], 1) << reply.dump();
        const Json& pool = reply["data"]["urls"][tag];
        ASSERT_EQ(pool.size(), 10u);
        for (const Json& record : pool) {
            for (const char* kind : {"s", "l", "v"}) {
                const std::string url = record[kind].get<std::string>();
                // Picture records have no video, so an empty address is expected and passed over.
                // For a video record "l" and "v" are the same address and both are fetched.
                if (url.empty()) continue;
                auto res = Client().Get(PathOf(url, base));
                ASSERT_TRUE(res) << url;
                EXPECT_EQ(res->status, 200) << url;
            }
            // The handle of each record must also be accepted by the route that gives fresh
            // addresses.
            EXPECT_EQ(Post("/api/m/gf", {{"version", "1.0.0"}, {"hid", record["hid"]}})["code"], 1);
        }
    }
}
