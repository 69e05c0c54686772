/*
 * Saves encoded pictures and MP4 files into album folders under the user's pictures folder. The
 * public calls settle the folder and the base name on the main loop, then hand the rest to the
 * file thread. There the content decides the extension, SaveNow writes and flushes a temporary
 * file in the album, and Publish gives it the first free name. An empty path stands for failure
 * all the way through, and ReportOnMainLoop turns it into the bool for the callback. The saves
 * share only the counter that keeps temporary names apart.
 */
#include "platform/device/Gallery.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/Files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qg {
namespace fs = std::filesystem;
namespace {

// Highest number Publish tries, which bounds its search when a folder is full of files of the same
// name.
constexpr int kMaxNumbered = 9999;
// Atomic, so two saves in this process cannot draw the same number whatever threads they run on.
std::atomic<unsigned> tempCounter{0};

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

// The extension that fits the content, or nothing for content the gallery does not take.
std::optional<std::string> ExtensionOf(const std::uint8_t* b, std::size_t size, bool videosToo) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size is tested before any byte is read, so short or empty content, even with a null
    // pointer, falls through to nullopt.
    if (size >= 8 && std::memcmp(b, kPng, 8) == 0) return ".png";
    if (size >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return ".jpg";
    // An MP4 file starts with a box whose first four bytes are its length, so the type "ftyp" is
    // found at offset 4.
    if (videosToo && size >= 8 && std::memcmp(b + 4, "ftyp", 4) == 0) return ".mp4";
    return std::nullopt;
}

fs::path HomeFolder() {
    // A relative HOME is ignored, since the result would depend on the working directory; the user
    // database is asked instead.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves found null, so both are
    // tested. pw_dir points into buffer, and the returned path copies it before the buffer goes
    // away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

fs::path AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? fs::path(value) : fs::path();
}

// The value of an XDG_PICTURES_DIR line: "$HOME/..." or an absolute path, in double quotes
// or bare, with backslash escapes inside quotes. Nothing else is expanded.
std::optional<fs::path> PicturesLine(std::string_view line, const fs::path& home) {
    // The key has to open the line after any blanks, so commented-out lines are skipped. A longer
    // key with the same beginning fails at the test for "=" below.
    constexpr std::string_view kKey = "XDG_PICTURES_DIR";
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(kKey)) return std::nullopt;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::string value;
    if (!line.empty() && line.front() == '"') {
        bool closed = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            char c = line[i];
            // The escaped character is taken literally, so an escaped quote does not end the
            // value. A backslash at the very end of the line has nothing to escape and is kept as
            // text.
            if (c == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value.push_back(c);
            }
        }
        // A value whose quote never closes is dropped whole, not used half-read. Text after the
        // closing quote is ignored.
        if (!closed) return std::nullopt;
    } else {
        value = std::string(line);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    }
    constexpr std::string_view kHome = "$HOME";
    // "$HOME" must be the whole value or be followed by "/". "$HOMES/x" is not expanded and, not
    // being absolute, is rejected at the end.
    if (std::string_view(value).starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        if (home.empty()) return std::nullopt;
        // The leading slashes have to go: appending a path that starts with "/" would replace home
        // instead of extending it. "$HOME/Pictures" with home "/home/u" gives "/home/u/Pictures".
        std::string rest = value.substr(kHome.size());
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        return rest.empty() ? home : home / rest;
    }
    if (!value.empty() && value.front() == '/') return fs::path(value);
    return std::nullopt;
}

// One path component made of outside text that stays in its folder and is not hidden.
std::string SafeComponent(std::string_view outside) {
    std::string safe = Files::SafeFileName(outside);
    // A leading dot would hide the file or folder, so ".trip" becomes "%2Etrip". front() needs a
    // non-empty string, so this relies on SafeFileName never returning an empty one.
    if (safe.front() == '.') safe.replace(0, 1, "%2E");
    return safe;
}

// The safe name before the extension is settled; an empty one becomes the local time.
std::string BaseName(std::string_view fileName) {
    return SafeComponent(fileName.empty() ? DateTimeText::FormatLocalStamp(Time::UtcNow()) : std::string(fileName));
}

// Splits the final name into stem and extension (the extension fits the content).
std::pair<std::string, std::string> WithExtension(const std::string& base, const std::string& extension) {
    static constexpr std::array<std::string_view, 9> kMediaExtensions{".png", ".jpg", ".jpeg", ".mp4", ".gif",
                                                                       ".webp", ".bmp", ".mov", ".m4v"};
    // Looks only at the text from the last dot. For a PNG, "a.PNG" keeps its own spelling, "a.gif"
    // becomes "a.png", and "v1.2" becomes "v1.2.png" because ".2" is not a media extension. For a
    // JPEG, ".jpeg" counts as a match and is kept.
    auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        std::string existing = Lowered(base.substr(dot));
        if (existing == extension || (extension == ".jpg" && existing == ".jpeg"))
            return {base.substr(0, dot), base.substr(dot)};
        for (auto known : kMediaExtensions)
            if (existing == known) return {base.substr(0, dot), extension};
    }
    return {base, extension};
}

