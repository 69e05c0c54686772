/*
 * Runs the image loader against a test HTTP server and checks the bytes it returns, the requests
 * that reach the server and the files left on disk. A test builds photo records whose URLs point
 * at MediaRoutes, starts loads, pumps the host's loop with Finish until they end, then compares
 * results and request counts. Files can be made to fail, stall or trickle; the server's handler
 * threads read that state under the mutex the test writes it with. A load can be answered from
 * memory, from disk or by a download, so tests empty one layer to see the next at work.
 */
#include "content/ImageLoader.h"

#include "content/AESUtil.h"
#include "content/ImageCacheManager.h"
#include "content/PhotoTestServer.h"
#include "platform/core/LogCapture.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Files.h"

#include "support/Links.h"
#include "content/TextureRequestManager.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using qg::Json;
using qg::Task;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

Bytes ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

// The start of a PNG (signature and header chunk of a 2 x 2 picture) followed by `tag`: enough
// for the loader's header check, and different for every tag.
Bytes Png(const std::string& tag) {
    // The explicit length of 33 is needed because the literal holds zero bytes, at which a plain
    // conversion would stop. It is 8 bytes of signature, 4 of chunk length, 4 of chunk type, 13 of
    // header data and 4 of checksum, the last left at zero.
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0\0\0\0\0", 33);
    return ToBytes(head + tag);
}
// The start of an MP4 file (its "ftyp" box) followed by `tag`.
Bytes Mp4(const std::string& tag) { return ToBytes(std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16) + tag); }

// Result() rethrows the exception of a failed task, and its text is returned. A task that
// succeeded gives "<no error>", so a failed comparison shows plainly that nothing was thrown. Call
// it after Finish, once the task has ended.
template <class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// A port on 127.0.0.1 whose listener never accepts and whose queue is full, so that a new
// connection is never established.
class UnansweredPort {
public:
    // The address is bound with port 0, so the system picks a free port, and getsockname reads it
    // back. The fillers can only be started after that, because they connect to the same address.
    UnansweredPort() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // On Linux a backlog of 0 still lets one connection complete, so one filler would leave
        // the queue just full and the second makes sure of it. The sockets are non-blocking
        // because connect on the second could otherwise hang here.
        for (int i = 0; i < 2; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
    }
    // The fillers stay open for the object's whole life, since they are what keeps the queue full.
    // The object must therefore outlive the loads aimed at it.
    ~UnansweredPort() {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// The media files and the photo API's "/m/gf" answers behind a PhotoTestServer. Its state is
// shared with the server's handler threads.
class MediaRoutes {
public:
    // The handler captures its own copy of the shared pointer, so the state lives as long as
    // either the handler or this object does. The key is stored before the handler is installed,
    // and nothing changes it later.
    MediaRoutes(PhotoTestServer& server, std::string key) : server_(server), state_(std::make_shared<State>()) {
        state_->key = std::move(key);
        server_.SetHandler([state = state_](const PhotoTestServer::Seen& seen, httplib::Response& res) { Handle(*state, seen, res); });
    }
    ~MediaRoutes() { Release(); }

    std::string Url(const std::string& file) const { return server_.Url("/media/" + file); }
    void SetFile(const std::string& file, Bytes bytes) {
        std::lock_guard lock(state_->mutex);
        state_->files["/media/" + file] = std::move(bytes);
    }
    // The file answers 500 (or, with `stall`, nothing at all until released).
    void Break(const std::string& file, bool stall = false) {
        std::lock_guard lock(state_->mutex);
        (stall ? state_->stalled : state_->broken).insert("/media/" + file);
    }
    // The stored bytes were not touched by Break, so taking the name out of both sets is enough to
    // serve the file again. For a name in neither set this does nothing.
    void Mend(const std::string& file) {
        std::lock_guard lock(state_->mutex);
        state_->broken.erase("/media/" + file);
        state_->stalled.erase("/media/" + file);
    }
    // The file comes out one byte every 100 ms.
    void Dribble(const std::string& file) {
        std::lock_guard lock(state_->mutex);
        state_->dribbled.insert("/media/" + file);
    }
    // Wakes the handlers that are stalling or dribbling so that they end early. Nothing sets the
    // flag back: after this a stalled file answers at once and a dribbled one breaks off. Calling
    // it twice, as TearDown and the destructor do, is harmless.
    void Release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->cv.notify_all();
    }
    // The "/m/gf" answer for a handle: code 1 with these URLs.
    void SetFresh(const std::string& hid, Json data) {
        std::lock_guard lock(state_->mutex);
        state_->fresh[hid] = std::move(data);
    }

    // Counts the GET requests that reached the server, whatever the answer was, so a broken or
    // stalled download counts as well. Each comparison adds 0 or 1.
    int Gets(const std::string& file) {
        int n = 0;
        for (const auto& seen : server_.Requests()) n += seen.method == "GET" && seen.path == "/media/" + file;
        return n;
    }
    // The paths come in the order of the server's request list and include API calls, so a test
    // can check what was asked before what.
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& seen : server_.Requests()) paths.push_back(seen.path);
        return paths;
    }

