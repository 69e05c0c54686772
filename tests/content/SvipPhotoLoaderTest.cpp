/*
 * Drives the SvipPhotoLoader singleton against a local HTTP server that returns encrypted records
 * and serves the media they point to. GetItemInfoByTag has to come first, since it fetches the
 * record that DownLoadPhoto then works on. A download stores the file in the photo cache, notes it
 * as the last item and raises the count; the gallery's answer arrives later through a callback,
 * together with an analytics event. The tests check each of these effects by itself, for good
 * files and for several kinds of bad ones.
 */
#include "content/SvipPhotoLoader.h"

#include "app/GameConst.h"
#include "content/AESUtil.h"
#include "content/ContentFileName.h"
#include "content/ContentTestSupport.h"
#include "content/PhotoLoader.h"
#include "content/PhotoTestServer.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/host/HeadlessHost.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using qg::Task;
namespace fs = std::filesystem;

namespace {

// The same key goes to the app settings, to the test server and into the encryption of the
// replies. If one of them differed, the loader could not read the records.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kTag = "qg_gold";

// Requests reach the handler on the server's side while the test pumps the loop, so the prepared
// replies are shared between threads and are reached only under the mutex.
class SvipPhotoLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qg::AppSettings::Set("server_url", server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
        // Places the gallery under the host's data folder, so that saved pictures stay within this
        // test's own files.
        qg::AppSettings::Set("gallery_dir", (host.dataDir() / "pictures").string());
        const fs::path picture = host.dataDir() / "real.png";
        ASSERT_TRUE(rendertest::WritePicture(picture, 40, 60, [](int, int) { return qg::Pixel{90, 60, 200, 255}; }));
        const auto bytes = rendertest::ReadBytes(picture);
        Serve("/media/large.png", std::string(bytes.begin(), bytes.end()));
        Serve("/media/clip.mp4", contenttest::Mp4("clip"));
        // A PNG header of 16 x 16, then nothing a decoder can use.
        Serve("/media/broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0broken", 35));
        // An HTML page under a picture's name, delivered as a success. Neither the status nor the
        // URL gives it away, only the content.
        Serve("/media/page.png", "<html>not found</html>");
        server.SetHandler([this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (seen.path == "/api/m/v3/ul") {
                // Encrypts at the time of the request, so a test can replace the record between
                // two calls and the next request gets the new one.
                res.set_content(AESUtil::Encrypt(reply_, kKey), "text/plain");
                return;
            }
            auto it = media_.find(seen.path);
            if (it == media_.end()) res.status = 404;
            else res.set_content(it->second, "application/octet-stream");
        });
        // Keeps an event as its name, a space and its properties as compact JSON, which allows a
        // comparison with one plain string.
        GameConst::Links().SendBI.Wire([this](const std::string& name, const qg::Json& properties) {
            events.push_back(name + " " + properties.dump());
        });
    }

    // The body may hold zero bytes, so callers build it from a range or with an explicit length; a
    // bare literal would end at the first zero.
    void Serve(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        media_[path] = std::move(body);
    }
    // The tag's reply: one record, or none.
    void Record(const std::string& hid, const std::string& l, const std::string& v = "") {
        qg::Json record = {{"id", 7001}, {"l", l}, {"s", server.Url("/media/large.png")}, {"v", v}, {"hid", hid}};
        std::lock_guard lock(mutex_);
        reply_ = qg::Json{{"code", 1}, {"data", {{"urls", {{kTag, qg::Json::array({record})}}}}}}.dump();
    }
    // The reply is still a success and still names the tag, but its list is empty. That is
    // different from a failed request.
    void NoRecord() {
        std::lock_guard lock(mutex_);
        reply_ = qg::Json{{"code", 1}, {"data", {{"urls", {{kTag, qg::Json::array()}}}}}}.dump();
    }
    // Pumps the loop on the test's own thread, because the task can only finish there. Tests that
    // expect a failed task pump by hand and look at IsFaulted, without asking for the result.
    template <class T>
    T Await(Task<T> task) {
        EXPECT_TRUE(host.loop().PumpUntil([&] { return task.IsCompleted(); }, 20));
        return task.Result();
    }
    // The album may not exist before the first save, and iterating over a missing folder would
    // throw, so that case counts as 0.
    std::size_t GalleryFiles() {
        const fs::path album = qg::Gallery::AlbumFolder("Quenby");
        return fs::exists(album) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(album), {})) : 0;
    }

    // Declared before the server, so it is constructed first and destroyed after it.
    qg::HeadlessHost host;
    PhotoTestServer server{kKey};
    std::vector<std::string> events;

