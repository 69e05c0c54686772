/*
 * Checks the photo request calls from both ends: the encrypted body that arrives at a test server,
 * and the result, fault or in-place change the caller then sees. A test sets the server's reply,
 * starts a call, pumps the host's loop until the task completes and compares what was sent and
 * returned. A reply stays in force until the next one is set, so one reply can answer several
 * calls. Settings, clock, game configuration and the update link are global state, which the
 * fixture sets again before each test.
 */
#include "content/TextureRequestManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "content/AESUtil.h"
#include "content/HttpRequestManager.h"
#include "content/PhotoTestServer.h"
#include "platform/core/LogCapture.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/DateTimeText.h"

#include "support/Links.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using qg::Json;
using qg::Task;

namespace {

// MD5 of the tag keys below, worked out with md5sum.
constexpr const char* kGirlKey = "k9x2p7";
constexpr const char* kGirlSignature = "e59ce046dd6b60f194420ed13ffa3830";
// Expected when no key can be looked up, either because the tag is not in the configuration or
// because there is no configuration.
constexpr const char* kDefaultSignature = "4f8ce7dee789f1a50253efd0489f7206"; // "qgtag0"
constexpr const char* kOtherKey = "ffffeeeeddddccccbbbbaaaa99998888";

// A port on 127.0.0.1 that nothing listens on.
int RefusingPort() {
    // The address is left with port 0, so bind picks a free port and getsockname reads back which
    // one. As listen is not called and the socket is closed before returning, a connection to that
    // port is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Result() throws the task's stored error again, so catching it here yields the message to print
// with a failed assertion.
template <class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Takes the image fields in the order id, l, s, v, hid. The returned pointer lets a test keep hold
// of the record and see changes made to it through a PhotoItem.
std::shared_ptr<ImageInfoDetail> Record(ImageInfo info, std::string timeDate) {
    return std::make_shared<ImageInfoDetail>(ImageInfoDetail{std::move(info), std::move(timeDate)});
}

class TextureRequestManagerTest : public testing::Test {
protected:
    void SetUp() override {
        qg::AppSettings::Set("server_url", server.Url("/api"));
        // Must be the key the server was built with, or neither side could read the other's text.
        qg::AppSettings::Set("request_key", key);
        // Stamps come from this hand-set clock, not from the machine's, which is what lets later
        // tests compare a record's stamp with Stamp() for equality.
        qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(start, 8 * 3600));
        auto config = std::make_shared<GameConfig>();
        config->tag2KeyDic.insert_or_assign("girl_01", kGirlKey);
        GameConst::gameConfig() = config;
        // A test that cares about the updated item wires its own handler over this one.
        qgtest::WireIdle(TextureRequestManager::Links().UpdateItem);  // the pools are not under test
    }
    void TearDown() override { qg::Time::SetWallClock(nullptr); }

    // True means the task ended within the limit, not that it succeeded: a faulted task counts as
    // completed, so tests check IsFaulted or Result themselves.
    template <class T>
    bool Finish(const Task<T>& task) {
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    // The stamp a record made now gets lies between these two texts.
    static std::string Stamp() { return ImageInfoDetail::NowTimeDate(); }

    const std::chrono::system_clock::time_point start =
        std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{4};
    // The server goes last, after the host has closed the client's kept-alive connections.
    const std::string key = "7d1e0c9b8a6f5e4d3c2b1a0f9e8d7c6b";
    PhotoTestServer server{key};
    LogCapture log;
    qg::HeadlessHost host;
};

} // namespace

// Each case follows one request to the server and its reply back. The reply holds another tag's
// entry ahead of three records for the tag asked for, and only those three may come back, as ids
// 7, 8 and 9.
TEST_F(TextureRequestManagerTest, RecordsRequestIsSignedWithTheTagKeyAndRepliesComeBackInOrder) {
    struct Case {
        const char* name;
        // False drops the whole configuration before the request. Nothing in the loop puts it
        // back, so such a case has to come last.
        bool config;
        std::string tag;
        const char* signature;
    } cases[] = {
        {"configured tag", true, "girl_01", kGirlSignature},
        {"tag the configuration lacks", true, "boy_02", kDefaultSignature},
        {"empty tag without configuration", false, "", kDefaultSignature},
    };
    const std::string uid = PlayerDataManager::Instance().GetUID();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.config) GameConst::gameConfig().reset();
        Json reply = {{"code", 1},
                      {"data",
                       {{"urls",
                         {{"someone_else", Json::array({{{"id", 99}}})},
                          {c.tag, Json::array({{{"id", 7}, {"l", "L7"}, {"s", "S7"}, {"v", ""}, {"hid", "h7"}},
                                               {{"ID", 8}, {"L", "L8"}, {"S", "S8"}, {"V", "V8"}, {"Hid", "h8"}, {"extra", true}},
                                               {{"id", 9}}})}}}}}};
        server.ReplyEncrypted(reply.dump());
        std::string before = Stamp();
        auto task = TextureRequestManager::URLDataPost(c.tag, 3);
        ASSERT_TRUE(Finish(task));
        std::string after = Stamp();

