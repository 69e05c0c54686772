/*
 * Checks how pictures and videos are written to the user's pictures folder, and how that folder is
 * found. The fixture points the global "gallery_dir" setting into a temporary directory and pumps
 * a main loop, since a save finishes only after the call that started it has returned. Tests then
 * compare the files on disk and the reported results with tables of cases. The last test needs no
 * loop: it changes environment variables, a config file and the setting, and reads the chosen
 * folder after each change.
 */
#include "platform/core/LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace qg;
namespace fs = std::filesystem;

namespace {

using qgtest::EnvGuard;
using qgtest::TempDir;



// Builds a fake media file: the head bytes, then a filler of i * 7 + 3 cut to eight bits, so 3,
// 10, 17 and so on, wrapping from 255 to 6 at i = 37. The varied body makes a shifted or shortened
// copy show up in a comparison.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, std::size_t bodySize = 64) {
    std::vector<std::uint8_t> b;
    for (int v : head) b.push_back(static_cast<std::uint8_t>(v));
    for (std::size_t i = 0; i < bodySize; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return b;
}
const std::vector<std::uint8_t> kPng = Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
const std::vector<std::uint8_t> kJpeg = Bytes({0xff, 0xd8, 0xff, 0xe0});
const std::vector<std::uint8_t> kMp4 = Bytes({0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'});

// A file that cannot be opened reads as an empty vector, so comparing it with one of the samples
// above fails instead of throwing.
std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is only named here, not created; a successful save has to make it and the
        // album below it.
        pictures_ = sandbox_.path / "pictures";
        AppSettings::SetForTests({{"gallery_dir", pictures_.string()}});
    }
    // The settings are global to the process, so the override is cleared before the sandbox it
    // points into is deleted.
    void TearDown() override { AppSettings::SetForTests({}); }

    fs::path Await(Task<fs::path> task) {
        // Result() is read only from a task that completed without a fault. A timeout or a fault
        // gives an empty path instead, which then fails the caller's comparison.
        EXPECT_TRUE(loop_.PumpUntil([&] { return task.IsCompleted(); }, 10));
        return task.IsCompleted() && !task.IsFaulted() ? task.Result() : fs::path();
    }
    // Every regular file in the sandbox, relative to it.
    std::vector<std::string> FilesInSandbox() {
        // The directory iterator gives no fixed order, so callers check path prefixes and the
        // count, not positions.
        std::vector<std::string> files;
        for (auto& e : fs::recursive_directory_iterator(sandbox_.path))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), sandbox_.path).string());
        return files;
    }

    Loop loop_;
    TempDir sandbox_;
    fs::path pictures_;
};

} // namespace