private:
    struct State {
        std::string key;
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        std::map<std::string, Bytes> files;
        std::set<std::string> broken, stalled, dribbled;
        std::map<std::string, Json> fresh;
    };

    // The lock is held for the whole answer, except while the stall wait gives it up. A path is
    // checked as an API call first, then as stalled, then as broken or unknown, and last as
    // dribbled.
    static void Handle(State& state, const PhotoTestServer::Seen& seen, httplib::Response& res) {
        std::unique_lock lock(state.mutex);
        if (seen.path == "/api/m/gf") {
            // With exceptions turned off, unreadable text gives a value that is no object. The
            // handle then stays empty and, unless a test registered an empty one, the answer is
            // code 0.
            Json body = Json::parse(seen.plain, nullptr, false);
            std::string hid = body.is_object() ? body.value("hid", "") : "";
            auto it = state.fresh.find(hid);
            Json reply = it == state.fresh.end() ? Json{{"code", 0}} : Json{{"code", 1}, {"data", it->second}};
            res.set_content(AESUtil::Encrypt(reply.dump(), state.key), "text/plain");
            return;
        }
        if (state.stalled.count(seen.path)) {
            // Waiting on the condition variable lets go of the mutex, so the test can still call
            // Mend or serve other files meanwhile. The ten seconds only bound the wait if nobody
            // releases it.
            state.cv.wait_for(lock, std::chrono::seconds(10), [&] { return state.released; });
            return;
        }
        auto it = state.files.find(seen.path);
        if (state.broken.count(seen.path) || it == state.files.end()) {
            res.status = state.broken.count(seen.path) ? 500 : 404;
            return;
        }
        if (state.dribbled.count(seen.path)) {
            // The provider runs after Handle has returned and dropped its lock, so it locks the
            // mutex itself. It owns a copy of the bytes, which a later SetFile cannot change, but
            // refers to the state, which the handler's shared pointer keeps alive.
            res.set_chunked_content_provider("application/octet-stream", [&state, body = it->second](std::size_t offset, httplib::DataSink& sink) {
                std::unique_lock wait(state.mutex);
                // A true result means the routes were released, and returning false then ends the
                // transfer. A time-out is the normal path: 100 ms have passed and the byte at
                // `offset` goes out.
                if (state.cv.wait_for(wait, std::chrono::milliseconds(100), [&] { return state.released; })) return false;
                return offset < body.size() && sink.write(reinterpret_cast<const char*>(body.data()) + offset, 1);
            });
            return;
        }
        res.set_content(std::string(it->second.begin(), it->second.end()), "application/octet-stream");
    }

    PhotoTestServer& server_;
    std::shared_ptr<State> state_;
};

