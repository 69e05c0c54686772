/*
 * Runs PhotoLoader against a real local HTTP server and a headless host, to check cache lookup,
 * shared downloads, failures and where files land. HandleRoutes plays the remote side: an
 * encrypted request for a handle's URLs comes first, then a plain GET of the media file. The
 * fixture points the app settings at that server, and each test starts tasks, pumps the host loop
 * until they complete and only then reads results. What the loader did is judged from the returned
 * bytes or paths, the files in the cache folder and the number of requests the server recorded.
 */
#include "content/PhotoLoader.h"

#include "content/AESUtil.h"
#include "content/PhotoTestServer.h"
#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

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
using Bytes = PhotoLoader::Bytes;
namespace fs = std::filesystem;

namespace {

Bytes ToBytes(const std::string& s) { return {s.begin(), s.end()}; }
// The start of a PNG (signature and header chunk of a 2 x 2 picture) followed by `tag`.
Bytes Png(const std::string& tag) {
    // The length has to be given because the data contains zero bytes; without it the string would
    // end after the 8 signature bytes. The 33 are 8 for the signature plus 25 for the header chunk
    // (4 length, 4 type, 13 data, 4 checksum).
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0\0\0\0\0", 33);
    return ToBytes(head + tag);
}
// The start of an MP4 file (its "ftyp" box) followed by `tag`.
Bytes Mp4(const std::string& tag) { return ToBytes(std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16) + tag); }

// Result() rethrows the failure of the task, and its message comes back as text. The tests call
// this after Finish, also as the explanation printed when a check on the result fails.
template <class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// The photo API's "/m/gf" answers by handle and the media files behind a PhotoTestServer; the
// state is shared with the server's handler threads.
class HandleRoutes {
public:
    // The handler captures the shared state and not this object, so a handler thread that is still
    // running keeps the state alive by itself. The key is set before the handler is installed.
    HandleRoutes(PhotoTestServer& server, std::string key) : server_(server), state_(std::make_shared<State>()) {
        state_->key = std::move(key);
        server_.SetHandler([state = state_](const PhotoTestServer::Seen& seen, httplib::Response& res) { Handle(*state, seen, res); });
    }
    // Wakes handlers that are still stalled, as the server's shutdown would otherwise have to wait
    // for them.
    ~HandleRoutes() { Release(); }

    // A picture (or, with `video`, a video) under the handle: "/m/gf" gives its URLs.
    void Photo(const std::string& hid, const Bytes& bytes, bool video = false) {
        // The file is named by a hash of the handle, so handles with slashes or dots still give a
        // plain URL. Whatever such a handle does to the cache path then comes from the handle
        // itself and not from the URL.
        std::string file = "/media/" + std::to_string(std::hash<std::string>{}(hid)) + (video ? ".mp4" : ".png");
        std::lock_guard lock(state_->mutex);
        state_->files[file] = bytes;
        // A video fills only "v", a picture only "l" and "s". The "?small" query isn't part of the
        // path the server matches on, so both sizes serve the same bytes and count as the same
        // file in Gets.
        state_->fresh[hid] = video ? Json{{"v", server_.Url(file)}, {"l", ""}, {"s", ""}}
                                   : Json{{"v", ""}, {"l", server_.Url(file)}, {"s", server_.Url(file + "?small")}};
        state_->fileOf[hid] = file;
    }
    // The handle's file answers nothing until released.
    void Stall(const std::string& hid, bool on) {
        std::lock_guard lock(state_->mutex);
        // Photo must have been called for the handle first, because the stall is kept by file path
        // and an unknown handle has an empty one.
        if (on) state_->stalled.insert(state_->fileOf[hid]);
        else state_->stalled.erase(state_->fileOf[hid]);
    }
    // Release is final, nothing sets the flag back: from then on a stalled file is answered at
    // once, though still with an empty reply and not with its bytes.
    void Release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->cv.notify_all();
    }
    int Gets(const std::string& hid) {
        std::string file;
        {
            // The path is copied out under the lock, which is gone again before Requests() takes
            // the server's own lock, so the two are not held together.
            std::lock_guard lock(state_->mutex);
            file = state_->fileOf[hid];
        }
        int n = 0;
        for (const auto& seen : server_.Requests()) n += seen.method == "GET" && seen.path == file;
        return n;
    }
    int UrlRequests() {
        int n = 0;
        for (const auto& seen : server_.Requests()) n += seen.path == "/api/m/gf";
        return n;
    }