TEST_F(GalleryTest, OutsideNamesStayInsideTheAlbumWithTheContentsExtension) {
    struct Case {
        std::string album, name;
        const std::vector<std::uint8_t>* bytes;
        std::string expected;  // relative to the pictures folder
    };
    // Separators and NUL become %XX, as does a leading dot, so "../x" gives "%2E.%2Fx", one plain
    // file name; a bare ".." has both dots encoded. The extension follows the bytes: "photo.jpeg"
    // already fits JPEG data and stays, while "v1.2" keeps its ".2" and gains ".png", because ".2"
    // is no picture extension. An empty album saves straight into the pictures folder.
    const Case cases[] = {
        {"Quenby", "12345", &kPng, "Quenby/12345.png"},
        {"Quenby", "12345", &kJpeg, "Quenby/12345.jpg"},  // another content, another name
        {"Quenby", "photo.jpeg", &kJpeg, "Quenby/photo.jpeg"},
        {"Quenby", "photo.JPG", &kPng, "Quenby/photo.png"},    // a wrong picture extension is replaced
        {"Quenby", "v1.2", &kPng, "Quenby/v1.2.png"},
        {"Quenby", "../x", &kPng, "Quenby/%2E.%2Fx.png"},
        {"Quenby", "a/b", &kPng, "Quenby/a%2Fb.png"},
        {"Quenby", "/etc/passwd", &kPng, "Quenby/%2Fetc%2Fpasswd.png"},
        {"Quenby", "..", &kPng, "Quenby/%2E%2E.png"},
        {"Quenby", ".hidden", &kPng, "Quenby/%2Ehidden.png"},
        {"Quenby", std::string("a\0b", 3), &kPng, "Quenby/a%00b.png"},
        {"../up", "f", &kPng, "%2E.%2Fup/f.png"},
        {"/abs", "f", &kPng, "%2Fabs/f.png"},
        {"..", "f", &kPng, "%2E%2E/f.png"},
        {"", "root", &kPng, "root.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.album + " | " + c.name);
        fs::path saved = Await(Gallery::SavePictureAsync(*c.bytes, c.album, c.name));
        EXPECT_EQ(saved, pictures_ / c.expected);
        EXPECT_EQ(ReadBytes(saved), *c.bytes);
    }
    // Nothing but the saved files anywhere, and no temporary file left over.
    for (const auto& f : FilesInSandbox()) {
        EXPECT_TRUE(f.starts_with("pictures/")) << f;
        EXPECT_EQ(f.find(".part"), std::string::npos) << f;
    }
    // The expected paths all differ, so the count matches only if no case overwrote another or
    // left an extra file.
    EXPECT_EQ(FilesInSandbox().size(), std::size(cases));
}

TEST_F(GalleryTest, ReportsOnTheMainLoopAfterTheCallAndNeverReplacesAFile) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<bool> outcomes;
    bool returned = false;
    // Three saves of the same name are started before the loop runs, so picking a free name must
    // also hold between saves that are under way together.
    for (int i = 0; i < 3; ++i) {
        Gallery::SavePicture(kPng, "Quenby", "same", [&](bool ok) {
            // The flag turns true only after the three calls, so a callback run from inside
            // SavePicture would see false here.
            EXPECT_TRUE(returned) << "reported inside the call";
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            outcomes.push_back(ok);
        });
    }
    returned = true;
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(loop_.PumpUntil([&] { return outcomes.size() == 3; }, 10));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true}));
    for (const char* name : {"same.png", "same (2).png", "same (3).png"}) EXPECT_EQ(ReadBytes(pictures_ / "Quenby" / name), kPng) << name;

    // A video file is copied byte for byte; its kind comes from its content, not its name.
    fs::path cached = sandbox_.path / "cache-v";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // SaveFile opens the path.
    std::ofstream(cached, std::ios::binary).write(reinterpret_cast<const char*>(kMp4.data()), static_cast<std::streamsize>(kMp4.size()));
    std::optional<bool> video;
    Gallery::SaveFile(cached, "Quenby", "777", [&](bool ok) { video = ok; });
    // This tests that the optional is still empty, meaning nothing was reported yet; the reported
    // value itself is checked after the pump.
    EXPECT_FALSE(video);
    ASSERT_TRUE(loop_.PumpUntil([&] { return video.has_value(); }, 10));
    EXPECT_TRUE(*video);
    EXPECT_EQ(ReadBytes(pictures_ / "Quenby" / "777.mp4"), kMp4);
}

