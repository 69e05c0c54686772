/*
 * Resolves paths against one lazily chosen data folder, reads whole files and replaces them
 * through a temporary file and a rename. Relative paths go through Resolve and DataPath to
 * PersistentDataPath, so the first relative access also creates the data folder and sweeps out
 * leftovers of earlier writes. The chosen folder lives in a single mutex-guarded state shared by
 * all threads. Reads meet in ReadInto and writes in WriteAtomically, and the asynchronous variants
 * wrap the synchronous ones after fixing the path. The temporary names built by WriteAtomically
 * must keep matching what TempFileOwner parses, or the sweep no longer finds them.
 */
#include "platform/storage/Files.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qg {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSafeName = 200;
// A temporary file's name starts with (at most this much of) its target's name, so that even a
// long target keeps the temporary name within the system's limit of 255 bytes.
constexpr std::size_t kMaxTempStem = 200;

// The mutex guards the three fields after it. An empty `resolved` means that the folder has still
// to be chosen, and `creationTried` belongs to the current value of `resolved`, so both must be
// reset together.
struct DataFolder {
    std::mutex mutex;
    fs::path overridePath;
    fs::path resolved;
    bool creationTried = false;
};

// A function-local static is built on first use, and thread-safely, so code running during static
// initialisation can already ask for the data folder.
DataFolder& DataFolderState() {
    static DataFolder state;
    return state;
}

// Distinguishes the temporary files of concurrent writers in one process; the pid in the name
// keeps processes apart.
std::atomic<std::uint64_t> tempCounter{0};

std::string ErrorText(int err) { return std::generic_category().message(err); }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Tries HOME first, then the password database, and gives an empty string when neither names a
// folder. `pw_dir` points into `buffer`, so the result has to be copied into a string before the
// buffer goes away.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, hence the fixed size as a substitute.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// The warning is handed back instead of logged because PersistentDataPath calls this while holding
// the state's mutex.
fs::path DataFolderFromEnvironment(std::string& warning) {
    std::error_code ec;
    if (const char* dir = std::getenv("QUENBY_DATA_DIR"); dir && *dir) {
        // Made absolute at once, so that a later change of the working directory does not move the
        // data folder. If that fails, the value is used as given.
        fs::path path = fs::absolute(dir, ec);
        return ec ? fs::path(dir) : path;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "quenby-glint";
    }
    std::string home = HomeFolder();
    if (home.empty()) {
        fs::path fallback = fs::temp_directory_path(ec);
        if (ec) fallback = "/tmp";
        fallback /= "quenby-glint";
        warning = "Files: no home folder known; using " + Quoted(fallback) + " as the data folder";
        return fallback;
    }
    return fs::path(home) / ".local" / "share" / "quenby-glint";
}

// A signal can interrupt open before it has done anything, so EINTR means trying again. `mode`
// matters only when the flags include O_CREAT.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int FsyncRetrying(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Missing is kept apart from Unreadable because callers treat it as an ordinary case: ReadLogged
// logs it only as info and TryReadAllText not at all.
enum class ReadResult { Ok, Missing, Unreadable };

// Reads the whole file into `out` (std::string or std::vector<std::uint8_t>).
template <class Buffer>
ReadResult ReadInto(const fs::path& path, Buffer& out, int& err) {
    out.clear();
    int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        // ENOTDIR means that a parent in the path is not a folder, as with "a/b" where "a" is a
        // file, so the file cannot exist either.
        return err == ENOENT || err == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
    }
    struct stat info{};
    std::size_t expected = 0;
    // The size is only a hint for the first buffer. If fstat fails or reports 0, the loop below
    // still reads up to the real end.
    if (::fstat(fd, &info) == 0) {
        // Opening a folder read-only succeeds, so it has to be turned away here.
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            err = EISDIR;
            return ReadResult::Unreadable;
        }
        if (S_ISREG(info.st_mode) && info.st_size > 0) expected = static_cast<std::size_t>(info.st_size);
    }
    // One byte more than expected, so that the end is seen without growing the buffer.
    out.resize(expected + 1 > 4096 ? expected + 1 : 4096);
    std::size_t used = 0;
    for (;;) {
        // A full buffer would make read ask for 0 bytes and return 0, which looks like the end of
        // the file. For a 10000-byte file the buffer starts at 10001: one read can take all 10000
        // bytes, and the next has room for one more and returns 0. Growth happens only when the
        // file turns out longer than expected.
        if (used == out.size()) out.resize(out.size() * 2);
        ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ::close(fd);
            out.clear();
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the spare room; the file may also have become shorter since fstat.
    out.resize(used);
    return ReadResult::Ok;
}