// write may take only part of the data, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. On false, errno still holds the cause for the caller.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gives the finished temporary file its name without replacing anything: the first free one
// of "stem.ext", "stem (2).ext", ...
fs::path Publish(const fs::path& temp, const fs::path& folder, const std::string& stem, const std::string& ext) {
    for (int n = 1; n <= kMaxNumbered; ++n) {
        // The first try is the plain name, the second has " (2)", so "a.png" is followed by "a
        // (2).png".
        fs::path target = folder / (n == 1 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext);
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        int err = errno;
        if (err == EEXIST) continue;
        // These three errors say that the flag is not supported here, which the fallbacks below
        // can handle. Any other error ends the search, with the temporary file left for the caller
        // to remove.
        if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
            Log::Error("gallery: cannot name " + target.string() + ": " + ErrorText(err));
            return {};
        }
        // A file system without the no-replace rename: a hard link fails on a taken name too.
        if (::link(temp.c_str(), target.c_str()) == 0) {
            ::unlink(temp.c_str());
            return target;
        }
        err = errno;
        if (err == EEXIST) continue;
        // Nor hard links (removable media): the check and the rename are then two steps.
        std::error_code ec;
        if (fs::exists(target, ec)) continue;
        if (::rename(temp.c_str(), target.c_str()) == 0) return target;
        Log::Error("gallery: cannot name " + target.string() + ": " + ErrorText(errno));
        return {};
    }
    Log::Error("gallery: no free name for " + stem + ext + " in " + folder.string());
    return {};
}

// Where the bytes come from: a buffer or an open file.
struct Source {
    // When bytes is set it is used and fd is ignored. Neither is owned: the buffer and the open
    // file must outlive the save, and the caller closes the file.
    const std::vector<std::uint8_t>* bytes = nullptr;
    int fd = -1;
};

fs::path SaveNow(const Source& source, const fs::path& folder, const std::string& base, const std::string& ext) {
    if (folder.empty()) {
        Log::Error("gallery: no pictures folder (no home folder)");
        return {};
    }
    // The album folder is created on demand with its parents. The second test catches a path that
    // exists but is not a folder.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        Log::Error("gallery: cannot create the album folder " + folder.string() + (ec ? ": " + ec.message() : ""));
        return {};
    }
    auto [stem, extension] = WithExtension(base, ext);
    // The temporary file lies in the album itself because rename and link do not work across file
    // systems. The process id and the counter keep saves that run at the same time apart, and
    // O_EXCL below refuses a name that exists already.
    fs::path temp = folder / (".quenby-save." + std::to_string(::getpid()) + "." + std::to_string(tempCounter++) + ".part");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("gallery: cannot write in " + folder.string() + ": " + ErrorText(errno));
        return {};
    }
    bool ok = true;
    int err = 0;
    if (source.bytes) {
        ok = WriteAll(fd, source.bytes->data(), source.bytes->size());
        // errno is kept at once, since the later fsync, close and unlink may overwrite it before
        // the message is built.
        if (!ok) err = errno;
    } else {
        // The file is copied in 256 KiB pieces, so a long video never has to fit in memory.
        std::vector<std::uint8_t> buffer(256 * 1024);
        for (;;) {
            ssize_t n = ::read(source.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                err = errno;
                break;
            }
            if (n == 0) break;
            if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
                ok = false;
                err = errno;
                break;
            }
        }
    }
    // The data has to be on disk before the file gets its final name; otherwise a crash could
    // leave that name on an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // close can report a late write error as well. It is always called, but its error counts only
    // when nothing failed earlier, so the first cause is the one logged.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        Log::Error("gallery: cannot write " + stem + extension + " in " + folder.string() + ": " + ErrorText(err));
        return {};
    }
    fs::path target = Publish(temp, folder, stem, extension);
    if (target.empty()) {
        ::unlink(temp.c_str());
        return {};
    }
    // The new name itself reaches the disk with the folder.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    Log::Info("gallery: saved " + target.filename().string());
    return target;
}

fs::path SaveBytesNow(const std::vector<std::uint8_t>& bytes, const fs::path& folder, const std::string& base) {
    // Videos are not accepted from a buffer, only from a file, hence the false.
    auto ext = ExtensionOf(bytes.data(), bytes.size(), false);
    if (!ext) {
        Log::Warn("gallery: not saved: the picture is not PNG or JPEG (" + std::to_string(bytes.size()) + " bytes)");
        return {};
    }
    return SaveNow(Source{&bytes, -1}, folder, base, *ext);
}