class ImageLoaderTest : public testing::Test {
protected:
    // The settings point the loader's API calls at the test server and give both sides the same
    // key. The clock must be in place before a test builds records, because Stamp counts their age
    // back from it.
    void SetUp() override {
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", key);
        qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(start, 8 * 3600));
    }
    // Releasing comes first, so that no handler is left waiting when the members are torn down.
    void TearDown() override {
        routes.Release();
        qg::Time::SetWallClock(nullptr);
    }

    // Pumps the host's loop on the test's own thread until the task ends. False means the limit of
    // 20 ran out with the task still pending, so callers assert on it before they read a result.
    template <class T>
    bool Finish(const Task<T>& task) {
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    // A picture record of tag "girl", fetched `hoursAgo` hours ago, whose files are served.
    PhotoItem Picture(int id, int hoursAgo = 0, const std::string& tag = "girl") {
        // The fields are the id, the large, small and video URLs, and the handle. Picture(7) gives
        // "7_l.png" and "7_s.png", an empty video URL and the handle "h7".
        ImageInfo info{id, routes.Url(std::to_string(id) + "_l.png"), routes.Url(std::to_string(id) + "_s.png"), "", "h" + std::to_string(id)};
        routes.SetFile(std::to_string(id) + "_l.png", Png("large " + std::to_string(id)));
        routes.SetFile(std::to_string(id) + "_s.png", Png("small " + std::to_string(id)));
        return PhotoItem(tag, std::make_shared<ImageInfoDetail>(ImageInfoDetail{info, Stamp(hoursAgo)}));
    }
    // Its "l" and "v" files hold different bytes, so a test can tell which URL was used. The small
    // picture's URL is set but no file is served for it, so asking for it would give 404.
    PhotoItem Video(int id, int hoursAgo = 0) {
        ImageInfo info{id, routes.Url(std::to_string(id) + "_l.mp4"), routes.Url(std::to_string(id) + "_s.png"),
                       routes.Url(std::to_string(id) + "_v.mp4"), "h" + std::to_string(id)};
        routes.SetFile(std::to_string(id) + "_l.mp4", Mp4("l " + std::to_string(id)));
        routes.SetFile(std::to_string(id) + "_v.mp4", Mp4("v " + std::to_string(id)));
        return PhotoItem("girl", std::make_shared<ImageInfoDetail>(ImageInfoDetail{info, Stamp(hoursAgo)}));
    }
    static std::string Stamp(int hoursAgo) { return ImageInfoDetail::FormatTimeDate(qg::Time::UtcNow() - std::chrono::hours(hoursAgo)); }
    static Bytes OnDisk(const fs::path& path) { return qg::Files::ReadAllBytes(path); }
    // Every file under the data folder, relative to it.
    std::vector<std::string> DataFiles() {
        // The list is relative to the data folder, so a file that was written outside it does not
        // show up here and needs a check of its own.
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(host.dataDir()))
            if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), host.dataDir()).string());
        return files;
    }

    const std::chrono::system_clock::time_point start =
        std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{4};
    const std::string key = "7d1e0c9b8a6f5e4d3c2b1a0f9e8d7c6b";
    // The server goes last, after the host has closed the client's connections.
    PhotoTestServer server{key};
    // Declared after the server it refers to, and so destroyed before it: its destructor wakes
    // waiting handlers while the server still exists.
    MediaRoutes routes{server, key};
    LogCapture log;
    qg::HeadlessHost host;
};

} // namespace