private:
    std::mutex mutex_;
    std::map<std::string, std::string> media_;
    std::string reply_;
};

// Compared as whole text, so the order of the properties counts as well as their values.
const char* const kSavedEvent = R"(download_pic {"position":"svip","method":"svip"})";

// Calling LoadData after each change drops what is in memory in favour of the file, so the values
// read afterwards prove what was written. Merely reading the counters must not create the file.
TEST_F(SvipPhotoLoaderTest, TheFileStartsAbsentAndRoundTripsEveryField) {
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    const fs::path file = qg::Files::DataPath("svip_photo_data.json");
    EXPECT_EQ(loader->GetDownloadCount(), 0);
    EXPECT_FALSE(loader->HasLastItem());
    EXPECT_FALSE(loader->GetLastItem().has_value());
    EXPECT_FALSE(fs::exists(file));

    // Written with no photo held: the last photo is still an object, of empty texts...
    loader->SetDownloadCount(-3);
    EXPECT_EQ(loader->GetDownloadCount(), 0);
    qg::Json stored = qg::Json::parse(contenttest::ReadFile(file));
    EXPECT_EQ(stored.dump(), R"({"downloadCount":0,"lastItem":{"hid":"","id":"","fileType":""}})");
    // ...which reads back as a held photo.
    loader->LoadData();
    EXPECT_TRUE(loader->HasLastItem());

    loader->SetLastItem({"h7", "7", "mp4"});
    loader->IncrementDownloadCount();
    loader->IncrementDownloadCount();
    loader->LoadData();
    EXPECT_EQ(loader->GetDownloadCount(), 2);
    ASSERT_TRUE(loader->GetLastItem().has_value());
    EXPECT_EQ(loader->GetLastItem()->hid, "h7");
    EXPECT_EQ(loader->GetLastItem()->id, "7");
    EXPECT_EQ(loader->GetLastItem()->fileType, "mp4");

    // An unreadable file is a fresh start.
    qg::Files::WriteAllText(file, "{not json");
    loader->LoadData();
    EXPECT_EQ(loader->GetDownloadCount(), 0);
    EXPECT_FALSE(loader->HasLastItem());
}

// The task finishes when the file is stored and counted, without waiting for the gallery. Callers
// must therefore not take its completion as proof of a saved picture; only the callback says that.
TEST_F(SvipPhotoLoaderTest, APictureIsStoredRecordedSavedAndCountedBeforeTheGalleryAnswers) {
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    const fs::path cached = PhotoLoader::CacheFilePath("h7001", "l", "png");
    fs::create_directories(cached.parent_path());
    // An old file under the same cache name shows that the download replaces it and does not take
    // its presence as a reason to skip.
    qg::Files::WriteAllText(cached, "older file");
    Record("h7001", server.Url("/media/large.png"));

    auto [ok, info] = Await(loader->GetItemInfoByTag(kTag, 1));
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.hid, "h7001");
    EXPECT_EQ(info.id, "7001");
    EXPECT_EQ(info.fileType, "png");

    std::vector<bool> answers;
    // The task is kept in a variable and pumped only until it completes, so the state between the
    // count and the gallery's answer can be examined.
    auto download = loader->DownLoadPhoto("l", [&](bool saved) { answers.push_back(saved); });
    ASSERT_TRUE(host.loop().PumpUntil([&] { return download.IsCompleted(); }, 20));
    // Counted and recorded at once; the gallery has not answered yet.
    EXPECT_EQ(loader->GetDownloadCount(), 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(loader->GetLastItem().has_value());
    EXPECT_EQ(loader->GetLastItem()->fileType, "png");
    EXPECT_NE(contenttest::ReadFile(cached), "older file");
    EXPECT_TRUE(std::holds_alternative<SvipPhotoLoader::Bytes>(download.Result()));

    ASSERT_TRUE(host.loop().PumpUntil([&] { return !answers.empty(); }, 10));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(fs::exists(qg::Gallery::AlbumFolder("Quenby") / "h7001.png"));
    EXPECT_EQ(events, std::vector<std::string>{kSavedEvent});
}

// The kind asked for is "l", but the record has a video, so the file is cached under "v" with the
// extension mp4. The result holds a path here, where a picture gives its bytes.
TEST_F(SvipPhotoLoaderTest, AVideoIsStoredUnderItsHandleAndAnsweredAsAPath) {
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    Record("h7002", server.Url("/media/clip.mp4"), server.Url("/media/clip.mp4"));
    auto [ok, info] = Await(loader->GetItemInfoByTag(kTag, 1));
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.fileType, "mp4");
    std::optional<bool> saved;
    SvipPhotoLoader::Result result = Await(loader->DownLoadPhoto("l", [&](bool ok) { saved = ok; }));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), PhotoLoader::CacheFilePath("h7002", "v", "mp4").string());
    EXPECT_TRUE(fs::exists(std::get<std::string>(result)));
    EXPECT_EQ(loader->GetLastItem()->fileType, "mp4");
    EXPECT_EQ(loader->GetDownloadCount(), 1);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return saved.has_value(); }, 10));
    EXPECT_TRUE(*saved);
    EXPECT_EQ(events.size(), 1u);
}

