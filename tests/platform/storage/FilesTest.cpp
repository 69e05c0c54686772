/*
 * Drives the Files storage layer against a real folder on disk: locating the data folder,
 * whole-file reads and writes, folder operations, name encoding, the sweep of stale temporary
 * files and the async calls. A shared fixture points the data folder at a temporary directory and
 * captures the log, so a failure is judged by its return value, the log counts and what is left on
 * disk. Writes go to a sibling whose name contains ".tmp." and are then renamed over the target,
 * so many checks look for such leftovers. The full-disk and crash cases run their writer in a
 * forked child, and the parent inspects the result.
 */
#include "platform/core/Log.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qg::Files;
using qg::Log;

namespace {

using qgtest::LogCapture;
using qgtest::TempDir;

// Sorted because directory_iterator gives no fixed order; callers compare the result with a
// literal list. Subfolders are listed by name but not entered.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int CountTempFiles(const fs::path& dir) {
    int count = 0;
    for (const auto& name : Entries(dir)) count += name.find(".tmp.") != std::string::npos ? 1 : 0;
    return count;
}

// Builds repeatable lowercase text. The step of 7 shares no factor with 26, so the letters repeat
// only after 26 positions, and seeds that differ modulo 26 differ at each position. Seed 1 gives
// offsets 1, 8, 15, so the text starts "bip".
std::string Pattern(std::size_t size, char seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (seed + i * 7) % 26);
    return text;
}

class FilesTest : public ::testing::Test {
protected:
    // The override makes relative paths resolve inside this test's own directory rather than the
    // user's real data folder.
    void SetUp() override { Files::SetPersistentDataPath(dir.Path()); }
    // An empty path drops the override. This runs before the members below are destroyed, so the
    // next test does not inherit a path into this test's directory.
    void TearDown() override { Files::SetPersistentDataPath({}); }

    TempDir dir;
    LogCapture log;
};

TEST_F(FilesTest, DataFolderComesFromTheEnvironmentAndIsCreatedOnFirstUse) {
    const fs::path t = dir.Path();
    // These strings must outlive the table, which holds raw pointers into them through c_str().
    const std::string custom = (t / "custom").string();
    const std::string xdg = (t / "xdg").string();
    const std::string home = (t / "home").string();
    struct Case {
        const char* name;
        const char* dataDir;
        const char* xdgHome;
        fs::path expected;
    };
    // Rows go from highest to lowest priority: QUENBY_DATA_DIR is used as it stands, XDG_DATA_HOME
    // gets the application folder appended, and HOME is the fallback. A null entry stands for a
    // variable that is not set.
    const Case cases[] = {
        {"data dir wins", custom.c_str(), xdg.c_str(), t / "custom"},
        {"empty data dir is ignored", "", xdg.c_str(), t / "xdg" / "quenby-glint"},
        {"relative XDG_DATA_HOME is ignored", nullptr, "relative/xdg", t / "home/.local/share/quenby-glint"},
        {"empty XDG_DATA_HOME is ignored", nullptr, "", t / "home/.local/share/quenby-glint"},
        {"nothing set", nullptr, nullptr, t / "home/.local/share/quenby-glint"},
    };
    qgtest::EnvGuard homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qgtest::EnvGuard dataEnv("QUENBY_DATA_DIR", c.dataDir);
        qgtest::EnvGuard xdgEnv("XDG_DATA_HOME", c.xdgHome);
        // Drops the fixture's override; while one is set the environment is not what decides the
        // path.
        Files::SetPersistentDataPath({});
        // Checked before the first lookup, so the folder found afterwards must have been created
        // by PersistentDataPath itself.
        EXPECT_FALSE(fs::exists(c.expected));
        EXPECT_EQ(Files::PersistentDataPath(), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(Files::DataPath("settings.json"), c.expected / "settings.json");
        // The last three rows expect the same folder, so it has to go or the next row's "does not
        // exist yet" check would fail.
        fs::remove_all(c.expected);
    }

    // An override beats the environment; relative paths then resolve under it.
    qgtest::EnvGuard dataEnv("QUENBY_DATA_DIR", custom.c_str());
    Files::SetPersistentDataPath(t / "override");
    EXPECT_EQ(Files::PersistentDataPath(), t / "override");
    // Nothing has created cache/photos, so the write has to make the missing parent folders.
    // Reading back through the absolute path then proves where the relative one landed.
    ASSERT_TRUE(Files::WriteAllText("cache/photos/1.bytes", "x"));
    EXPECT_EQ(Files::ReadAllText(t / "override/cache/photos/1.bytes"), "x");
    EXPECT_TRUE(Files::Exists("cache/photos/1.bytes"));
    EXPECT_TRUE(Files::DirectoryExists("cache/photos"));
}