// Each round uses its own id, so the failing one cannot be answered by what the first round
// cached. The server's request count is what shows whether two loads shared a download.
TEST_F(ImageLoaderTest, ConcurrentRequestsShareOneDownloadAndItsError) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing download" : "download");
        int id = fails ? 2 : 1;
        PhotoItem item = Picture(id);
        std::string file = std::to_string(id) + "_l.png";
        if (fails) routes.Break(file);
        // Both loads start before the loop is pumped, so the second one meets the first still
        // under way.
        auto first = ImageLoader::LoadFileAsync(item, "l");
        auto second = ImageLoader::LoadFileAsync(item, "l");
        ASSERT_TRUE(Finish(first) && Finish(second));
        EXPECT_EQ(routes.Gets(file), 1);
        if (fails) {
            ASSERT_TRUE(first.IsFaulted() && second.IsFaulted());
            // Equal Error() values show that one failure was handed to both callers. The next line
            // uses rfind with position 0 as a "starts with" check, as the rest of the message
            // varies.
            EXPECT_EQ(first.Error(), second.Error());
            EXPECT_EQ(ErrorText(first).rfind("下载失败: ", 0), 0u) << ErrorText(first);
            // A failed load must leave nothing in memory or on disk. Otherwise the third load
            // would be answered from there instead of downloading the mended file.
            EXPECT_FALSE(ImageCacheManager::Contains(item.ToString("l")));
            EXPECT_FALSE(fs::exists(ImageLoader::CacheFilePath(item.ToString("l"), "png")));
            routes.Mend(file);
        }
        auto third = ImageLoader::LoadFileAsync(item, "l");
        ASSERT_TRUE(Finish(third));
        EXPECT_EQ(third.Result(), Png("large " + std::to_string(id))) << ErrorText(third);
        // After a success the third is answered from memory; after a failure it downloads anew.
        EXPECT_EQ(routes.Gets(file), fails ? 2 : 1);
        if (!fails) {
            EXPECT_EQ(first.Result(), second.Result());
        }
    }

    // Path loads of one video are shared the same way.
    PhotoItem video = Video(3);
    auto a = ImageLoader::LoadFilePathAsync(video);
    auto b = ImageLoader::LoadFilePathAsync(video);
    ASSERT_TRUE(Finish(a) && Finish(b));
    ASSERT_FALSE(a.IsFaulted()) << ErrorText(a);
    EXPECT_EQ(a.Result(), b.Result());
    // A path load of a video takes the record's "v" URL, and two loads together cause a single
    // request for it.
    EXPECT_EQ(routes.Gets("3_v.mp4"), 1);
    EXPECT_EQ(OnDisk(a.Result()), Mp4("v 3"));
}

TEST_F(ImageLoaderTest, MemoryCacheKeepsTheFiftyMostRecentlyUsedFiles) {
    std::vector<PhotoItem> items;
    for (int id = 1; id <= 51; ++id) items.push_back(Picture(id));
    // Loads the small picture of a record and waits for it, so the calls below touch the memory
    // cache strictly one after another. Ids start at 1, hence the index id - 1.
    auto load = [&](int id) {
        auto task = ImageLoader::LoadFileAsync(items[id - 1], "s");
        EXPECT_TRUE(Finish(task));
        EXPECT_FALSE(task.IsFaulted()) << ErrorText(task);
        return task.IsFaulted() ? Bytes() : task.Result();
    };
    // Fills the memory cache to its capacity with 1 as the least recently used entry and 50 as the
    // most recent.
    for (int id = 1; id <= 50; ++id) load(id);
    load(1);   // from memory, and the most recent again
    load(51);  // evicts the least recent: 2
    EXPECT_EQ(ImageCacheManager::Count(), ImageCacheManager::MaxCapacity);
    EXPECT_EQ(routes.Gets("1_s.png"), 1);

    // With the disk emptied, what memory holds is still answered; 2 must be downloaded again.
    fs::remove_all(ImageLoader::CacheDir());
    // The order matters. Memory now holds 1 and 3 to 51, with 3 the oldest. Loading 2 evicts one
    // more entry, so done first it would push out 3, which is gone from disk too and would be
    // downloaded again. Reading 3 beforehand makes 4 the oldest.
    EXPECT_EQ(load(1), Png("small 1"));
    EXPECT_EQ(load(3), Png("small 3"));
    EXPECT_EQ(load(2), Png("small 2"));
    EXPECT_EQ(routes.Gets("1_s.png"), 1);
    EXPECT_EQ(routes.Gets("3_s.png"), 1);
    // One download from the first round and one after both memory and disk had lost the file.
    EXPECT_EQ(routes.Gets("2_s.png"), 2);
}