// After an empty reply no photo is held, and a download then ends normally with an empty result.
// It must not even create the data file.
TEST_F(SvipPhotoLoaderTest, NoRecordHoldsNothingAndTheNextDownloadChangesNothing) {
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    NoRecord();
    auto [ok, info] = Await(loader->GetItemInfoByTag(kTag, 1));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(info.hid.empty());
    EXPECT_FALSE(loader->HeldPhoto().has_value());
    SvipPhotoLoader::Result result = Await(loader->DownLoadPhoto("l"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
    EXPECT_EQ(loader->GetDownloadCount(), 0);
    EXPECT_FALSE(loader->HasLastItem());
    EXPECT_FALSE(fs::exists(qg::Files::DataPath("svip_photo_data.json")));
}

// In all four cases the record itself is accepted and only the download fails. The task must end
// as faulted before anything is cached, counted or noted as the last item.
TEST_F(SvipPhotoLoaderTest, DownloadsThatBringNoUsableFileRecordSaveAndCountNothing) {
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"missing file", server.Url("/media/gone.png")},
        {"error page served as a success", server.Url("/media/page.png")},
        {"a local file", "file://" + (host.dataDir() / "real.png").string()},
        {"no URL", ""},
    };
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record("h7003", c.url);
        ASSERT_TRUE(Await(loader->GetItemInfoByTag(kTag, 1)).first);
        auto download = loader->DownLoadPhoto("l");
        ASSERT_TRUE(host.loop().PumpUntil([&] { return download.IsCompleted(); }, 20));
        EXPECT_TRUE(download.IsFaulted());
        EXPECT_EQ(loader->GetDownloadCount(), 0);
        EXPECT_FALSE(loader->HasLastItem());
        EXPECT_FALSE(PhotoLoader::GetFilePath("h7003").has_value());
    }
    // Gives a late gallery save or event time to appear; right after the failure an empty album
    // would say little.
    host.loop().Advance(1);
    EXPECT_EQ(GalleryFiles(), 0u);
    EXPECT_TRUE(events.empty());
}

// The header is enough for the download to store and count the file; the fault shows only when the
// picture is decoded for the gallery. The count stays at 1 while the callback gets false and no
// event is sent.
TEST_F(SvipPhotoLoaderTest, APictureThatDoesNotDecodeIsCountedButNeverReportedSaved) {
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    Record("h7004", server.Url("/media/broken.png"));
    ASSERT_TRUE(Await(loader->GetItemInfoByTag(kTag, 1)).first);
    std::optional<bool> saved;
    Await(loader->DownLoadPhoto("l", [&](bool ok) { saved = ok; }));
    EXPECT_EQ(loader->GetDownloadCount(), 1);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return saved.has_value(); }, 10));
    EXPECT_FALSE(*saved);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(GalleryFiles(), 0u);
}

// The handle comes from the server and becomes part of two file names, in the cache and in the
// album. Both must use the form made by ContentFileName::Safe, and the picture is still saved.
TEST_F(SvipPhotoLoaderTest, AServerHandleNamesItsFilesOnlyInsideTheirFolders) {
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    const std::string hid = "../../outside";
    Record(hid, server.Url("/media/large.png"));
    ASSERT_TRUE(Await(loader->GetItemInfoByTag(kTag, 1)).first);
    std::optional<bool> saved;
    Await(loader->DownLoadPhoto("l", [&](bool ok) { saved = ok; }));
    ASSERT_TRUE(host.loop().PumpUntil([&] { return saved.has_value(); }, 10));
    EXPECT_TRUE(*saved);
    const std::string safe = ContentFileName::Safe(hid);
    EXPECT_TRUE(fs::exists(PhotoLoader::CacheDir() / (safe + "_l.png")));
    EXPECT_TRUE(fs::exists(qg::Gallery::AlbumFolder("Quenby") / (safe + ".png")));
    // Two folders above the cache is where the handle would lead if it were joined to the path
    // unchanged.
    EXPECT_FALSE(fs::exists(PhotoLoader::CacheDir().parent_path().parent_path() / "outside_l.png"));
}

} // namespace
