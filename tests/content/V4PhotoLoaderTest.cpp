/*
 * Runs the media loader against a local HTTP server under a headless host and checks what it
 * returns, what it leaves in the cache folder and how often it asks the server. A test puts files
 * in the cache or replies on the server, starts downloads and pumps the host's loop until their
 * tasks complete, then reads results and files. MediaRoutes answers on the server's threads while
 * the tests change its replies, so both sides go through its mutex. Stored names join an id, a
 * kind and an extension, as in 501_s.png or 504_v.mp4.
 */
#include "content/V4PhotoLoader.h"

#include "content/ContentFileName.h"
#include "content/PhotoTestServer.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using Bytes = V4PhotoLoader::Bytes;
using qg::Task;

namespace {

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The start of a 1 x 1 PNG (signature and IHDR: enough for the header check, not for a
// decoder), followed by `tag` to tell files apart.
Bytes Png(const std::string& tag) {
    // The length is given because the literal holds zero bytes, at which a plain conversion would
    // stop. The 29 bytes are 8 of signature, 4 of chunk length, 4 of "IHDR", the width at offset
    // 16, the height at offset 20 and 5 more. UnusableDownloadsFailAndAreNotStored rewrites the
    // width by its offset, so the layout must stay.
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
    return ToBytes(head + tag);
}
// The first box of an MP4 file, followed by `tag`.
Bytes Mp4(const std::string& tag) { return ToBytes(std::string("\0\0\0\x18" "ftypisom", 12) + tag); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Result() throws the failure of a faulted task, and this gives its message. A task that succeeded
// gives "<no error>", so a comparison with an expected message fails readably.
template <class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// A video request yields the stored path, a large-picture request its bytes as text.
Task<std::string> Request(int id, std::string url, bool video) {
    // The url comes by value: a coroutine keeps such a parameter in its own frame, so the text is
    // still there when it resumes after the caller has moved on. Both kinds end as a string, so
    // one vector can hold both.
    if (video) {
        Task<std::string> download = V4PhotoLoader::DownloadFilePathAsync(id, url);
        std::string path = co_await download;
        co_return path;
    }
    Task<Bytes> download = V4PhotoLoader::DownloadFileAsync(id, url, "l");
    Bytes bytes = co_await download;
    co_return Text(bytes);
}

// Media under /media/ on the test server: a body, a status, a body that stalls after its
// first byte until the test ends, or one that dribbles out a byte every 100 ms.
class MediaRoutes {
public:
    // Filled by position: {200, "", true} stalls and ignores its body, {200, body, false, true}
    // dribbles. If both flags are set, dribble wins because it is tested first.
    struct Reply {
        int status = 200;
        std::string body;
        bool stall = false;
        bool dribble = false;
    };

    explicit MediaRoutes(PhotoTestServer& server) {
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            Reply reply;
            {
                // Only the lookup and the copy need the lock. A slow reply then runs for seconds
                // without holding up Set() or other requests.
                std::lock_guard lock(mutex_);
                auto it = replies_.find(seen.path);
                if (it == replies_.end()) reply.status = 404;
                else reply = it->second;
            }
            res.status = reply.status;
            if (reply.dribble) {
                // The provider is still called after this handler has returned, so it owns a share
                // of the flag and a copy of the body.
                auto released = released_;
                res.set_chunked_content_provider("application/octet-stream",
                                                 [released, body = reply.body](std::size_t offset, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    // False cancels the transfer. The 1012 bytes of slow.mp4 would take about 101
                    // s, so its client gives up long before the end of the body.
                    if (*released || offset >= body.size()) return false;
                    return sink.write(body.data() + offset, 1);
                });
                return;
            }
            if (!reply.stall) {
                res.set_content(reply.body, "application/octet-stream");
                return;
            }
            auto released = released_;
            res.set_chunked_content_provider("application/octet-stream", [released](std::size_t offset, httplib::DataSink& sink) {
                // The first call, at offset 0, sends one byte; the next, at offset 1, waits. The
                // client sees a reply that has begun and then falls silent.
                if (offset == 0) return sink.write("\x89", 1);
                while (!*released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            });
        });
    }
    // Ends the waiting providers. The fixture destroys this object before the server, so a server
    // thread held in a stalled reply can leave its loop when the server shuts down.
    ~MediaRoutes() { *released_ = true; }

    void Set(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    void Set(const std::string& path, const Bytes& body) { Set(path, Reply{200, Text(body), false}); }

private:
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};

class V4PhotoLoaderTest : public testing::Test {
protected:
    // A download needs the loop pumped to complete, so tests assert this before they read
    // Result(). False means the limit given to PumpUntil ran out first.
    template <class T>
    bool Finish(const Task<T>& task) {
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 10);
    }
    template <class T>
    bool FinishAll(const std::vector<Task<T>>& tasks) {
        return host.loop().PumpUntil([&] {
            for (const auto& t : tasks)
                if (!t.IsCompleted()) return false;
            return true;
        }, 10);
    }
    std::size_t RequestsFor(const std::string& path) {
        std::size_t n = 0;
        for (const auto& seen : server.Requests()) n += seen.path == path;
        return n;
    }
    fs::path Cached(const std::string& name) { return V4PhotoLoader::CacheDir() / name; }
    // ASSERT_TRUE returns from the function it stands in, so this one must return void; a failed
    // write marks the test as failed but does not stop it.
    void Store(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(qg::Files::WriteAllBytes(Cached(name), bytes)); }
    std::string Stored(const std::string& name) { return qg::Files::ReadAllText(Cached(name)); }

    // The server outlives the host, which closes the client's connections first.
    PhotoTestServer server{"7d1e0c9b8a6f5e4d3c2b1a0f9e8d7c6b"};
    MediaRoutes media{server};
    LogCapture log;
    qg::HeadlessHost host;
};

} // namespace

TEST_F(V4PhotoLoaderTest, StoredFilesAreServedWithoutAnyRequestAndAnEmptyUrlFindsNothingElse) {
    Store("501_s.png", Png("small 501"));
    Store("504_s.png", Png("small 504"));
    Store("504_l.png", Png("large 504"));

    for (std::string url : {std::string(), server.Url("/media/nowhere.png")}) {
        auto task = V4PhotoLoader::DownloadFileAsync(501, url, "s");
        ASSERT_TRUE(Finish(task));
        EXPECT_EQ(Text(task.Result()), Text(Png("small 501")));
    }
    EXPECT_EQ(V4PhotoLoader::GetLocalFilePath(504), std::nullopt); // pictures are no video
    Store("504_v.mp4", Mp4("video 504"));
    EXPECT_EQ(V4PhotoLoader::GetLocalFilePath(504), Cached("504_v.mp4").string());
    auto video = V4PhotoLoader::DownloadFilePathAsync(504, "");
    ASSERT_TRUE(Finish(video));
    EXPECT_EQ(video.Result(), Cached("504_v.mp4").string());

    // Nothing is stored for 503, so here the url is needed. The two calls word its absence
    // differently: the video message names the id, the picture message the url.
    auto noVideo = V4PhotoLoader::DownloadFilePathAsync(503, "");
    auto noPicture = V4PhotoLoader::DownloadFileAsync(503, "", "l");
    ASSERT_TRUE(Finish(noVideo) && Finish(noPicture));
    EXPECT_EQ(ErrorText(noVideo), "无法获取文件下载URL为空 id=503");
    EXPECT_EQ(ErrorText(noPicture), "无法获取文件下载URL: url=");
    EXPECT_EQ(server.Count(), 0u);
}

TEST_F(V4PhotoLoaderTest, ConcurrentRequestsShareOneDownloadAndItsOutcome) {
    struct Case {
        const char* name;
        bool video;
        MediaRoutes::Reply reply;
        const char* error; // nullptr: success
    } cases[] = {
        {"picture", false, {200, Text(Png("large 502")), false}, nullptr},
        {"video", true, {200, Text(Mp4("video 502")), false}, nullptr},
        {"picture, server error", false, {500, "broken", false}, "下载失败: HTTP/1.1 500 Internal Server Error, URL: "},
        {"video, missing", true, {404, "missing", false}, "下载失败: HTTP/1.1 404 Not Found, URL: "},
        {"picture, empty body", false, {200, "", false}, "下载的数据为空"},
    };
    // Raised before use, so the cases get ids 503 to 507 and none finds a file stored by an
    // earlier one. The 502 in the bodies is only a tag.
    int id = 502;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // The path has no extension, yet the files become 503_l.png and 504_v.mp4: the extension
        // is not taken from the url.
        const std::string path = "/media/" + std::to_string(id);
        const std::string url = server.Url(path);
        const std::string file = std::to_string(id) + (c.video ? "_v.mp4" : "_l.png");
        media.Set(path, c.reply);

        std::vector<Task<std::string>> results; // three requests in one frame
        // All three start before the loop is pumped, so the later two find the first download
        // still under way and join it.
        for (int i = 0; i < 3; ++i) results.push_back(Request(id, url, c.video));
        ASSERT_TRUE(FinishAll(results));
        EXPECT_EQ(RequestsFor(path), 1u);
        for (const auto& result : results) {
            if (!c.error) {
                EXPECT_EQ(result.Result(), c.video ? Cached(file).string() : c.reply.body);
            } else {
                std::string expected = c.error;
                if (expected.ends_with("URL: ")) expected += url;
                EXPECT_EQ(ErrorText(result), expected);
            }
        }
        if (!c.error) {
            EXPECT_EQ(Stored(file), c.reply.body);
            continue;
        }
        // A failure leaves no file and no download behind: the next request asks again.
        EXPECT_FALSE(fs::exists(Cached(file)));
        media.Set(path, {200, Text(c.video ? Mp4("late") : Png("late")), false});
        auto again = Request(id, url, c.video);
        ASSERT_TRUE(Finish(again));
        EXPECT_FALSE(again.IsFaulted()) << ErrorText(again);
        EXPECT_EQ(RequestsFor(path), 2u);
        EXPECT_TRUE(fs::exists(Cached(file)));
    }
}