TEST_F(FilesTest, WritesReadBackExactlyAndLeaveNoTemporaryFiles) {
    // The length is given because the text holds a NUL: built from the literal alone, the string
    // would end after 17 of its 30 bytes.
    const std::string text("line one\nline two\0after a NUL\n", 30);
    std::vector<std::uint8_t> bytes(256);
    // Covers all 256 byte values, 255 down to 0, so any newline translation or stop at a zero byte
    // would show.
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);

    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "a.txt", text));
    ASSERT_TRUE(Files::WriteAllBytes(dir.Path() / "b.bin", bytes));
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "empty.txt", ""));
    EXPECT_EQ(Files::ReadAllText(dir.Path() / "a.txt"), text);
    EXPECT_EQ(Files::ReadAllBytes(dir.Path() / "b.bin"), bytes);
    // The optional tells an empty file (a value holding "") from a missing one (nullopt), which
    // ReadAllText cannot do.
    EXPECT_EQ(Files::TryReadAllText(dir.Path() / "empty.txt"), std::optional<std::string>(""));

    // Replacing with something shorter leaves nothing of the old content behind.
    const std::string big = Pattern(300000, 1);
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "a.txt", big));
    EXPECT_EQ(Files::ReadAllText(dir.Path() / "a.txt"), big);
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "a.txt", "short"));
    EXPECT_EQ(Files::ReadAllText(dir.Path() / "a.txt"), "short");

    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"a.txt", "b.bin", "empty.txt"}));
    EXPECT_EQ(log.Count(Log::Level::Warn) + log.Count(Log::Level::Error), 0);
}

TEST_F(FilesTest, MissingOrUnreadableFilesReadAsEmptyAndAreLogged) {
    const fs::path missing = dir.Path() / "missing.txt";
    EXPECT_EQ(Files::ReadAllText(missing), "");
    EXPECT_TRUE(Files::ReadAllBytes(missing).empty());
    // One Info line for each of the two reads above: a missing file is an ordinary event, not a
    // warning.
    EXPECT_EQ(log.Count(Log::Level::Info), 2);
    EXPECT_EQ(log.Count(Log::Level::Warn), 0);
    // Starts the counts afresh, so the two warnings expected further down can come only from
    // reading the folder; the TryReadAllText calls on missing paths must add none.
    log.Clear();
    EXPECT_EQ(Files::TryReadAllText(missing), std::nullopt);
    EXPECT_EQ(Files::TryReadAllText(dir.Path() / "no/such/folder/x"), std::nullopt);
    EXPECT_FALSE(Files::Exists(missing));

    // A folder cannot be read as a file.
    fs::create_directory(dir.Path() / "folder");
    EXPECT_EQ(Files::ReadAllText(dir.Path() / "folder"), "");
    EXPECT_EQ(Files::TryReadAllText(dir.Path() / "folder"), std::nullopt);
    EXPECT_EQ(log.Count(Log::Level::Warn), 2);
    // Placed after the count, so whatever this call logs does not disturb it.
    EXPECT_EQ(Files::ReadAllText(""), "");
}