private:
    // Touched by the test's thread and by the server's handler threads, so everything except the
    // key, which is fixed before the first request, is used under the mutex.
    struct State {
        std::string key;
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        std::map<std::string, Bytes> files;
        std::map<std::string, Json> fresh;
        std::map<std::string, std::string> fileOf;
        std::set<std::string> stalled;
    };

    static void Handle(State& state, const PhotoTestServer::Seen& seen, httplib::Response& res) {
        // A unique_lock, because the wait below has to give the mutex up; while one file stalls,
        // other requests and the test itself can still get at the state.
        std::unique_lock lock(state.mutex);
        if (seen.path == "/api/m/gf") {
            // Parsing without exceptions: a body that didn't decrypt is empty text here, isn't an
            // object and so ends as an empty handle, which gets code 0 like any handle that Photo
            // never registered.
            Json body = Json::parse(seen.plain, nullptr, false);
            std::string hid = body.is_object() ? body.value("hid", "") : "";
            auto it = state.fresh.find(hid);
            Json reply = it == state.fresh.end() ? Json{{"code", 0}} : Json{{"code", 1}, {"data", it->second}};
            res.set_content(AESUtil::Encrypt(reply.dump(), state.key), "text/plain");
            return;
        }
        if (state.stalled.count(seen.path)) {
            // The wait is much longer than the stall timeout of 1 that the stall test sets, so
            // there the client gives up first. The cap keeps a forgotten stall from blocking a
            // handler thread forever.
            state.cv.wait_for(lock, std::chrono::seconds(10), [&] { return state.released; });
            return;
        }
        auto it = state.files.find(seen.path);
        if (it == state.files.end()) {
            res.status = 404;
            return;
        }
        res.set_content(std::string(it->second.begin(), it->second.end()), "application/octet-stream");
    }

    PhotoTestServer& server_;
    std::shared_ptr<State> state_;
};

class PhotoLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        // The "/api" in this address is why Handle matches "/api/m/gf" for the API while media
        // files lie outside it.
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", key);
    }
    // Frees stalled handlers before any member is destroyed, including when an ASSERT has ended
    // the test early.
    void TearDown() override { routes.Release(); }

    template <class T>
    bool Finish(const Task<T>& task) {
        // Waiting is done by running the host's loop, not by blocking in Result(). Tests must
        // assert on the answer before they read the task, as it can be false when the wait runs
        // out.
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    static void Store(const std::string& hid, const char* kind, const char* ext, const Bytes& bytes) {
        // A failed ASSERT here leaves only this helper; the test is marked failed but goes on.
        ASSERT_TRUE(qg::Files::WriteAllBytes(PhotoLoader::CacheFilePath(hid, kind, ext), bytes));
    }
    static Bytes OnDisk(const fs::path& path) { return qg::Files::ReadAllBytes(path); }
    // The names of the files in the cache folder.
    static std::vector<std::string> Cached() {
        // Directory order is unspecified, so the names are sorted to let tests compare whole
        // lists.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(PhotoLoader::CacheDir())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Lets the file thread finish what was asked of it so far.
    void DrainFileThread() {
        // The read is queued behind the earlier file work, so its completion shows that this work
        // is done. Whether the file exists doesn't matter, as the result is not looked at.
        auto marker = qg::Files::ReadAllBytesAsync(PhotoLoader::CacheDir() / "none");
        ASSERT_TRUE(Finish(marker));
    }

    // Members are built in this order: the key must exist before the server and the routes that
    // take it. They are destroyed in reverse, so the routes release their stalls before the server
    // is stopped.
    const std::string key = "7d1e0c9b8a6f5e4d3c2b1a0f9e8d7c6b";
    // The server goes last, after the host has closed the client's connections.
    PhotoTestServer server{key};
    HandleRoutes routes{server, key};
    LogCapture log;
    qg::HeadlessHost host;
};

} // namespace