TEST_F(GalleryTest, FailuresReportFalseAndALogLine) {
    fs::path cached = sandbox_.path / "not-media.txt";
    std::ofstream(cached) << "hello, not a picture";
    fs::path blocker = sandbox_.path / "a-file";
    std::ofstream(blocker) << "x";

    // The save function takes the callback, so one loop can drive both SavePicture and SaveFile;
    // unwritable selects a target folder that lies below a regular file.
    struct Case {
        const char* what;
        std::function<void(Gallery::Done)> save;
        bool unwritable = false;
    };
    const Case cases[] = {
        {"folder cannot be made", [](Gallery::Done d) { Gallery::SavePicture(kPng, "Quenby", "p", std::move(d)); }, true},
        {"not a picture", [](Gallery::Done d) { Gallery::SavePicture(Bytes({'G', 'I', 'F'}), "Quenby", "p", std::move(d)); }},
        {"empty bytes", [](Gallery::Done d) { Gallery::SavePicture({}, "Quenby", "p", std::move(d)); }},
        {"missing source", [&](Gallery::Done d) { Gallery::SaveFile(sandbox_.path / "gone.mp4", "Quenby", "v", std::move(d)); }},
        {"source is a folder", [&](Gallery::Done d) { Gallery::SaveFile(sandbox_.path, "Quenby", "v", std::move(d)); }},
        {"source not media", [&](Gallery::Done d) { Gallery::SaveFile(cached, "Quenby", "v", std::move(d)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Even root cannot make a folder under a regular file.
        AppSettings::Set("gallery_dir", c.unwritable ? (blocker / "pictures").string() : pictures_.string());
        // A capture of its own for each case keeps an earlier case's warning from satisfying this
        // one's check.
        LogCapture log;
        std::optional<bool> outcome;
        c.save([&](bool ok) { outcome = ok; });
        EXPECT_FALSE(outcome);
        ASSERT_TRUE(loop_.PumpUntil([&] { return outcome.has_value(); }, 10));
        EXPECT_FALSE(*outcome);
        EXPECT_GE(log.Count(Log::Level::Warn) + log.Count(Log::Level::Error), 1);
    }
    // The refused bytes were aimed at this name in a writable folder, so its absence shows that a
    // failed save leaves no picture behind.
    EXPECT_FALSE(fs::exists(pictures_ / "Quenby" / "p.png"));
}

TEST(GalleryFolderTest, PicturesFolderFromTheUserDirsFileExpandingOnlyHome) {
    TempDir tmp;
    fs::path home = tmp.path / "home", config = tmp.path / "config";
    fs::create_directories(config);
    EnvGuard homeEnv("HOME", home.string());
    EnvGuard configEnv("XDG_CONFIG_HOME", config.string());
    // The variable outranks the file, as the end of this test shows, so it must be out of the way
    // while the file cases run.
    EnvGuard picturesEnv("XDG_PICTURES_DIR", std::nullopt);
    AppSettings::SetForTests({});

    struct Case {
        const char* file;  // nullptr: no user-dirs.dirs at all
        fs::path expected;
    };
    // Whatever cannot be used falls back to Pictures under the home folder: relative paths, other
    // variables, commands, a missing closing quote. "$HOMEX" must not be read as $HOME followed by
    // X, and the key must match whole, so XDG_PICTURES_DIRS does not count. The folders need not
    // exist; only the path is worked out.
    const Case cases[] = {
        {nullptr, home / "Pictures"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"# XDG_PICTURES_DIR=\"$HOME/commented\"\n  XDG_PICTURES_DIR = \"/srv/photos\"\n", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", home},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", home / "My \"Pics\""},
        {"XDG_PICTURES_DIR=$HOME/bare\n", home / "bare"},
        {"XDG_PICTURES_DIR=\"$HOMEX/p\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$USER/p\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"relative/p\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$(touch ran)\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"`touch ran`/p\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/unterminated\n", home / "Pictures"},
        {"XDG_PICTURES_DIRS=\"$HOME/other\"\n", home / "Pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // The previous case's file is removed first, so that the nullptr case really runs without
        // one.
        fs::remove(config / "user-dirs.dirs");
        if (c.file) std::ofstream(config / "user-dirs.dirs") << c.file;
        EXPECT_EQ(Gallery::PicturesFolder(), c.expected);
    }
    // A shell would have run "touch ran" in the current directory or in the home folder, so both
    // places are checked.
    EXPECT_FALSE(fs::exists("ran"));
    EXPECT_FALSE(fs::exists(home / "ran"));

    // The environment, then the app setting, win over the file.
    {
        EnvGuard direct("XDG_PICTURES_DIR", (tmp.path / "direct").string());
        EXPECT_EQ(Gallery::PicturesFolder(), tmp.path / "direct");
        // The variable is still set at this point, so this shows the setting winning over it.
        AppSettings::SetForTests({{"gallery_dir", (tmp.path / "set").string()}});
        EXPECT_EQ(Gallery::PicturesFolder(), tmp.path / "set");
        EXPECT_EQ(Gallery::AlbumFolder("../Quenby"), tmp.path / "set" / "%2E.%2FQuenby");
        // This test has no fixture to clean up after it, so it clears the global setting itself.
        AppSettings::SetForTests({});
    }
}