TEST_F(FilesTest, FailedWritesKeepTheOldFileAndRemoveTheirTemporaryFile) {
    // The target is a folder: the rename fails.
    fs::create_directory(dir.Path() / "taken");
    EXPECT_FALSE(Files::WriteAllText(dir.Path() / "taken", "x"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "taken"));
    // The target's folder would have to be a file.
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "plain", "old"));
    // "plain" is a regular file, so the parent folder this path needs cannot be created.
    EXPECT_FALSE(Files::WriteAllText(dir.Path() / "plain/child", "x"));
    EXPECT_FALSE(Files::WriteAllText("", "x"));
    // A lower bound, since one failed write may log more than one error.
    EXPECT_GE(log.Count(Log::Level::Error), 3);

    // The disk "fills up" part way through: a file-size limit makes write() stop short, then fail.
    const std::string old = Pattern(1000, 2);
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "target", old));
    // The size limit applies to a whole process and its hard part cannot be raised again without
    // privilege, so it is set in a child and the parent can still write normally.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exceeding the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
        // write() return an error that Files has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only 8192 of the 65536 bytes fit, so the failure comes after part of the temporary file
        // has been written.
        rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code carries the answer to the parent: 0 when the failure was reported, 1 when
        // the write claimed success. Leaving through _exit skips the fixture's teardown and
        // destructors, which belong to the parent.
        bool written = Files::WriteAllText(dir.Path() / "target", Pattern(65536, 3));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported failure";
    EXPECT_EQ(Files::ReadAllText(dir.Path() / "target"), old);

    EXPECT_EQ(CountTempFiles(dir.Path()), 0);
}

TEST_F(FilesTest, FolderAndFileOperations) {
    const fs::path t = dir.Path();
    EXPECT_TRUE(Files::CreateDirectory(t / "a/b/c"));
    // Creating a folder that already exists counts as success, so callers need no check first.
    EXPECT_TRUE(Files::CreateDirectory(t / "a/b/c"));
    EXPECT_TRUE(Files::DirectoryExists(t / "a/b/c"));
    ASSERT_TRUE(Files::WriteAllText(t / "a/b/c/f.txt", "x"));
    ASSERT_TRUE(Files::WriteAllText(t / "a/g.txt", "y"));

    // Three mismatches of kind: a folder where a file stands, a folder delete on a file, and a
    // file delete on a folder. Each is refused, leaves the entry alone and logs exactly one
    // warning.
    EXPECT_FALSE(Files::CreateDirectory(t / "a/g.txt"));
    EXPECT_FALSE(Files::DeleteDirectory(t / "a/g.txt"));
    EXPECT_FALSE(Files::DeleteFile(t / "a/b"));
    EXPECT_TRUE(Files::Exists(t / "a/g.txt"));
    EXPECT_TRUE(Files::DirectoryExists(t / "a/b"));
    EXPECT_EQ(log.Count(Log::Level::Warn), 3);

    EXPECT_TRUE(Files::DeleteFile(t / "a/g.txt"));
    EXPECT_FALSE(Files::Exists(t / "a/g.txt"));
    EXPECT_TRUE(Files::DeleteFile(t / "a/g.txt")) << "already gone counts as done";

    // Deleting a link to a folder removes the link, never what it points to.
    fs::create_directory_symlink(t / "a/b", t / "link");
    EXPECT_TRUE(Files::DeleteDirectory(t / "link"));
    // symlink_status looks at the link itself; a plain exists() would follow it and report on the
    // folder behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "link")));
    EXPECT_TRUE(Files::Exists(t / "a/b/c/f.txt"));

    EXPECT_TRUE(Files::DeleteDirectory(t / "a"));
    EXPECT_FALSE(Files::DirectoryExists(t / "a"));
    EXPECT_TRUE(Files::DeleteDirectory(t / "a"));

    // An empty path never means "the data folder".
    ASSERT_TRUE(Files::WriteAllText("keep.txt", "z"));
    // Relative paths are joined to the data folder, so an empty one would name that folder itself
    // and this call would wipe it. The surviving keep.txt shows it did not.
    EXPECT_FALSE(Files::DeleteDirectory(""));
    EXPECT_FALSE(Files::DeleteFile(""));
    EXPECT_FALSE(Files::CreateDirectory(""));
    EXPECT_FALSE(Files::Exists(""));
    EXPECT_TRUE(Files::Exists("keep.txt"));
}