        auto seen = server.Requests().back();
        EXPECT_EQ(seen.path, "/api/m/v3/ul");
        // Works only because encrypting the same text with the same key gives the same result each
        // time.
        EXPECT_EQ(seen.body, AESUtil::Encrypt(seen.plain, key)); // sent as the Base64 cipher text
        EXPECT_EQ(seen.plain, R"({"version":"1.0.0","uid":")" + uid + R"(","items":[{"tg":")" + c.tag +
                                  R"(","n":3,"s":")" + c.signature + R"(","in":true}]})");
        EXPECT_EQ(seen.Header("Product"), GameDataManager::SetRequestHeaderValue());

        auto [ok, list] = task.Result();
        EXPECT_TRUE(ok);
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), 3u);
        const auto& first = (*list)[0]->imageInfo;
        const auto& second = (*list)[1]->imageInfo;
        EXPECT_EQ(first.id, 7);
        EXPECT_EQ(first.l, "L7");
        EXPECT_EQ(first.s, "S7");
        EXPECT_EQ(first.hid, "h7");
        EXPECT_FALSE(first.IsVideo());
        EXPECT_EQ(second.id, 8); // names matched ignoring case, unknown members ignored
        EXPECT_EQ(second.v, "V8");
        EXPECT_EQ(second.hid, "h8");
        EXPECT_EQ((*list)[2]->imageInfo.id, 9);
        EXPECT_EQ((*list)[2]->imageInfo.l, "");
        for (const auto& record : *list) {
            // Text order is time order here, because a stamp runs from year down to second, as in
            // 2026-02-27 10:00:00.
            EXPECT_GE(record->timeDate, before);
            EXPECT_LE(record->timeDate, after);
            EXPECT_TRUE(qg::DateTimeText::ParseLocalDateTime(record->timeDate).has_value()) << record->timeDate;
        }
        // Records are changed in place through shared pointers, so two entries sharing one would
        // change together.
        EXPECT_NE((*list)[0], (*list)[1]);
    }
}