// A record without the wanted URL may use what is stored or join a running load, but must not
// contact the server itself. The request count is compared for each case to prove it.
TEST_F(ImageLoaderTest, EmptyUrlIsAnsweredOnlyFromDiskOrALoadUnderWay) {
    struct Case {
        const char* name;
        bool onDisk;
        bool loadUnderWay;
        const char* error;  // nullptr: answered
    } cases[] = {
        {"on disk", true, false, nullptr},
        {"download of the same file under way", false, true, nullptr},
        {"nothing: fails at once, also when stale", false, false, "无法加载图片：本地缓存不存在且未提供下载URL"},
    };
    int id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes a new id, 11 to 13, so no file or memory entry of an earlier case can
        // answer it.
        PhotoItem withUrl = Picture(++id);
        // The same photo as a stale record without URLs.
        auto bare = std::make_shared<ImageInfoDetail>(*withUrl.imageInfoDetail);
        // The detail was copied, so clearing the URL here leaves `withUrl` able to download. Only
        // the small picture's URL is cleared, the one this test loads.
        bare->imageInfo.s.clear();
        bare->timeDate = Stamp(30);
        // The record is 30 hours old and a fresh URL is ready for its handle. A refresh would
        // therefore succeed, and would show up as an extra request.
        routes.SetFresh(bare->imageInfo.hid, {{"l", routes.Url(std::to_string(id) + "_l.png")}});
        PhotoItem withoutUrl("girl", bare);
        if (c.onDisk) {
            // The stored bytes differ from those the server has for this picture, so the result
            // tells disk from download.
            ASSERT_TRUE(qg::Files::WriteAllBytes(ImageLoader::CacheFilePath(withoutUrl.ToString("s"), "png"), Png("kept")));
        }
        std::size_t before = server.Count();

        // The load with a URL has to start first, since the other one can only join it. Both
        // records have the same tag and id and so ask for the same file. In the other cases the
        // default task is not valid and is not waited for.
        Task<Bytes> running = c.loadUnderWay ? ImageLoader::LoadFileAsync(withUrl, "s") : Task<Bytes>();
        auto task = ImageLoader::LoadFileAsync(withoutUrl, "s");
        ASSERT_TRUE(Finish(task) && (!running.Valid() || Finish(running)));
        if (c.error) {
            EXPECT_EQ(ErrorText(task), c.error);
        } else {
            ASSERT_FALSE(task.IsFaulted()) << ErrorText(task);
            EXPECT_EQ(task.Result(), c.onDisk ? Png("kept") : Png("small " + std::to_string(id)));
        }
        // No refresh by handle, and no download but the one under way.
        EXPECT_EQ(server.Count() - before, c.loadUnderWay ? 1u : 0u);
        ImageCacheManager::Clear();
    }

    // The result popups' look-up of a video by name, with no URL.
    PhotoItem video = Video(30);
    // The record serves only to form the name. The load gets the name, the extension and an empty
    // URL, so it has no record it could refresh.
    std::string name = video.ToString("v");
    auto missing = ImageLoader::LoadFilePathAsync(name, "mp4", "");
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(ErrorText(missing), "文件不存在且未提供下载URL: " + name + ".mp4");
    ASSERT_TRUE(qg::Files::WriteAllBytes(ImageLoader::CacheFilePath(name, "mp4"), Mp4("kept")));
    auto found = ImageLoader::LoadFilePathAsync(name, "mp4", "");
    ASSERT_TRUE(Finish(found));
    ASSERT_FALSE(found.IsFaulted()) << ErrorText(found);
    EXPECT_EQ(found.Result(), ImageLoader::CacheFilePath(name, "mp4").string());
    // An empty name is not an error: the load completes and its result holds no path.
    auto none = ImageLoader::LoadFilePathAsync("", "mp4", "");
    ASSERT_TRUE(Finish(none));
    EXPECT_EQ(none.Result(), std::nullopt);
    EXPECT_EQ(routes.Gets("30_v.mp4"), 0);
}