TEST_F(FilesTest, ConcurrentWritersOnThreadsNeverCollide) {
    constexpr int kThreads = 8;
    constexpr int kWrites = 40;
    std::vector<std::string> contents;
    // Each thread has its own length (8192, 8292, up to 8892) and its own seed, so a file mixed
    // from two writers equals none of the contents.
    for (int i = 0; i < kThreads; ++i) contents.push_back(Pattern(8192 + i * 100, static_cast<char>(i)));
    // One slot per thread, written by that thread alone and read after the joins, so no lock is
    // needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the joins below.
        threads.emplace_back([&, i] {
            for (int n = 0; n < kWrites; ++n) {
                if (!Files::WriteAllText(dir.Path() / "shared.txt", contents[i])) ++failures[i];
                if (!Files::WriteAllText(dir.Path() / ("own" + std::to_string(i)), contents[i])) ++failures[i];
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    const std::string shared = Files::ReadAllText(dir.Path() / "shared.txt");
    // Which thread writes last is not fixed, so any one of the complete contents is accepted.
    EXPECT_NE(std::find(contents.begin(), contents.end(), shared), contents.end());
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(Files::ReadAllText(dir.Path() / ("own" + std::to_string(i))), contents[i]);
    EXPECT_EQ(CountTempFiles(dir.Path()), 0);
}

TEST_F(FilesTest, SafeFileNameGivesOneComponentThatStaysInItsFolder) {
    // The two long names differ only in their last byte, far behind the part that is kept. A
    // shortened name is 183 characters, a '~' and 16 hex digits, 200 in all, so only the digits
    // can tell the two apart.
    const std::string longA(1000, 'a');
    std::string longB = longA;
    longB.back() = 'b';
    // Letters, digits, '_', '-' and '.' pass through, and other bytes become '%' with two
    // uppercase hex digits: '/' is 0x2F, so "a/b" gives "a%2Fb". Escaping '%' too keeps names
    // distinct: "." gives "%2E", while the literal text "%2E" gives "%252E".
    const struct {
        std::string in;
        std::string out; // empty: only the general properties are checked
    } cases[] = {
        {"123_s.bytes", "123_s.bytes"},
        {"tag_88_l", "tag_88_l"},
        {"Photo-01.v2.png", "Photo-01.v2.png"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"", "%"},
        {std::string("x\0y", 3), "x%00y"},
        {"100%", "100%25"},
        {"%2E", "%252E"},
        {"a b?c=d&e#f", "a%20b%3Fc%3Dd%26e%23f"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {"\xE5\x86\x99\xE7\x9C\x9F", "%E5%86%99%E7%9C%9F"},
        {longA, std::string(183, 'a') + "~3C835852FBAC676D"},
        {longB, ""},
        // Cuts that would otherwise split an "%XX" triple.
        {"a" + std::string(300, '/'), ""},
        {"ab" + std::string(300, '/'), ""},
        {std::string(300, '\xFF'), ""},
    };

    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE("input of " + std::to_string(c.in.size()) + " bytes: " + c.in.substr(0, 40));
        const std::string name = Files::SafeFileName(c.in);
        if (!c.out.empty()) {
            EXPECT_EQ(name, c.out);
        }
        EXPECT_TRUE(seen.insert(name).second) << "two names encode to " << name;

        ASSERT_FALSE(name.empty());
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        EXPECT_LE(name.size(), 200u);
        // The explicit length 3 keeps the NUL in the set of forbidden characters.
        EXPECT_EQ(name.find_first_of(std::string("/\\\0", 3)), std::string::npos);
        // Apart from the lone "%" that stands for an empty name, every '%' starts a whole escape.
        for (std::size_t i = name == "%" ? std::string::npos : name.find('%'); i != std::string::npos; i = name.find('%', i + 1)) {
            // Both hex digits must exist, so i + 2 may be at most the last index. With "a" and 300
            // slashes, a plain cut at 183 would keep 'a', 60 whole escapes (181 characters) and
            // two characters of the next.
            ASSERT_LE(i + 2, name.size() - 1) << "cut inside an escape";
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(name[i + 2])));
        }
        // The name really is one entry directly inside the folder.
        const fs::path inside = dir.Path() / "box";
        fs::create_directory(inside);
        ASSERT_TRUE(Files::WriteAllText(inside / name, "x"));
        EXPECT_EQ(Entries(inside), std::vector<std::string>{name});
        fs::remove_all(inside);
    }
    const std::string a = Files::SafeFileName(longA);
    const std::string b = Files::SafeFileName(longB);
    // The parts before '~' agree and the loop found the full names distinct, so the difference
    // lies in the suffix.
    EXPECT_EQ(a.substr(0, a.find('~')), b.substr(0, b.find('~')));
}

TEST_F(FilesTest, TemporaryFilesOfOtherProcessesAreSweptWhenTheDataFolderIsSetUp) {
    const fs::path data = dir.Path() / "data";
    // Any number but our own will do. A row below uses process 1, so a file counts as stale
    // because its number differs from ours, not because its writer has exited.
    const std::string other = std::to_string(::getpid() + 1);
    const std::string self = std::to_string(::getpid());
    // Uses absolute paths, so laying out the files does not make "data" the data folder and start
    // the sweep early.
    auto make = [&](const fs::path& relative) {
        fs::create_directories((data / relative).parent_path());
        ASSERT_TRUE(Files::WriteAllText(data / relative, "x"));
    };
    // Matching names have the form target.tmp.process.counter, directly in the data folder or at
    // any depth under cache. The last row shows that the final ".tmp." is the one that counts.
    const std::vector<std::string> stale = {
        "settings.json.tmp." + other + ".3",
        "cache/V4PhotoCache/702_v.mp4.tmp." + other + ".0",
        "cache/ImageCache/deeper/girl_5_s.png.tmp.1.12",
        "a.tmp.b.tmp." + other + ".7",  // a target whose own name looks like a temporary one
    };
    // Nearly every row breaks one part of that form: an absent or empty number, a leading zero, a
    // sign, trailing text, no target name or other letter case.
    const std::vector<std::string> kept = {
        "settings.json",
        "settings.json.tmp." + self + ".5",  // this process's own write may be under way
        "settings.json.tmp",
        "x.tmp." + other,
        "x.tmp." + other + ".",
        "x.tmp.." + other,
        ".tmp." + other + ".3",
        "x.tmp." + other + ".3a",
        "x.tmp.0" + other + ".3",
        "x.tmp." + other + ".3.corrupt",
        "xtmp." + other + ".3",
        "x.TMP." + other + ".3",
        "x.tmp.-" + other + ".3",
        "sdk/id.tmp." + other + ".3",  // not a cache folder
        "cache/V4PhotoCache/702_v.mp4",
    };
    for (const auto& name : stale) make(name);
    for (const auto& name : kept) make(name);
    // A folder and a symbolic link with matching names must both survive, as the sweep removes
    // regular files only. The linked folder under cache must not be entered either, or far.tmp
    // would be lost.
    fs::create_directories(data / "cache" / ("folder.tmp." + other + ".1") / "inside");
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "outside.txt", "keep"));
    fs::create_symlink(dir.Path() / "outside.txt", data / ("link.tmp." + other + ".2"));
    fs::create_directories(dir.Path() / "elsewhere");
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "elsewhere" / ("far.tmp." + other + ".1"), "keep"));
    fs::create_directory_symlink(dir.Path() / "elsewhere", data / "cache" / "linked");

    // Nothing happens before the folder is set up as the data folder.
    for (const auto& name : stale) EXPECT_TRUE(fs::exists(data / name)) << name;
    Files::SetPersistentDataPath(data);
    // The checks follow both the setter and this first lookup, so the sweep may happen in either.
    EXPECT_EQ(Files::DataPath("settings.json"), data / "settings.json");
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(data / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(data / name)) << name;
    EXPECT_TRUE(fs::is_directory(data / "cache" / ("folder.tmp." + other + ".1") / "inside"));
    EXPECT_TRUE(fs::is_symlink(data / ("link.tmp." + other + ".2")));
    EXPECT_EQ(Files::ReadAllText(dir.Path() / "outside.txt"), "keep");
    EXPECT_TRUE(fs::exists(dir.Path() / "elsewhere" / ("far.tmp." + other + ".1")));

    // Once: a file left later is not swept by the next use.
    make(stale[0]);
    (void)Files::DataPath("settings.json");
    EXPECT_TRUE(fs::exists(data / stale[0]));
}