template <class Buffer>
Buffer ReadLogged(const fs::path& path) {
    Buffer out;
    if (path.empty()) {
        Log::Warn("Files: cannot read a file with an empty path");
        return out;
    }
    int err = 0;
    switch (ReadInto(path, out, err)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: Log::Info("Files: " + Quoted(path) + " does not exist; read as empty"); break;
    case ReadResult::Unreadable:
        Log::Warn("Files: cannot read " + Quoted(path) + ": " + ErrorText(err) + "; read as empty");
        break;
    }
    return out;
}

// A decimal number as std::to_string writes it: digits only, no leading zero but in "0".
bool IsPlainDecimal(std::string_view text) {
    // 19 digits is the length of the largest long long. A 19-digit number can still be too large,
    // which from_chars in TempFileOwner catches.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text.front() == '0')) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `name` is the name of a temporary file of WriteAtomically, "<target>.tmp.<pid>.<n>",
// and of which process.
std::optional<long long> TempFileOwner(std::string_view name) {
    // Works from the right, because the target's own name may contain dots. "save.json.tmp.4321.7"
    // splits into the counter "7", the pid "4321" and the stem "save.json.tmp", so the owner is
    // 4321.
    const std::size_t lastDot = name.rfind('.');
    if (lastDot == std::string_view::npos || !IsPlainDecimal(name.substr(lastDot + 1))) return std::nullopt;
    const std::string_view rest = name.substr(0, lastDot);
    const std::size_t pidDot = rest.rfind('.');
    if (pidDot == std::string_view::npos) return std::nullopt;
    const std::string_view pid = rest.substr(pidDot + 1);
    const std::string_view stem = rest.substr(0, pidDot);
    constexpr std::string_view kTmp = ".tmp";
    // The stem must be longer than ".tmp" itself, so ".tmp.4321.7", which has no target name, does
    // not match.
    if (!IsPlainDecimal(pid) || stem.size() <= kTmp.size() || !stem.ends_with(kTmp)) return std::nullopt;
    long long owner = 0;
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), owner);
    if (ec != std::errc() || end != pid.data() + pid.size()) return std::nullopt;
    return owner;
}

