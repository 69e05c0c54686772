#include "content/MediaDownload.h"

#include "content/AESUtil.h"
#include "content/ContentTestSupport.h"
#include "content/ImageLoader.h"
#include "content/PhotoLoader.h"
#include "content/PhotoTestServer.h"
#include "content/SvipPhotoLoader.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

using qg::Json;
using qg::Task;
using Bytes = MediaDownload::Bytes;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d";
constexpr const char* kTag = "qg_media";

Bytes ToBytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The start of a baseline JPEG of 3 x 2: SOI, a JFIF APP0 segment and the frame header.
std::string Jpeg() {
    return std::string("\xFF\xD8"
                       "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                       "\xFF\xC0\x00\x11\x08\x00\x02\x00\x03\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
                       39);
}
const std::string kErrorPage = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";

template <class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A Task<void> that ends as `task` ends, for tables of loaders with different results.
template <class T>
Task<void> Done(Task<T> task) {
    co_await task;
}

// Media files under /media/ and the two photo API routes the handle caches ask: "/m/gf" (fresh
// URLs of a handle: those of /media/<hid>.png) and "/m/v3/ul" (the records of a tag: one record
// of the handle "svip", whose large picture is /media/svip.png).
class MediaDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (seen.path == "/api/m/gf") {
                Json body = Json::parse(seen.plain, nullptr, false);
                const std::string url = server.Url("/media/" + (body.is_object() ? body.value("hid", "") : "") + ".png");
                Json reply = {{"code", 1}, {"data", {{"v", ""}, {"l", url}, {"s", url}}}};
                res.set_content(AESUtil::Encrypt(reply.dump(), kKey), "text/plain");
                return;
            }
            if (seen.path == "/api/m/v3/ul") {
                const std::string url = server.Url("/media/svip.png");
                Json record = {{"id", 9001}, {"l", url}, {"s", url}, {"v", ""}, {"hid", "svip"}};
                Json reply = {{"code", 1}, {"data", {{"urls", {{kTag, Json::array({record})}}}}}};
                res.set_content(AESUtil::Encrypt(reply.dump(), kKey), "text/plain");
                return;
            }
            auto it = media_.find(seen.path);
            if (it == media_.end()) res.status = 404;
            else res.set_content(it->second, "application/octet-stream");
        });
    }

    void Serve(const std::string& name, std::string body) {
        std::lock_guard lock(mutex_);
        media_["/media/" + name] = std::move(body);
    }
    std::string Url(const std::string& name) const { return server.Url("/media/" + name); }
    int Gets(const std::string& name) {
        int n = 0;
        for (const auto& seen : server.Requests()) n += seen.path == "/media/" + name;
        return n;
    }
    template <class T>
    bool Finish(const Task<T>& task) {
        return host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20);
    }
    // Lets the file thread finish what was asked of it so far.
    void DrainFileThread() {
        auto marker = qg::Files::ReadAllBytesAsync(host.dataDir() / "none");
        ASSERT_TRUE(Finish(marker));
    }

    // One picture request of each photo cache, by the name of the media file it downloads,
    // and the cache file it keeps.
    struct Loader {
        const char* name;
        std::string media;
        std::function<Task<void>()> request;
        std::function<fs::path()> file;
    };
    std::vector<Loader> Loaders() {
        return {
            {"ImageLoader", "image.png",
             [this] { return Done(ImageLoader::LoadFileAsync("qg_media_1_s", "png", Url("image.png"))); },
             [] { return ImageLoader::CacheFilePath("qg_media_1_s", "png"); }},
            {"V4PhotoLoader", "v4.png", [this] { return Done(V4PhotoLoader::DownloadFileAsync(501, Url("v4.png"), "s")); },
             [] { return V4PhotoLoader::CacheDir() / "501_s.png"; }},
            {"PhotoLoader", "hid1.png", [] { return Done(PhotoLoader::GetOrDownloadFileAsync("hid1", "l")); },
             [] { return PhotoLoader::CacheFilePath("hid1", "l", "png"); }},
            {"SvipPhotoLoader", "svip.png",
             [] {
                 return [](SvipPhotoLoader* loader) -> Task<void> {
                     co_await loader->GetItemInfoByTag(kTag, 1);
                     co_await loader->DownLoadPhoto("l");
                 }(SvipPhotoLoader::Instance());
             },
             [] { return PhotoLoader::CacheFilePath("svip", "l", "png"); }},
        };
    }

    PhotoTestServer server{kKey};
    LogCapture log;
    qg::HeadlessHost host;

private:
    std::mutex mutex_;
    std::map<std::string, std::string> media_;
};

} // namespace