TEST_F(PhotoLoaderTest, CachedFileOfTheHandleAnswersWithoutNetwork) {
    // What is found depends on what is stored and not on the kind asked for: with all three kinds
    // on disk, requests for "l" and for "v" both get the "_v.mp4" file.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> stored;  // (kind, extension)
        const char* found;                                       // file name after the handle
    } cases[] = {
        {"only the small picture, asked as large", {{"s", "png"}}, "_s.png"},
        {"a video, asked as bytes", {{"v", "mp4"}}, "_v.mp4"},
        {"video before small before large", {{"l", "png"}, {"s", "png"}, {"v", "mp4"}}, "_v.mp4"},
        {"small before large", {{"l", "png"}, {"s", "png"}}, "_s.png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle for each case (hid1 to hid4) keeps the files of one case from answering the
        // next.
        std::string hid = "hid" + std::to_string(++n);
        for (const auto& [kind, ext] : c.stored) Store(hid, kind, ext, std::string(ext) == "mp4" ? Mp4(kind) : Png(kind));
        std::string expected = (PhotoLoader::CacheDir() / (hid + c.found)).string();
        EXPECT_TRUE(PhotoLoader::HasLocalFile(hid));
        EXPECT_EQ(PhotoLoader::FileIsMp4(hid), std::string(c.found) == "_v.mp4");
        EXPECT_EQ(PhotoLoader::GetFilePath(hid), expected);

        auto bytes = PhotoLoader::GetOrDownloadFileAsync(hid, "l");
        auto path = PhotoLoader::GetOrDownloadFilePathAsync(hid, "v");
        ASSERT_TRUE(Finish(bytes) && Finish(path));
        EXPECT_EQ(bytes.Result(), OnDisk(expected)) << ErrorText(bytes);
        EXPECT_EQ(path.Result(), expected) << ErrorText(path);
    }
    // Not even the URL lookup may have been sent.
    EXPECT_EQ(server.Count(), 0u);

    // Deleting a handle's files leaves those of a handle that merely starts like it.
    Store("hid3_s", "l", "png", Png("other"));
    PhotoLoader::DeleteCachedFile("hid3");
    // The deletion may still be waiting on the file thread, so the checks come after it has caught
    // up.
    DrainFileThread();
    EXPECT_FALSE(PhotoLoader::HasLocalFile("hid3"));
    EXPECT_TRUE(PhotoLoader::HasLocalFile("hid3_s"));
}

TEST_F(PhotoLoaderTest, ConcurrentRequestsForOneHandleShareOneDownload) {
    routes.Photo("pic", Png("picture"));
    std::vector<Task<std::optional<Bytes>>> tasks;
    // All three start before the loop is pumped, so the later ones find the first still
    // unfinished.
    for (int i = 0; i < 3; ++i) tasks.push_back(PhotoLoader::GetOrDownloadFileAsync("pic", "l"));
    for (auto& task : tasks) {
        ASSERT_TRUE(Finish(task));
        EXPECT_EQ(task.Result(), Png("picture")) << ErrorText(task);
    }
    // Each asks for its record, the download once more; one GET, one file.
    EXPECT_EQ(routes.UrlRequests(), 4);
    EXPECT_EQ(routes.Gets("pic"), 1);
    EXPECT_EQ(Cached(), std::vector<std::string>{"pic_l.png"});
    EXPECT_EQ(OnDisk(PhotoLoader::CacheDir() / "pic_l.png"), Png("picture"));

    // The same sharing for callers that want a path: both get the one saved file, whose bytes are
    // then checked on disk.
    routes.Photo("clip", Mp4("video"), true);
    auto a = PhotoLoader::GetOrDownloadFilePathAsync("clip", "v");
    auto b = PhotoLoader::GetOrDownloadFilePathAsync("clip", "v");
    ASSERT_TRUE(Finish(a) && Finish(b));
    std::string clip = (PhotoLoader::CacheDir() / "clip_v.mp4").string();
    EXPECT_EQ(a.Result(), clip) << ErrorText(a);
    EXPECT_EQ(b.Result(), clip) << ErrorText(b);
    EXPECT_EQ(routes.Gets("clip"), 1);
    EXPECT_EQ(OnDisk(clip), Mp4("video"));
}