// Removes the temporary files of writes that other processes left behind in `folder` (and in
// its subfolders when `recursive`, without following links to folders). Symbolic links and
// folders are never removed, whatever their names.
void RemoveStaleTempFilesIn(const fs::path& folder, bool recursive, int& removed) {
    std::error_code ec;
    // A folder that does not exist, such as "cache" before anything is cached, is passed over
    // without a log line.
    if (!fs::is_directory(folder, ec)) return;
    const long long self = ::getpid();
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code statusError;
        // is_regular_file follows links, so a link to an ordinary file passes the first test and
        // needs the second.
        if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) return;
        const std::optional<long long> owner = TempFileOwner(entry.path().filename().string());
        // A file with this process's pid may belong to a write in progress on another thread;
        // removing it would make that write's rename fail.
        if (!owner || *owner == self) return;
        std::error_code removeError;
        // remove returns false without an error when the file is already gone, which is neither
        // counted nor reported.
        if (fs::remove(entry.path(), removeError)) {
            ++removed;
        } else if (removeError) {
            Log::Warn("Files: cannot remove the stale temporary file " + Quoted(entry.path()) + ": " +
                      removeError.message());
        }
    };
    constexpr auto kOptions = fs::directory_options::skip_permission_denied;
    if (recursive) {
        // increment(ec) is used because ++ would throw. An error ends the loop and is reported
        // once below it.
        for (fs::recursive_directory_iterator it(folder, kOptions, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
    } else {
        for (fs::directory_iterator it(folder, kOptions, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
    }
    if (ec) Log::Warn("Files: cannot look through " + Quoted(folder) + " for stale temporary files: " + ec.message());
}

// A write cut off by a crash or a kill leaves its temporary file beside the target, up to the
// size of a video; they are swept once the data folder is set up: the folder itself and every
// cache folder under "cache".
void RemoveStaleTempFiles(const fs::path& dataFolder) {
    int removed = 0;
    RemoveStaleTempFilesIn(dataFolder, false, removed);
    RemoveStaleTempFilesIn(dataFolder / "cache", true, removed);
    if (removed > 0) {
        Log::Info("Files: removed " + std::to_string(removed) + " temporary files of interrupted writes from " +
                  Quoted(dataFolder));
    }
}

// Where a damaged file is kept for a look.
fs::path AsidePath(const fs::path& path) {
    fs::path aside = path;
    aside += ".corrupt";
    return aside;
}

// Compares explicit ASCII ranges instead of using isalnum, whose answer depends on the locale.
bool IsKeptInName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

} // namespace

// Chooses and creates the folder under the lock, then logs and sweeps after releasing it, working
// from the local copies `warning`, `error`, `setUp` and `result`.
fs::path Files::PersistentDataPath() {
    std::string warning;
    std::string error;
    bool setUp = false;
    fs::path result;
    {
        DataFolder& state = DataFolderState();
        std::lock_guard lock(state.mutex);
        if (state.resolved.empty()) {
            state.resolved = state.overridePath.empty() ? DataFolderFromEnvironment(warning) : state.overridePath;
            state.creationTried = false;
        }
        if (!state.creationTried) {
            // Set before the attempt, so a failed creation is reported once and not retried on
            // each call. It also means that `setUp` becomes true in just one call per chosen
            // folder, which is the call that sweeps.
            state.creationTried = true;
            std::error_code ec;
            fs::create_directories(state.resolved, ec);
            if (ec) error = "Files: cannot create the data folder " + Quoted(state.resolved) + ": " + ec.message();
            setUp = !ec;
        }
        result = state.resolved;
    }
    // Logged outside the lock: a log sink may itself use the files.
    if (!warning.empty()) Log::Warn(warning);
    if (!error.empty()) Log::Error(error);
    // Outside the lock too: it takes a while in a large cache, and this process's own temporary
    // files are left alone.
    if (setUp) RemoveStaleTempFiles(result);
    return result;
}

// Only records the choice; creating and sweeping wait for the next PersistentDataPath call. An
// empty path leaves `resolved` empty, which makes that call read the environment again.
void Files::SetPersistentDataPath(const fs::path& path) {
    DataFolder& state = DataFolderState();
    std::lock_guard lock(state.mutex);
    std::error_code ec;
    fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec);
    state.overridePath = ec ? path : absolute;
    state.resolved = state.overridePath;
    state.creationTried = false;
}

fs::path Files::DataPath(const fs::path& relative) {
    if (relative.is_absolute()) return relative;
    return PersistentDataPath() / relative;
}

// An absolute path comes back unchanged, so resolving one a second time, as the asynchronous
// functions do, has no effect. A relative path can trigger the set-up of the data folder.
fs::path Files::Resolve(const fs::path& path) { return path.is_relative() ? DataPath(path) : path; }

bool Files::Exists(const fs::path& path) {
    // An empty path counts as relative and would resolve to the data folder itself, so it has to
    // be answered first.
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(Resolve(path), ec);
}

bool Files::DirectoryExists(const fs::path& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_directory(Resolve(path), ec);
}

std::string Files::ReadAllText(const fs::path& path) {
    // An empty path is passed on unresolved so that ReadLogged can recognise and report it.
    return ReadLogged<std::string>(path.empty() ? path : Resolve(path));
}

std::vector<std::uint8_t> Files::ReadAllBytes(const fs::path& path) {
    return ReadLogged<std::vector<std::uint8_t>>(path.empty() ? path : Resolve(path));
}

std::optional<std::string> Files::TryReadAllText(const fs::path& path) {
    if (path.empty()) {
        Log::Warn("Files: cannot read a file with an empty path");
        return std::nullopt;
    }
    fs::path resolved = Resolve(path);
    std::string out;
    int err = 0;
    switch (ReadInto(resolved, out, err)) {
    case ReadResult::Ok: return out;
    case ReadResult::Missing: return std::nullopt;
    case ReadResult::Unreadable: Log::Warn("Files: cannot read " + Quoted(resolved) + ": " + ErrorText(err)); break;
    }
    return std::nullopt;
}

bool Files::WriteAllText(const fs::path& path, std::string_view text) {
    return WriteAtomically(path, text.data(), text.size());
}

bool Files::WriteAllBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    return WriteAtomically(path, bytes.data(), bytes.size());
}