TEST_F(V4PhotoLoaderTest, StalledDownloadIsAbortedByTheStallLimitForEveryWaiter) {
    qg::HttpClient::Main().SetStallTimeout(1);
    const std::string path = "/media/stalled.png";
    media.Set(path, {200, "", true});
    std::vector<Task<Bytes>> waiters;
    for (int i = 0; i < 2; ++i) waiters.push_back(V4PhotoLoader::DownloadFileAsync(900, server.Url(path), "s"));
    ASSERT_TRUE(FinishAll(waiters));
    for (const auto& waiter : waiters) EXPECT_EQ(ErrorText(waiter).rfind("下载失败: ", 0), 0u) << ErrorText(waiter);
    EXPECT_EQ(RequestsFor(path), 1u);
    // One byte had arrived before the abort; it must not stay behind as a file.
    EXPECT_FALSE(fs::exists(Cached("900_s.png")));

    media.Set(path, Png("small 900"));
    auto retry = V4PhotoLoader::DownloadFileAsync(900, server.Url(path), "s");
    ASSERT_TRUE(Finish(retry));
    EXPECT_EQ(Text(retry.Result()), Text(Png("small 900")));
    EXPECT_EQ(Stored("900_s.png"), Text(Png("small 900")));
}

TEST_F(V4PhotoLoaderTest, DownloadsEndAtTheMediaTimeOutAndTheMediaBodyLimit) {
    qg::AppSettings::Set("media_timeout_seconds", "1");
    qg::AppSettings::Set("media_body_limit_bytes", "4096");
    // Ten bytes a second keep the stall limit content: only the whole-request time-out ends it.
    media.Set("/media/slow.mp4", {200, Text(Mp4(std::string(1000, 'v'))), false, true});
    // The 29 header bytes and 4096 of filling make 4125, over the limit of 4096. The next body is
    // cut to exactly 4096 with its header whole, which shows that a body at the limit is accepted.
    const Bytes large = Png(std::string(4096, 'l'));
    const Bytes fits(large.begin(), large.begin() + 4096);
    media.Set("/media/large.png", large);
    media.Set("/media/fits.png", fits);
    std::vector<Task<std::string>> tasks = {Request(910, server.Url("/media/slow.mp4"), true),
                                            Request(911, server.Url("/media/large.png"), false),
                                            Request(912, server.Url("/media/fits.png"), false)};
    ASSERT_TRUE(FinishAll(tasks));
    EXPECT_EQ(ErrorText(tasks[0]).rfind("下载失败: ", 0), 0u) << ErrorText(tasks[0]);
    EXPECT_NE(ErrorText(tasks[0]).find("timed out"), std::string::npos) << ErrorText(tasks[0]);
    EXPECT_EQ(ErrorText(tasks[1]), "下载失败: reply body over the limit of 4096 bytes, URL: " + server.Url("/media/large.png"));
    EXPECT_EQ(tasks[2].Result(), Text(fits));
    EXPECT_FALSE(fs::exists(Cached("910_v.mp4")));
    EXPECT_FALSE(fs::exists(Cached("911_l.png")));
    EXPECT_TRUE(fs::exists(Cached("912_l.png")));
}