TEST_F(PhotoLoaderTest, StalledDownloadFailsEveryWaiterAndTheNextRequestDownloadsAgain) {
    // Must stay well below the 10 seconds for which the server holds a stalled file; otherwise the
    // empty reply would end the download and not the timeout.
    qg::HttpClient::Main().SetStallTimeout(1);
    routes.Photo("slow", Png("slow"));
    routes.Stall("slow", true);
    auto first = PhotoLoader::GetOrDownloadFileAsync("slow", "l");
    auto second = PhotoLoader::GetOrDownloadFileAsync("slow", "l");
    ASSERT_TRUE(Finish(first) && Finish(second));
    ASSERT_TRUE(first.IsFaulted());
    // Both tasks carry the same error, as they waited on a single download.
    EXPECT_EQ(first.Error(), second.Error());
    // rfind at position 0 is a test for the prefix; the rest of the message is left open.
    EXPECT_EQ(ErrorText(first).rfind("下载失败: ", 0), 0u) << ErrorText(first);
    EXPECT_FALSE(PhotoLoader::HasLocalFile("slow"));

    // This affects new requests only. The handler already waiting goes on until Release, but
    // without holding the lock, so the next GET can be served.
    routes.Stall("slow", false);
    auto next = PhotoLoader::GetOrDownloadFileAsync("slow", "l");
    ASSERT_TRUE(Finish(next));
    EXPECT_EQ(next.Result(), Png("slow")) << ErrorText(next);
    // One GET for the stalled download that two callers shared and one for the new attempt: a
    // failed download must not stay registered and answer later callers.
    EXPECT_EQ(routes.Gets("slow"), 2);
}

TEST_F(PhotoLoaderTest, WithoutHandleOrUrlOnlyADownloadUnderWayAnswers) {
    // Without a handle the tasks still complete, with no value instead of an error and without a
    // request.
    auto noHandle = PhotoLoader::GetOrDownloadFileAsync("", "l");
    auto noHandlePath = PhotoLoader::GetOrDownloadFilePathAsync("", "v");
    ASSERT_TRUE(Finish(noHandle) && Finish(noHandlePath));
    EXPECT_EQ(noHandle.Result(), std::nullopt);
    EXPECT_EQ(noHandlePath.Result(), std::nullopt);
    EXPECT_EQ(server.Count(), 0u);

    // The server refuses the handle: no URL, so an error.
    auto refused = PhotoLoader::GetOrDownloadFileAsync("gone", "l");
    ASSERT_TRUE(Finish(refused));
    EXPECT_EQ(ErrorText(refused), "未能获取下载URL, hid: gone");
    // A record with no URL fails right here without asking the server, which is why the count
    // below is still the one request made for the first call.
    auto refusedPath = PhotoLoader::DownloadFilePathAsync(LoadPhotoInfo{"gone", {}, {}, {}}, "v");
    ASSERT_TRUE(Finish(refusedPath));
    EXPECT_EQ(ErrorText(refusedPath), "未能获取下载URL, hid: gone");
    EXPECT_EQ(routes.UrlRequests(), 1);

    // A record without URL joins a download of the same handle under way.
    routes.Photo("pic", Png("picture"));
    // This one has to start first: the second record has no URL and would fail like the one above
    // if nothing were running. "given" is no address to fetch from, so the picture arriving shows
    // that the download took its URL from the server.
    auto running = PhotoLoader::DownloadFileAsync(LoadPhotoInfo{"pic", "png", "given", ""}, "l");
    auto joined = PhotoLoader::DownloadFileAsync(LoadPhotoInfo{"pic", {}, {}, {}}, "l");
    ASSERT_TRUE(Finish(running) && Finish(joined));
    EXPECT_EQ(joined.Result(), Png("picture")) << ErrorText(joined);
    EXPECT_EQ(routes.Gets("pic"), 1);
}