// What counts as media, for a download and for a stored file alike.
TEST_F(MediaDownloadTest, OnlyUsablePicturesAndVideosAreTaken) {
    const std::string png = contenttest::Png("pixels");
    const std::string mp4 = contenttest::Mp4("frames");
    struct Case {
        const char* what;
        std::string body;
        const char* extension;
        bool usable;
    } cases[] = {
        {"a JPEG", Jpeg(), "png", true},
        {"a PNG", png, "png", true},
        {"an MP4", mp4, "mp4", true},
        {"an error page as a picture", kErrorPage, "png", false},
        {"an error page as a video", kErrorPage, "mp4", false},
        {"a JPEG cut before its frame header", Jpeg().substr(0, 22), "png", false},
        {"a PNG cut inside its header", png.substr(0, 20), "png", false},
        {"an MP4 cut inside its first box header", mp4.substr(0, 7), "mp4", false},
        {"a video where a picture belongs", mp4, "png", false},
        {"a picture where a video belongs", png, "mp4", false},
        {"nothing", "", "png", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(++n) + "." + c.extension;
        Serve(name, c.body);
        auto fetch = MediaDownload::FetchAsync(Url(name), c.extension);
        ASSERT_TRUE(Finish(fetch));
        const std::string expected = c.usable ? "" : c.body.empty() ? "下载的数据为空" : "下载的数据无法使用, URL: " + Url(name);
        EXPECT_EQ(ErrorText(fetch), expected);
        if (c.usable) {
            EXPECT_EQ(Text(fetch.Result()), c.body);
        }

        const fs::path stored = host.dataDir() / name;
        ASSERT_TRUE(qg::Files::WriteAllBytes(stored, ToBytes(c.body)));
        EXPECT_EQ(MediaDownload::IsUsableFile(stored, c.extension), c.usable);
    }
    EXPECT_FALSE(MediaDownload::IsUsableFile(host.dataDir() / "missing.png", "png"));
    EXPECT_FALSE(MediaDownload::IsUsableFile(host.dataDir(), "png"));

    auto noUrl = MediaDownload::FetchAsync("", "png");
    ASSERT_TRUE(Finish(noUrl));
    EXPECT_EQ(ErrorText(noUrl), "下载URL不能为空");
    auto missing = MediaDownload::FetchAsync(Url("gone.png"), "png");
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(ErrorText(missing), "下载失败: HTTP/1.1 404 Not Found, URL: " + Url("gone.png"));
}

TEST_F(MediaDownloadTest, EveryPhotoCacheRefusesAnErrorPageAndKeepsNothing) {
    for (const Loader& loader : Loaders()) {
        SCOPED_TRACE(loader.name);
        Serve(loader.media, kErrorPage);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Task<void> request = loader.request();
            ASSERT_TRUE(Finish(request));
            EXPECT_EQ(ErrorText(request), "下载的数据无法使用, URL: " + Url(loader.media));
            DrainFileThread();
            EXPECT_FALSE(fs::exists(loader.file()));
        }
        // Nothing was kept, so the second request asked the server again.
        EXPECT_EQ(Gets(loader.media), 2);
    }
}

// A stored file that is damaged (here an error page an older version kept) is removed as soon
// as it is met, even when no download can replace it yet, and downloaded again by the next
// request; one that a display gives back is removed as well.
TEST_F(MediaDownloadTest, EveryPhotoCacheDropsADamagedStoredFile) {
    std::vector<Loader> loaders = Loaders();
    loaders.pop_back();  // the exclusive series always downloads
    const std::vector<std::function<void()>> giveBack = {
        [] { ImageLoader::DeleteCachedFile("qg_media_1_s", "png"); },
        [] { V4PhotoLoader::DiscardLocalFile(501, "s"); },
        [] { PhotoLoader::DeleteCachedFile("hid1"); },
    };
    for (std::size_t i = 0; i < loaders.size(); ++i) {
        const Loader& loader = loaders[i];
        SCOPED_TRACE(loader.name);
        ASSERT_TRUE(qg::Files::WriteAllBytes(loader.file(), ToBytes(kErrorPage)));
        Task<void> failed = loader.request();
        ASSERT_TRUE(Finish(failed));
        EXPECT_EQ(ErrorText(failed), "下载失败: HTTP/1.1 404 Not Found, URL: " + Url(loader.media));
        DrainFileThread();
        EXPECT_FALSE(fs::exists(loader.file()));

        const std::string good = contenttest::Png(loader.name);
        Serve(loader.media, good);
        Task<void> request = loader.request();
        ASSERT_TRUE(Finish(request));
        EXPECT_EQ(ErrorText(request), "");
        DrainFileThread();
        EXPECT_EQ(contenttest::ReadFile(loader.file()), good);
        EXPECT_EQ(Gets(loader.media), 2);

        giveBack[i]();
        DrainFileThread();
        EXPECT_FALSE(fs::exists(loader.file()));
    }
}