// None of these replies may fault the task. Acceptance depends on code being 1, whether written 1,
// 1.0 or "1"; a missing or misshapen list then still counts as accepted, with no records.
TEST_F(TextureRequestManagerTest, ReplyShapesGiveTheirResultsWithoutRaising) {
    struct Case {
        const char* name;
        std::optional<std::string> plain; // none: the reply text itself is empty
        bool ok;
        bool hasList;
        // One record that does not fit empties the whole list: id 1 followed by id "seven" gives
        // 0, not 1. A null element is only skipped, so null followed by id 2 gives 1.
        std::size_t count;
    } cases[] = {
        {"empty reply text", std::nullopt, false, false, 0},
        {"empty plain text", "", false, true, 0},
        {"code 0", R"({"code":0,"data":{"urls":{"girl_01":[{"id":1}]}}})", false, true, 0},
        {"no code", R"({"data":{"urls":{"girl_01":[{"id":1}]}}})", false, true, 0},
        {"code not a number", R"({"code":"one","data":{"urls":{"girl_01":[{"id":1}]}}})", false, true, 0},
        {"code as text", R"({"code":"1","data":{"urls":{"girl_01":[{"id":1},{"id":2}]}}})", true, true, 2},
        {"code as 1.0", R"({"code":1.0,"data":{"urls":{"girl_01":[{"id":1}]}}})", true, true, 1},
        {"no entry for the tag", R"({"code":1,"data":{"urls":{"boy_02":[{"id":1}]}}})", true, true, 0},
        {"no data", R"({"code":1})", true, true, 0},
        {"urls no object", R"({"code":1,"data":{"urls":[{"id":1}]}})", true, true, 0},
        {"data no object", R"({"code":1,"data":"girl_01"})", true, true, 0},
        {"tag null", R"({"code":1,"data":{"urls":{"girl_01":null}}})", true, true, 0},
        {"tag no list", R"({"code":1,"data":{"urls":{"girl_01":{"id":1}}}})", true, true, 0},
        {"record that does not fit", R"({"code":1,"data":{"urls":{"girl_01":[{"id":1},{"id":"seven"}]}}})", true, true, 0},
        {"null element", R"({"code":1,"data":{"urls":{"girl_01":[null,{"id":2}]}}})", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plain) server.ReplyEncrypted(*c.plain);
        else server.ReplyRaw("");
        auto task = TextureRequestManager::URLDataPost("girl_01", 5);
        ASSERT_TRUE(Finish(task));
        ASSERT_FALSE(task.IsFaulted()) << ErrorText(task);
        auto [ok, list] = task.Result();
        EXPECT_EQ(ok, c.ok);
        ASSERT_EQ(list.has_value(), c.hasList);
        if (list) {
            EXPECT_EQ(list->size(), c.count);
            for (const auto& r : *list) EXPECT_TRUE(r);
        }
    }
}

// Unlike a refusal, a reply that cannot be decrypted or parsed into an object must fault the task.
// All three calls get the same body, and the refresh must leave its record and the update link
// untouched.
TEST_F(TextureRequestManagerTest, GarbageOrForeignRepliesFailEveryOperationAndChangeNothing) {
    // Holds what all three calls look for, so under the other key the decryption is the only thing
    // left that can fail.
    const std::string good = R"({"code":1,"data":{"urls":{"girl_01":[{"id":1}]},"l":"NEW","s":"NEW","v":""}})";
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"not Base64", "<html>502 Bad Gateway</html>"},
        {"another key", AESUtil::Encrypt(good, kOtherKey)},
        {"Base64 of no cipher text", "aGVsbG8gd29ybGQ="},
        {"plain text not JSON", AESUtil::Encrypt("code=1", key)},
        {"JSON but no object", AESUtil::Encrypt(R"([{"code":1}])", key)},
        {"JSON text", AESUtil::Encrypt(R"("code")", key)},
        // Copying the deep member when the object grows would go down all its levels.
        {"nested too deeply",
         AESUtil::Encrypt(R"({"code":1,"data":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"v":""})", key)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ReplyRaw(c.body);
        auto records = TextureRequestManager::URLDataPost("girl_01", 1);
        auto urls = TextureRequestManager::LoadPhotoUrlByHid("h1");
        PhotoItem item("girl_01", Record({1, "OLD_L", "OLD_S", "", "h1"}, "2026-02-01 00:00:00"));
        bool updated = false;
        TextureRequestManager::Links().UpdateItem.Wire([&](const PhotoItem&) { updated = true; });
        auto refresh = TextureRequestManager::UpdateUrlByHid(item);
        ASSERT_TRUE(Finish(records) && Finish(urls) && Finish(refresh));
        EXPECT_TRUE(records.IsFaulted());
        EXPECT_TRUE(urls.IsFaulted());
        EXPECT_TRUE(refresh.IsFaulted());
        EXPECT_EQ(item.imageInfoDetail->imageInfo.l, "OLD_L");
        EXPECT_EQ(item.imageInfoDetail->imageInfo.s, "OLD_S");
        EXPECT_EQ(item.imageInfoDetail->timeDate, "2026-02-01 00:00:00");
        EXPECT_FALSE(updated);
    }
    // Seven bodies with three calls each make 21 requests; a retry would raise the count.
    EXPECT_EQ(server.Count(), 3 * std::size(cases)); // a bad reply is not retried
}