fs::path SaveFileNow(const fs::path& sourcePath, const fs::path& folder, const std::string& base) {
    if (sourcePath.empty()) {
        Log::Warn("gallery: not saved: no source file");
        return {};
    }
    int fd = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Log::Warn("gallery: not saved: cannot read " + sourcePath.string() + ": " + ErrorText(errno));
        return {};
    }
    // Closes the source on each way out, including after SaveNow, which only reads from it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checks the file that is really open, not the path again. Folders, pipes and devices are
    // refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Log::Warn("gallery: not saved: " + sourcePath.string() + " is not a file");
        return {};
    }
    std::uint8_t head[16] = {};
    // pread leaves the file position at 0, so the copy in SaveNow still starts with the first
    // byte. A plain read here would cut the head off the saved file.
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    auto ext = got > 0 ? ExtensionOf(head, static_cast<std::size_t>(got), true) : std::nullopt;
    if (!ext) {
        Log::Warn("gallery: not saved: " + sourcePath.filename().string() + " is not a PNG, JPEG or MP4 file");
        return {};
    }
    return SaveNow(Source{nullptr, fd}, folder, base, *ext);
}

// Wraps the work so that a std::exception, for instance from a failed allocation or a path
// operation, becomes a log line and an empty path, not a faulted task. Without a main loop fn is
// never run and the task has completed already.
template <class Fn>
Task<fs::path> OnFileThread(Fn fn) {
    if (!Loop::Current()) {
        Log::Error("gallery: not saved: no main loop");
        return Task<fs::path>::FromResult({});
    }
    return RunOnFileIo([fn = std::move(fn)]() -> fs::path {
        try {
            return fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("gallery: not saved: ") + e.what());
            return {};
        }
    });
}

void ReportOnMainLoop(Task<fs::path> task, Gallery::Done done) {
    if (!Loop::Current()) return;  // nothing was started; logged already
    task.OnCompleted([task, done = std::move(done)] {
        // IsFaulted is asked first, so Result is read only from a task that did not fault.
        bool ok = !task.IsFaulted() && !task.Result().empty();
        if (done) done(ok);
    });
}

} // namespace

fs::path Gallery::PicturesFolder() {
    // Taken as written, without the test for an absolute path that the environment variables get.
    if (std::string setting = AppSettings::Get("gallery_dir"); !setting.empty()) return setting;
    if (fs::path env = AbsoluteEnv("XDG_PICTURES_DIR"); !env.empty()) return env;
    fs::path home = HomeFolder();
    fs::path config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home / ".config";
    if (!config.empty()) {
        std::ifstream in(config / "user-dirs.dirs");
        std::optional<fs::path> found;
        for (std::string line; std::getline(in, line);) {
            // Reading goes on after a match, so the last valid line wins, as it would if a shell
            // ran the file. A malformed later line does not erase an earlier value.
            if (auto value = PicturesLine(line, home)) found = std::move(value);
        }
        if (found) return *found;
    }
    return home.empty() ? fs::path() : home / "Pictures";
}

fs::path Gallery::AlbumFolder(std::string_view album) {
    fs::path pictures = PicturesFolder();
    if (pictures.empty() || album.empty()) return pictures;
    return pictures / SafeComponent(album);
}

// Takes the same steps as a save but does not look at the folder, so a taken name shows no number.
// An empty fileName uses the time of this call, and a later save may get another stamp.
std::string Gallery::GalleryFileName(std::string_view fileName, std::string_view extension) {
    auto [stem, ext] = WithExtension(BaseName(fileName), std::string(extension));
    return stem + ext;
}

Task<fs::path> Gallery::SavePictureAsync(std::vector<std::uint8_t> encodedPicture, std::string album, std::string fileName) {
    // Returns before the settings are read; the lambda only gives OnFileThread its type and is not
    // run.
    if (!Loop::Current()) return OnFileThread([] { return fs::path(); });
    fs::path folder = AlbumFolder(album);
    std::string base = BaseName(fileName);
    // Shared, so copies of the closure hold one buffer and the picture itself is not copied.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(encodedPicture));
    return OnFileThread([bytes, folder, base] { return SaveBytesNow(*bytes, folder, base); });
}

Task<fs::path> Gallery::SaveFileAsync(fs::path sourcePath, std::string album, std::string fileName) {
    if (!Loop::Current()) return OnFileThread([] { return fs::path(); });
    fs::path folder = AlbumFolder(album);
    std::string base = BaseName(fileName);
    // An empty path stays empty, so that SaveFileNow can report a missing source.
    fs::path source = sourcePath.empty() ? fs::path() : Files::DataPath(sourcePath);
    return OnFileThread([source, folder, base] { return SaveFileNow(source, folder, base); });
}

void Gallery::SavePicture(std::vector<std::uint8_t> encodedPicture, std::string album, std::string fileName, Done done) {
    ReportOnMainLoop(SavePictureAsync(std::move(encodedPicture), std::move(album), std::move(fileName)), std::move(done));
}

void Gallery::SaveFile(fs::path sourcePath, std::string album, std::string fileName, Done done) {
    ReportOnMainLoop(SaveFileAsync(std::move(sourcePath), std::move(album), std::move(fileName)), std::move(done));
}

} // namespace qg