// A record 22 hours old is used as it is and one 23 hours old is refreshed first, for byte loads
// and path loads alike. The order of the requests shows that the refresh comes before the
// download.
TEST_F(ImageLoaderTest, StaleRecordIsRefreshedByItsHandleBeforeTheDownload) {
    qgtest::WireIdle(TextureRequestManager::Links().UpdateItem);  // no pools here
    struct Case {
        const char* name;
        int hoursAgo;
        bool video;  // a path load of the video, else a bytes load of the small picture
        bool refreshed;
    } cases[] = {
        {"picture fetched 23 h ago", 23, false, true},
        {"picture fetched 22 h ago", 22, false, false},
        {"video fetched 23 h ago", 23, true, true},
    };
    int id = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        PhotoItem item = c.video ? Video(id, c.hoursAgo) : Picture(id, c.hoursAgo);
        std::string freshFile = "fresh" + std::to_string(id) + (c.video ? ".mp4" : ".png");
        routes.SetFile(freshFile, c.video ? Mp4("fresh") : Png("fresh"));
        // The answer holds only "l", yet the picture's small URL and the video's "v" URL are
        // expected to take that value. This covers the fallback when the wanted size is absent
        // from the reply.
        routes.SetFresh(item.imageInfoDetail->imageInfo.hid, {{"l", routes.Url(freshFile)}});
        std::size_t before = server.Count();

        Bytes got;
        if (c.video) {
            auto task = ImageLoader::LoadFilePathAsync(item);
            ASSERT_TRUE(Finish(task));
            ASSERT_FALSE(task.IsFaulted()) << ErrorText(task);
            got = OnDisk(task.Result());
        } else {
            auto task = ImageLoader::LoadFileAsync(item, "s");
            ASSERT_TRUE(Finish(task));
            ASSERT_FALSE(task.IsFaulted()) << ErrorText(task);
            got = task.Result();
        }
        std::vector<std::string> paths = routes.Paths();
        // The server's list keeps growing over the cases, so the requests made before this one are
        // cut off.
        paths.erase(paths.begin(), paths.begin() + static_cast<long>(before));
        std::string old = "/media/" + std::to_string(id) + (c.video ? "_v.mp4" : "_s.png");
        if (c.refreshed) {
            // The old URL must not be asked at all, neither before the refresh nor after it.
            EXPECT_EQ(paths, (std::vector<std::string>{"/api/m/gf", "/media/" + freshFile}));
            EXPECT_EQ(got, c.video ? Mp4("fresh") : Png("fresh"));
            // The shared record now holds the new URL and time.
            const ImageInfo& info = item.imageInfoDetail->imageInfo;
            EXPECT_EQ(c.video ? info.v : info.s, routes.Url(freshFile));
            // The new time matters as much as the URL: with the old one, the next load would count
            // the record as stale again.
            EXPECT_FALSE(ImageLoader::IsOverTime(item.imageInfoDetail->timeDate));
        } else {
            EXPECT_EQ(paths, std::vector<std::string>{old});
        }
    }
}

// For a video the byte load reads the "l" URL and the path load the "v" URL, although both use one
// cache name. The two files differ in content, which makes the source of each result visible.
TEST_F(ImageLoaderTest, VideoRecordTakesEachFileFromItsUrl) {
    PhotoItem video = Video(50);
    auto bytes = ImageLoader::LoadFileAsync(video, "v");
    ASSERT_TRUE(Finish(bytes));
    EXPECT_EQ(bytes.Result(), Mp4("l 50"));
    // Both loads keep the same file: without it the path load downloads its own.
    fs::remove(ImageLoader::CacheFilePath(video.ToString("v"), "mp4"));
    auto path = ImageLoader::LoadFilePathAsync(video);
    ASSERT_TRUE(Finish(path));
    EXPECT_EQ(OnDisk(path.Result()), Mp4("v 50"));
    EXPECT_EQ(routes.Paths(), (std::vector<std::string>{"/media/50_l.mp4", "/media/50_v.mp4"}));
    // The gallery save takes the video's bytes: already held under the same name.
    auto save = ImageLoader::GetPhotoBytes(video, "l");
    ASSERT_TRUE(Finish(save));
    // By now the file on disk holds "v 50", written by the path load. Getting "l 50" shows that
    // the bytes came from memory, where the first load left them.
    EXPECT_EQ(save.Result(), Mp4("l 50"));
    EXPECT_EQ(server.Count(), 2u);
}