TEST_F(V4PhotoLoaderTest, KindsFromOutsideNeverLeaveTheCacheFolder) {
    media.Set("/media/x.png", Png("crafted"));
    // These kinds hold path parts that could lead out of the folder if used unchanged. They are
    // not refused: the download succeeds and is stored under the name ContentFileName::Safe()
    // makes of the kind.
    for (std::string kind : {"../../x", "/tmp/x", "..", "s/../../../x"}) {
        SCOPED_TRACE(kind);
        auto task = V4PhotoLoader::DownloadFileAsync(7, server.Url("/media/x.png"), kind);
        ASSERT_TRUE(Finish(task));
        ASSERT_FALSE(task.IsFaulted()) << ErrorText(task);
        EXPECT_EQ(Stored("7_" + ContentFileName::Safe(kind) + ".png"), Text(Png("crafted")));
    }
    for (const auto& entry : fs::recursive_directory_iterator(host.dataDir())) {
        if (entry.path().extension() == ".png") {
            EXPECT_EQ(entry.path().parent_path(), V4PhotoLoader::CacheDir());
        }
    }
    EXPECT_FALSE(fs::exists(host.dataDir() / "x.png"));
    // The walk above sees nothing outside the data folder, so its parent is checked by name.
    EXPECT_FALSE(fs::exists(host.dataDir().parent_path() / "x.png"));
}