// Here no reply arrives at all, and that, unlike a bad reply, is tried again: three attempts
// before the task faults.
TEST_F(TextureRequestManagerTest, UnreachableServerRaisesTheClientsErrorAfterThreeAttempts) {
    qg::AppSettings::Set("server_url", "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/api");
    auto task = TextureRequestManager::URLDataPost("girl_01", 3);
    ASSERT_TRUE(Finish(task));
    ASSERT_TRUE(task.IsFaulted());
    try {
        // Handlers are tried in order, so the client's own error type stands first and the general
        // one is left to catch a wrong type.
        task.Result();
    } catch (const HttpRequestManager::RequestError& e) {
        EXPECT_STREQ(e.what(), "请求失败，已重试 3 次仍未成功");
        EXPECT_EQ(e.InnerMessage().rfind("Http Error: ", 0), 0u) << e.InnerMessage();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error: " << e.what();
    }
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_TRUE(log.Contains("[HttpRequestManager] 请求失败 (第 " + std::to_string(attempt) + " 次): Http Error: "));
    EXPECT_FALSE(log.Contains("(第 4 次)"));
}

// A non-empty `v` in the reply makes it a video: the type is mp4, the URL is `v` and `s` stays
// empty even though the reply has one. Otherwise the type is png and the URL comes from `l`.
TEST_F(TextureRequestManagerTest, UrlsByHandleTellVideosFromPictures) {
    struct Case {
        const char* name;
        std::optional<std::string> plain;
        // No value differs from an empty one: a refused or empty reply sets none of the three,
        // while a picture whose reply lacks `s` has it set to empty text.
        std::optional<std::string> photoType, url, s;
    } cases[] = {
        {"video", R"({"code":1,"data":{"v":"https://m/v.mp4","l":"https://m/l.png","s":"https://m/s.png"}})", "mp4",
         "https://m/v.mp4", ""},
        {"picture", R"({"code":1,"data":{"v":"","l":"https://m/l.png","s":"https://m/s.png"}})", "png", "https://m/l.png",
         "https://m/s.png"},
        {"picture without v", R"({"code":"1","data":{"l":"https://m/l.png"}})", "png", "https://m/l.png", ""},
        {"refused", R"({"code":0,"data":{"v":"https://m/v.mp4"}})", std::nullopt, std::nullopt, std::nullopt},
        {"empty plain text", "", std::nullopt, std::nullopt, std::nullopt},
        {"empty reply", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plain) server.ReplyEncrypted(*c.plain);
        else server.ReplyRaw("");
        auto task = TextureRequestManager::LoadPhotoUrlByHid("h42");
        ASSERT_TRUE(Finish(task));
        auto seen = server.Requests().back();
        EXPECT_EQ(seen.path, "/api/m/gf");
        EXPECT_EQ(seen.plain, R"({"version":"1.0.0","hid":"h42"})");
        const LoadPhotoInfo& info = task.Result();
        EXPECT_EQ(info.hid, "h42");
        EXPECT_EQ(info.photoType, c.photoType);
        EXPECT_EQ(info.url, c.url);
        EXPECT_EQ(info.s, c.s);
    }
}

// Follows a refresh from the reply's `l` into the record. Whether the record is a picture or a
// video is decided by its own `v`, not by the reply's: both get the same reply here, yet the
// picture's `v` stays empty and the video's is replaced.
TEST_F(TextureRequestManagerTest, RefreshByHandleUpdatesTheSharedRecordInPlace) {
    std::vector<PhotoItem> handed;
    TextureRequestManager::Links().UpdateItem.Wire([&](const PhotoItem& item) { handed.push_back(item); });
    const std::string oldTime = "2026-02-27 10:00:00";

    // A picture: the new URL becomes both pictures', seen by every holder of the record.
    auto picture = Record({5, "old_l", "old_s", "", "hp"}, oldTime);
    PhotoItem item("girl_01", picture);
    // Shares the record but is never passed to the refresh, so a change seen here went into the
    // record itself.
    PhotoItem sameRecord("girl_01", picture);
    server.ReplyEncrypted(R"({"code":1,"data":{"l":"https://m/new_l.png","s":"ignored","v":"ignored"}})");
    auto task = TextureRequestManager::UpdateUrlByHid(item);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task.Result(), "https://m/new_l.png");
    EXPECT_EQ(server.Requests().back().plain, R"({"version":"1.0.0","hid":"hp"})");
    EXPECT_EQ(sameRecord.imageInfoDetail->imageInfo.l, "https://m/new_l.png");
    EXPECT_EQ(sameRecord.imageInfoDetail->imageInfo.s, "https://m/new_l.png");
    EXPECT_EQ(sameRecord.imageInfoDetail->imageInfo.v, "");
    EXPECT_EQ(picture->timeDate, Stamp());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(handed[0] == item);

    // A video: only `v` changes.
    auto video = Record({6, "old_l", "old_s", "old_v", "hv"}, oldTime);
    task = TextureRequestManager::UpdateUrlByHid(PhotoItem("girl_01", video));
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task.Result(), "https://m/new_l.png");
    EXPECT_EQ(video->imageInfo.v, "https://m/new_l.png");
    EXPECT_EQ(video->imageInfo.l, "old_l");
    EXPECT_EQ(video->imageInfo.s, "old_s");
    EXPECT_EQ(handed.size(), 2u);

    // Refusals, and a "success" without a URL, leave the record alone.
    for (std::string plain : {R"({"code":0,"data":{"l":"https://m/x.png"}})", R"({"code":1,"data":{"l":""}})",
                              R"({"code":1,"data":{}})", R"({"code":1})", ""}) {
        SCOPED_TRACE(plain);
        auto kept = Record({7, "keep_l", "keep_s", "", "hk"}, oldTime);
        server.ReplyEncrypted(plain);
        task = TextureRequestManager::UpdateUrlByHid(PhotoItem("girl_01", kept));
        ASSERT_TRUE(Finish(task));
        // An empty result is how the caller learns that nothing was refreshed; the task does not
        // fault.
        EXPECT_EQ(task.Result(), "");
        EXPECT_EQ(kept->imageInfo.l, "keep_l");
        EXPECT_EQ(kept->imageInfo.s, "keep_s");
        EXPECT_EQ(kept->timeDate, oldTime);
    }
    EXPECT_EQ(handed.size(), 2u);
}

// UpLoadEvent gives back no task, so the test has to wait on its outward signs: the request count
// for the first event, a log line for the second.
TEST_F(TextureRequestManagerTest, EventReportRunsUnawaitedAndItsFailureIsOnlyLogged) {
    server.ReplyEncrypted(R"({"code":1,"message":"ok","type":0,"ratio":0,"data":null})");
    const std::string stamp = Stamp();
    TextureRequestManager::UpLoadEvent(TextureEventType::like_image, 42, 2);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return server.Count() == 1; }));
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.path, "/api/m/v3/ul/event/report");
    Json body = Json::parse(seen.plain);
    EXPECT_EQ(body["version"], "1.0.0");
    EXPECT_EQ(body["platform"], "ios");
    EXPECT_TRUE(body["device_id"].is_string());
    EXPECT_EQ(body["event_time"], stamp);
    EXPECT_EQ(body["event_name"], "like_image");
    EXPECT_EQ(body["event_data"].dump(),
              R"({"uid":")" + PlayerDataManager::Instance().GetUID() + R"(","count":2,"id":42})");
    // Reading members by name says nothing of their order, so the order is collected and compared
    // separately.
    std::vector<std::string> order;
    for (auto& [name, value] : body.items()) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"version", "platform", "device_id", "event_time", "event_name", "event_data"}));

    server.ReplyRaw("garbage!");
    TextureRequestManager::UpLoadEvent(TextureEventType::ads_download_image, 1, 1);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return log.Contains("[TextureRequestManager] photo event report failed"); }));
    // The failure must be dealt with inside the report, leaving no "task failed" line and nothing
    // at error level.
    EXPECT_FALSE(log.Contains("task failed"));
    EXPECT_EQ(log.Count(qg::Log::Level::Error), 0);
}