// A tag becomes part of the cache file's name. The three tags try to climb out of the folder, to
// open a subfolder and to be empty; each must still give one usable file directly in the cache
// folder.
TEST_F(ImageLoaderTest, NamesFromServerDataStayInsideTheCacheFolder) {
    std::vector<std::string> before = DataFiles();
    // From the cache folder, three levels up is the folder that holds the data folder.
    std::string escape = host.dataDir().filename().string() + "-escape";
    for (std::string tag : {"../../../" + escape + "/x", std::string("girls/2026"), std::string()}) {
        SCOPED_TRACE(tag);
        PhotoItem item = Picture(60, 0, tag);
        auto task = ImageLoader::LoadFileAsync(item, "l");
        ASSERT_TRUE(Finish(task));
        ASSERT_FALSE(task.IsFaulted()) << ErrorText(task);
        // Found again on disk under the same name.
        ImageCacheManager::Clear();
        // With memory emptied, an unchanged request count means that the second load found the
        // file on disk. The name made from the tag must therefore come out the same each time.
        std::size_t requests = server.Count();
        auto again = ImageLoader::LoadFileAsync(item, "l");
        ASSERT_TRUE(Finish(again));
        EXPECT_EQ(again.Result(), Png("large 60"));
        EXPECT_EQ(server.Count(), requests);
    }
    std::vector<std::string> files = DataFiles();
    // Files that existed before the loads are taken out, leaving what the three loads wrote.
    std::erase_if(files, [&](const std::string& f) { return std::find(before.begin(), before.end(), f) != before.end(); });
    // Three files for three tags also show that the names did not collide, as all three pictures
    // have the same id.
    EXPECT_EQ(files.size(), 3u);
    for (const auto& file : files) EXPECT_EQ(fs::path(file).parent_path(), fs::path("cache/ImageCache")) << file;
    EXPECT_FALSE(fs::exists(host.dataDir().parent_path() / escape));
}

// A load that hangs must end with an error and must not stay registered as under way, or later
// requests for the same file would join it. Two kinds of hang are tried: a server that accepts but
// stays silent, and a connection that is not established.
TEST_F(ImageLoaderTest, StalledDownloadIsCutOffAndTheNextRequestDownloadsAgain) {
    auto& client = qg::HttpClient::Main();
    // Both limits are far below the 10 seconds a stalled handler waits and the limit of 20 in
    // Finish, so it is the client that gives up first.
    client.SetStallTimeout(1);
    client.SetConnectTimeout(0.5);
    UnansweredPort unanswered;
    for (bool connects : {true, false}) {
        SCOPED_TRACE(connects ? "answer stalls" : "connection never established");
        PhotoItem item = Picture(connects ? 70 : 71);
        // Takes the part after the last slash, such as "70_s.png", which is the name MediaRoutes
        // knows the file by.
        std::string file = item.imageInfoDetail->imageInfo.s.substr(item.imageInfoDetail->imageInfo.s.rfind('/') + 1);
        std::string goodUrl = item.imageInfoDetail->imageInfo.s;
        if (connects) routes.Break(file, true);
        else item.imageInfoDetail->imageInfo.s = unanswered.Url("/" + file);

        auto first = ImageLoader::LoadFileAsync(item, "s");
        auto second = ImageLoader::LoadFileAsync(item, "s");
        ASSERT_TRUE(Finish(first) && Finish(second));
        ASSERT_TRUE(first.IsFaulted());
        EXPECT_EQ(first.Error(), second.Error());
        EXPECT_EQ(ErrorText(first).rfind("下载失败: ", 0), 0u) << ErrorText(first);

        routes.Mend(file);
        // Each round needs one of these two steps: Mend ends the stall, and the restored URL leads
        // away from the unanswered port. The other step changes nothing.
        item.imageInfoDetail->imageInfo.s = goodUrl;
        auto next = ImageLoader::LoadFileAsync(item, "s");
        ASSERT_TRUE(Finish(next));
        ASSERT_FALSE(next.IsFaulted()) << ErrorText(next);
        EXPECT_EQ(next.Result(), Png("small " + std::to_string(connects ? 70 : 71)));
        // The stalled request did reach the server, so with the retry it makes two. The connection
        // that failed went to another port, which leaves only the retry.
        EXPECT_EQ(routes.Gets(file), connects ? 2 : 1);
    }
}