TEST_F(V4PhotoLoaderTest, UnusableStoredFilesAreReplacedByTheNextDownload) {
    media.Set("/media/601.png", Png("small 601"));
    media.Set("/media/602.mp4", Mp4("video 602"));
    media.Set("/media/603.png", Png("large 603"));

    // An error page stored as a picture, and garbage stored as a video, count as missing.
    Store("601_s.png", ToBytes("<html>502 Bad Gateway</html>"));
    Store("602_v.mp4", ToBytes("<html>"));
    // Both local lookups judge the content and not just the name, so a file that exists but does
    // not begin like its type gives nullopt. This one answers through a task, GetLocalFilePath()
    // at once.
    auto local = V4PhotoLoader::GetLocalFileBytes(601, "s");
    ASSERT_TRUE(Finish(local));
    EXPECT_EQ(local.Result(), std::nullopt);
    EXPECT_EQ(V4PhotoLoader::GetLocalFilePath(602), std::nullopt);
    auto picture = V4PhotoLoader::DownloadFileAsync(601, server.Url("/media/601.png"), "s");
    auto video = V4PhotoLoader::DownloadFilePathAsync(602, server.Url("/media/602.mp4"));
    ASSERT_TRUE(Finish(picture) && Finish(video));
    EXPECT_EQ(Text(picture.Result()), Text(Png("small 601")));
    EXPECT_EQ(Stored("601_s.png"), Text(Png("small 601")));
    EXPECT_EQ(Stored("602_v.mp4"), Text(Mp4("video 602")));
    EXPECT_EQ(V4PhotoLoader::GetLocalFilePath(602), Cached("602_v.mp4").string());

    // A usable file is never overwritten.
    auto save = V4PhotoLoader::SaveToLocalAsync(601, Png("other"), "png", "s");
    ASSERT_TRUE(Finish(save));
    EXPECT_FALSE(save.IsFaulted());
    EXPECT_EQ(Stored("601_s.png"), Text(Png("small 601")));

    // A file whose header passes but which a display could not decode is given back.
    Store("603_l.png", Png("cut short"));
    // With its header intact, this file would go on answering requests for 603. Discarding it is
    // what sends the next one to the server.
    EXPECT_TRUE(V4PhotoLoader::DiscardLocalFile(603, "l"));
    EXPECT_FALSE(fs::exists(Cached("603_l.png")));
    auto again = V4PhotoLoader::DownloadFileAsync(603, server.Url("/media/603.png"), "l");
    ASSERT_TRUE(Finish(again));
    EXPECT_EQ(Stored("603_l.png"), Text(Png("large 603")));
    EXPECT_EQ(server.Count(), 3u);
}