TEST_F(PhotoLoaderTest, HandlesFromTheServerStayInsideTheCacheFolder) {
    // The folder name is built from the data folder's own name, so a folder of some other run
    // isn't mistaken for an escape.
    std::string escape = host.dataDir().filename().string() + "-escape";
    for (std::string hid : {std::string("../../x"), "../../../" + escape + "/x", std::string("a/b c")}) {
        SCOPED_TRACE(hid);
        routes.Photo(hid, Png(hid));
        auto bytes = PhotoLoader::GetOrDownloadFileAsync(hid, "l");
        ASSERT_TRUE(Finish(bytes));
        EXPECT_EQ(bytes.Result(), Png(hid)) << ErrorText(bytes);
        std::optional<std::string> path = PhotoLoader::GetFilePath(hid);
        ASSERT_TRUE(path.has_value());
        // The parent must be the cache folder itself, so a slash in a handle may not create a
        // subfolder either.
        EXPECT_EQ(fs::path(*path).parent_path(), PhotoLoader::CacheDir());
    }
    // Three files, each in the folder, and nothing anywhere else.
    EXPECT_EQ(Cached().size(), 3u);
    EXPECT_FALSE(fs::exists(host.dataDir() / "x_l.png"));
    EXPECT_FALSE(fs::exists(host.dataDir().parent_path() / escape));
}

TEST_F(PhotoLoaderTest, UnusableCachedFileIsReplacedByTheNextDownload) {
    struct Case {
        const char* name;
        bool video;
    } cases[] = {{"picture", false}, {"video", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hid = c.video ? "clip" : "pic";
        Bytes good = c.video ? Mp4("good") : Png("good");
        routes.Photo(hid, good, c.video);
        fs::path cached = PhotoLoader::CacheFilePath(hid, c.video ? "v" : "l", c.video ? "mp4" : "png");
        // The file has the right name but its content is neither a PNG nor an MP4, so finding it
        // by name alone would return the error page as media.
        Store(hid, c.video ? "v" : "l", c.video ? "mp4" : "png", ToBytes("<html>gateway error</html>"));
        if (c.video) {
            auto path = PhotoLoader::GetOrDownloadFilePathAsync(hid, "v");
            ASSERT_TRUE(Finish(path));
            EXPECT_EQ(path.Result(), cached.string()) << ErrorText(path);
        } else {
            auto bytes = PhotoLoader::GetOrDownloadFileAsync(hid, "l");
            ASSERT_TRUE(Finish(bytes));
            EXPECT_EQ(bytes.Result(), good) << ErrorText(bytes);
        }
        // The good bytes take over the same file name, and a single GET was enough for it.
        EXPECT_EQ(OnDisk(cached), good);
        EXPECT_EQ(routes.Gets(hid), 1);
    }
}

TEST_F(PhotoLoaderTest, PathOfADownloadNamesAFileThatExists) {
    // Another file of the handle makes the save write nothing: the answer is that file.
    routes.Photo("clip", Mp4("video"), true);
    Store("clip", "s", "png", Png("poster"));
    // Calls the download directly, since GetOrDownloadFilePathAsync would find the poster and
    // never reach the save step. Naming "clip_v.mp4" here would send the caller to a file that was
    // not written.
    auto path = PhotoLoader::DownloadFilePathAsync(LoadPhotoInfo{"clip", "mp4", "given", ""}, "v");
    ASSERT_TRUE(Finish(path));
    EXPECT_EQ(path.Result(), (PhotoLoader::CacheDir() / "clip_s.png").string()) << ErrorText(path);
    EXPECT_EQ(Cached(), std::vector<std::string>{"clip_s.png"});
}