bool Files::WriteAtomically(const fs::path& rawPath, const void* data, std::size_t size) {
    // A path ending in a separator, such as "saves/", has no file name and is refused here.
    if (rawPath.empty() || !rawPath.has_filename()) {
        Log::Error("Files: cannot write to " + Quoted(rawPath) + ": not a file name");
        return false;
    }
    const fs::path path = Resolve(rawPath);
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";

    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // This call overwrites whatever the check above left in `ec`, so only a failure to create
        // the folder counts.
        fs::create_directories(folder, ec);
        if (ec) {
            Log::Error("Files: cannot write " + Quoted(path) + ": cannot create its folder: " + ec.message());
            return false;
        }
    }

    std::string tempName = path.filename().string();
    if (tempName.size() > kMaxTempStem) tempName.resize(kMaxTempStem);
    // The longest name is 200 bytes of stem, 5 for ".tmp.", up to 10 for the pid, 1 for the dot
    // and up to 20 for the counter: 236, within 255.
    tempName += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tempCounter.fetch_add(1));
    const fs::path temp = folder / tempName;

    // The file is created in the target's folder because rename cannot cross file systems. O_EXCL
    // makes open fail on an existing name instead of writing into someone else's file. The umask
    // narrows the 0666.
    int fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, since building the message may change errno.
        int err = errno;
        Log::Error("Files: cannot write " + Quoted(path) + ": cannot create " + Quoted(temp) + ": " + ErrorText(err));
        return false;
    }
    // Every failure after the temporary file exists must leave through here, so that it is
    // unlinked. `err` is a parameter because close and unlink may overwrite errno. The result is
    // false, which lets callers return the call directly.
    auto fail = [&](std::string_view step, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        std::string message = "Files: cannot write " + Quoted(path) + ": ";
        message.append(step);
        message += ": " + ErrorText(err) + "; the old file is kept";
        Log::Error(message);
        return false;
    };

    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from `done`. With a size of 0
    // it never runs and `data` is not touched, which gives an empty file.
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write", errno);
        }
        // Without this, a write that makes no progress would loop for ever; it is reported as a
        // full disk.
        if (n == 0) return fail("write", ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    // The content must reach the disk before the rename. Otherwise a power loss could leave the
    // target's name pointing at incomplete data.
    if (FsyncRetrying(fd) != 0) return fail("fsync", errno);
    int closed = ::close(fd);
    // Tells `fail` that the descriptor is gone. Closing the number twice could close a file that
    // another thread has just opened.
    fd = -1;
    // On Linux the descriptor is released even when close reports EINTR.
    if (closed != 0 && errno != EINTR) return fail("close", errno);
    // The switch to the new content happens in this one step. A reader that already has the old
    // file open goes on reading the old content.
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename", errno);

    // The new content is in place; flushing the folder makes the rename itself durable. Some file
    // systems cannot flush a folder, which is not worth failing the write for.
    int dirFd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The second test is skipped when the open failed, so errno belongs to the call that went
    // wrong. From here on the result is true whatever happens, because the target already has its
    // new content.
    if (dirFd < 0 || FsyncRetrying(dirFd) != 0) {
        int err = errno;
        if (err != EINVAL && err != ENOTSUP && err != EROFS) {
            Log::Warn("Files: wrote " + Quoted(path) + " but could not flush its folder: " + ErrorText(err));
        }
    }
    if (dirFd >= 0) ::close(dirFd);
    return true;
}

bool Files::CreateDirectory(const fs::path& path) {
    if (path.empty()) {
        Log::Warn("Files: cannot create a folder with an empty path");
        return false;
    }
    const fs::path resolved = Resolve(path);
    std::error_code ec;
    fs::create_directories(resolved, ec);
    // The folder is checked again even without an error, and the message copes with `ec` being
    // clear.
    if (ec || !fs::is_directory(resolved, ec)) {
        Log::Warn("Files: cannot create the folder " + Quoted(resolved) + (ec ? ": " + ec.message() : std::string()));
        return false;
    }
    return true;
}