TEST_F(V4PhotoLoaderTest, UnusableDownloadsFailAndAreNotStored) {
    // Two cases overwrite the width at offset 16 of Png(), four bytes with the highest first: all
    // zero is a width of 0, and 00 00 20 01 is 8193. In the last case the first box claims a size
    // of 4, less than the 8 bytes its own size and type fields take.
    struct Case {
        const char* what;
        bool video;
        std::string body;
    } cases[] = {
        {"an error page served as a picture", false, "<html><body>Service unavailable</body></html>"},
        {"a picture of another format", false, "GIF89a\x01\0\x01\0\x80\0\0"},
        {"a picture without pixels", false, Text(Png("")).replace(16, 4, std::string(4, '\0'))},
        {"a picture larger than the decoder takes", false, Text(Png("")).replace(16, 4, std::string("\0\0\x20\x01", 4))},
        {"an error page served as a video", true, "<html><body>Service unavailable</body></html>"},
        {"a video whose first box is too short", true, std::string("\0\0\0\x04" "ftypisom", 12)},
    };
    int id = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        const std::string path = "/media/" + std::to_string(id) + (c.video ? ".mp4" : ".png");
        const std::string url = server.Url(path);
        const std::string file = std::to_string(id) + (c.video ? "_v.mp4" : "_s.png");
        media.Set(path, {200, c.body, false});
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The lambda captures nothing and takes its values as parameters. Captures would live
            // in the lambda object, which is gone at the end of this statement, while the
            // coroutine may resume later; parameters stay in its frame. It asks for kind "s",
            // where Request() asks for "l".
            Task<std::string> task = c.video ? V4PhotoLoader::DownloadFilePathAsync(id, url)
                                             : [](int photo, std::string from) -> Task<std::string> {
                                                   Task<Bytes> download = V4PhotoLoader::DownloadFileAsync(photo, from, "s");
                                                   Bytes bytes = co_await download;
                                                   co_return Text(bytes);
                                               }(id, url);
            ASSERT_TRUE(Finish(task));
            EXPECT_EQ(ErrorText(task), "下载的数据无法使用, URL: " + url);
            EXPECT_FALSE(fs::exists(Cached(file)));
        }
        // Nothing was kept, so each request asked the server again.
        EXPECT_EQ(RequestsFor(path), 2u);
        EXPECT_EQ(V4PhotoLoader::GetLocalFilePath(id), std::nullopt);
    }
}