// Three loads run side by side: one too slow, one too large and one exactly at the size limit. The
// limits come from the settings and are set before the loads start.
TEST_F(ImageLoaderTest, DownloadsEndAtTheMediaTimeOutAndTheMediaBodyLimit) {
    qg::AppSettings::Set("media_timeout_seconds", "1");
    qg::AppSettings::Set("media_body_limit_bytes", "4096");
    PhotoItem slow = Picture(90);
    PhotoItem large = Picture(91);
    PhotoItem fits = Picture(92);
    // Ten bytes a second keep the stall limit content: only the whole-request time-out ends it.
    routes.SetFile("90_s.png", Png(std::string(1000, 's')));
    // The picture has 1033 bytes, so at 100 ms each it would take about 103 seconds, far beyond
    // the time-out of one second.
    routes.Dribble("90_s.png");
    // The 33 header bytes and 4096 more make 4129, which is over the limit of 4096.
    routes.SetFile("91_s.png", Png(std::string(4096, 'l')));
    Bytes fitting = Png(std::string(4096, 'f'));
    // Cutting the 4129 bytes to 4096 removes only the tail, so the header stays valid. The load
    // must succeed, which shows that a body of exactly the limit is still accepted.
    fitting.resize(4096);
    routes.SetFile("92_s.png", fitting);
    std::vector<Task<Bytes>> tasks;
    for (const PhotoItem* item : {&slow, &large, &fits}) tasks.push_back(ImageLoader::LoadFileAsync(*item, "s"));
    for (const auto& task : tasks) ASSERT_TRUE(Finish(task));
    EXPECT_EQ(ErrorText(tasks[0]).rfind("下载失败: ", 0), 0u) << ErrorText(tasks[0]);
    EXPECT_NE(ErrorText(tasks[0]).find("timed out"), std::string::npos) << ErrorText(tasks[0]);
    EXPECT_EQ(ErrorText(tasks[1]), "下载失败: reply body over the limit of 4096 bytes, URL: " + routes.Url("91_s.png"));
    EXPECT_EQ(tasks[2].Result(), fitting);
    // A download that was broken off must not leave a partial file, which a later load could take
    // for a finished one.
    EXPECT_FALSE(fs::exists(ImageLoader::CacheFilePath(slow.ToString("s"), "png")));
    EXPECT_FALSE(fs::exists(ImageLoader::CacheFilePath(large.ToString("s"), "png")));
}

TEST_F(ImageLoaderTest, UnusableFileIsNeverKeptAndIsReplacedByTheNextDownload) {
    PhotoItem item = Picture(80);
    fs::path cached = ImageLoader::CacheFilePath(item.ToString("l"), "png");
    // A cache file that cannot be decoded is downloaded again and replaced.
    ASSERT_TRUE(qg::Files::WriteAllBytes(cached, ToBytes("<html>gateway error</html>")));
    auto task = ImageLoader::LoadFileAsync(item, "l");
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task.Result(), Png("large 80")) << ErrorText(task);
    // The new bytes must also be on disk, not just in the result, or the damaged file would be met
    // again once memory is emptied.
    EXPECT_EQ(OnDisk(cached), Png("large 80"));
    EXPECT_EQ(routes.Gets("80_l.png"), 1);

    // A body that is no picture fails the load and is kept nowhere.
    ImageCacheManager::Clear();
    // Memory and disk both hold the good picture from the load above. Either would answer the next
    // load before it reached the server.
    fs::remove(cached);
    // The server sends this page as a normal answer, so the request itself succeeds and it is the
    // check of the content that fails the load. That is why the error text differs from the one
    // for a failed download.
    routes.SetFile("80_l.png", ToBytes("<html>gateway error</html>"));
    auto bad = ImageLoader::LoadFileAsync(item, "l");
    ASSERT_TRUE(Finish(bad));
    EXPECT_EQ(ErrorText(bad), "下载的数据无法使用, URL: " + item.imageInfoDetail->imageInfo.l);
    EXPECT_FALSE(fs::exists(cached));
    EXPECT_FALSE(ImageCacheManager::Contains(item.ToString("l")));
}