// Kills a writer at random moments; the file must always be exactly the old or the new content.
TEST_F(FilesTest, CrashDuringWriteLeavesOldOrNewContent) {
    const fs::path target = dir.Path() / "photo.bytes";
    const std::string first = Pattern(64 * 1024, 4);
    const std::string second = Pattern(100 * 1024, 9);
    ASSERT_TRUE(Files::WriteAllText(target, first));

    // The kill window scales with how long one write takes here (fsync can be slow on real disks),
    // so that the writer gets through whole writes as well as being cut off in the middle of them.
    auto start = std::chrono::steady_clock::now();
    // Even turns write the second content and odd ones the first, so the four timed writes end
    // with the first in place.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Files::WriteAllText(target, i % 2 ? first : second));
    // Four average writes, held between 3 and 10 ms: 0.5 ms per write gives 2 ms, raised to 3,
    // while 20 ms gives 80, cut to 10. The upper bound keeps 300 rounds short and the pause well
    // under the one second tv_nsec can hold.
    auto perWrite = (std::chrono::steady_clock::now() - start) / 4;
    auto window = std::clamp<std::chrono::nanoseconds>(perWrite * 4, std::chrono::milliseconds(3),
                                                       std::chrono::milliseconds(10));

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, window.count());
    int sawSecond = 0;
    for (int iteration = 0; iteration < 300; ++iteration) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child asks to be killed when its parent dies, so an aborted test leaves no process
        // rewriting the file. Its loop is long enough to be still running when the kill arrives.
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int n = 0; n < 100000; ++n) Files::WriteAllText(target, n % 2 ? first : second);
            ::_exit(0);
        }
        timespec pause{0, delay(random)};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        // kill() only sends the signal. Waiting for the child makes sure it has stopped writing
        // before the file is read, and reaps it.
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        const std::string now = Files::ReadAllText(target);
        ASSERT_TRUE(now == first || now == second)
            << "after kill " << iteration << " the file holds " << now.size() << " bytes of neither content";
        sawSecond += now == second ? 1 : 0;
    }
    // Otherwise the writer never finished a write and the loop proved nothing.
    EXPECT_GT(sawSecond, 0);
    // Recorded, not required to be zero: a killed process gets no chance to remove its temporary
    // file.
    RecordProperty("temporary_files_left_by_kills", CountTempFiles(dir.Path()));
}

} // namespace

// Twenty writes and a read of one path are queued without waiting in between. The read was asked
// for last, so it must see "v19", and once it has completed the earlier writes must have results
// too. The loop has to be pumped for completions to arrive.
TEST_F(FilesTest, AsyncOperationsRunInTheOrderAskedAndCompleteOnTheMainLoop) {
    qg::Loop loop;
    const auto path = dir.Path() / "photoItems.json";
    std::vector<qg::Task<bool>> writes;
    for (int i = 0; i < 20; ++i) writes.push_back(qg::Files::WriteAllTextAsync(path, "v" + std::to_string(i)));
    auto read = qg::Files::ReadAllTextAsync(path);
    auto missing = qg::Files::ReadAllBytesAsync(dir.Path() / "missing.bytes");
    ASSERT_TRUE(loop.PumpUntil([&] { return read.IsCompleted() && missing.IsCompleted(); }, 10));
    for (auto& w : writes) EXPECT_TRUE(w.Result());
    EXPECT_EQ(read.Result(), "v19");
    EXPECT_TRUE(missing.Result().empty());
}