bool Files::DeleteDirectory(const fs::path& path) {
    if (path.empty()) {
        Log::Warn("Files: cannot delete a folder with an empty path");
        return false;
    }
    const fs::path resolved = Resolve(path);
    std::error_code ec;
    fs::file_status status = fs::status(resolved, ec);
    // Tested before `ec`, because a missing path may set `ec` as well and still counts as success.
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) {
        Log::Warn("Files: cannot delete the folder " + Quoted(resolved) + ": " + ec.message());
        return false;
    }
    if (!fs::is_directory(status)) {
        Log::Warn("Files: cannot delete the folder " + Quoted(resolved) + ": not a folder");
        return false;
    }
    // On a symbolic link this removes the link, never what it points to.
    fs::remove_all(resolved, ec);
    if (ec) {
        Log::Warn("Files: cannot delete the folder " + Quoted(resolved) + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::MoveAside(const fs::path& path, std::string* error) {
    const fs::path aside = AsidePath(path);
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec && error) *error = ec.message();
    std::error_code existsError;
    // A failed rename still counts as success if nothing is at the path: for a missing file the
    // result is true, although `error` has received a reason.
    return !ec || !fs::exists(path, existsError);
}

bool Files::CopyAside(const fs::path& path, std::string_view content) {
    return WriteAllText(AsidePath(path), content);
}

bool Files::DeleteFile(const fs::path& path) {
    if (path.empty()) {
        Log::Warn("Files: cannot delete a file with an empty path");
        return false;
    }
    const fs::path resolved = Resolve(path);
    std::error_code ec;
    // Looks at the link and not at its target, so a link to a folder, or one that leads nowhere,
    // is deleted like a file.
    fs::file_status status = fs::symlink_status(resolved, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) {
        Log::Warn("Files: cannot delete " + Quoted(resolved) + ": " + ec.message());
        return false;
    }
    if (fs::is_directory(status)) {
        Log::Warn("Files: cannot delete " + Quoted(resolved) + ": it is a folder");
        return false;
    }
    fs::remove(resolved, ec);
    if (ec) {
        Log::Warn("Files: cannot delete " + Quoted(resolved) + ": " + ec.message());
        return false;
    }
    return true;
}

// Encodes byte by byte, so "a b/c" becomes "a%20b%2Fc", then handles the reserved names and the
// length limit.
std::string Files::SafeFileName(std::string_view outsideName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(outsideName.size());
    for (char ch : outsideName) {
        // Unsigned, because bytes above 0x7F may be negative as char and would give a negative
        // index into kHex.
        auto c = static_cast<unsigned char>(ch);
        if (IsKeptInName(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high four bits come first: '/' is 0x2F, which gives '2' and then 'F'.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    // No other name encodes to a lone "%", nor to these encodings of "." and "..".
    if (out.empty()) return "%";
    if (out == ".") return "%2E";
    if (out == "..") return "%2E%2E";
    if (out.size() <= kMaxSafeName) return out;

    std::uint64_t hash = 14695981039346656037ull;
    // Hashes the original bytes and not the encoded or cut text, so names that differ only after
    // the cut still get different endings.
    for (char ch : outsideName) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ull;
    }
    // '%' only ever starts an "%XX" triple, so a '%' in the last two kept bytes means the cut
    // would split one; cut before it instead.
    std::size_t cut = kMaxSafeName - 17;
    if (out[cut - 1] == '%') {
        cut -= 1;
    } else if (out[cut - 2] == '%') {
        cut -= 2;
    }
    out.resize(cut);
    // A '~' in the input is encoded as "%7E", so a bare one appears only in shortened names, which
    // therefore cannot equal an unshortened one.
    out.push_back('~');
    // Runs from the top four bits down and keeps leading zeros, so there are always 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(hash >> shift) & 0x0F]);
    return out;
}

Task<std::string> Files::ReadAllTextAsync(const std::filesystem::path& path) {
    // The path is resolved on the calling thread when the read is asked for, so a later
    // SetPersistentDataPath does not redirect it. The lambda holds its own copy, as `path` may be
    // gone by the time the work runs.
    return RunOnFileIo([p = Resolve(path)] { return ReadAllText(p); });
}

Task<std::vector<std::uint8_t>> Files::ReadAllBytesAsync(const std::filesystem::path& path) {
    return RunOnFileIo([p = Resolve(path)] { return ReadAllBytes(p); });
}

Task<bool> Files::WriteAllTextAsync(const std::filesystem::path& path, std::string text) {
    // The text is moved into the lambda, which keeps it alive for the string_view that
    // WriteAllText receives.
    return RunOnFileIo([p = Resolve(path), t = std::move(text)] { return WriteAllText(p, t); });
}

Task<bool> Files::WriteAllBytesAsync(const std::filesystem::path& path, std::vector<std::uint8_t> bytes) {
    return RunOnFileIo([p = Resolve(path), b = std::move(bytes)] { return WriteAllBytes(p, b); });
}

} // namespace qg
