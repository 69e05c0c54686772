#pragma once
#include "platform/core/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

// Files under the player's data folder.
//
// Relative paths are taken relative to the data folder (see DataPath); absolute paths are used
// as they are. Nothing here throws: failures give an empty or false result and a log line.
// Every function is thread-safe, so a worker thread may call them while the main loop runs.
//
// Whole-file writes are atomic: the content goes to a temporary file in the target's folder,
// is flushed to disk, and is renamed over the target. A crash at any moment leaves either the
// old file or the new one, never a torn or empty one. A crash may leave a stray
// "<name>.tmp.<pid>.<n>" file beside the target; it is never read as the target, and such files
// of other processes are removed when the data folder is set up (on the first use of the data
// folder after start-up or SetPersistentDataPath), from the folder itself and from everything
// under its "cache" folder. Nothing else is removed, whatever its name.
class Files {
public:
    Files() = delete;

    // The data folder: $QUENBY_DATA_DIR when set and non-empty, else $XDG_DATA_HOME/quenby-glint
    // when XDG_DATA_HOME is set and absolute, else $HOME/.local/share/quenby-glint. Resolved once
    // and created on first use.
    static std::filesystem::path PersistentDataPath();
    // Overrides the data folder (created on its next use). An empty path goes back to the one
    // derived from the environment, which is read again at the next use.
    static void SetPersistentDataPath(const std::filesystem::path& path);
    // `relative` under the data folder; an absolute argument is returned unchanged.
    static std::filesystem::path DataPath(const std::filesystem::path& relative);

    static bool Exists(const std::filesystem::path& path);
    static bool DirectoryExists(const std::filesystem::path& path);

    // A missing file reads as empty (logged as info); an unreadable one too (logged as a warning).
    static std::string ReadAllText(const std::filesystem::path& path);
    static std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);
    // For callers that must tell a missing file from an empty one: nullopt when the file is
    // missing (not logged) or unreadable (logged as a warning).
    static std::optional<std::string> TryReadAllText(const std::filesystem::path& path);

    // Atomic whole-file writes; the target's folder is created when missing. On failure the old
    // file is left as it was, no temporary file remains, and false is returned.
    static bool WriteAllText(const std::filesystem::path& path, std::string_view text);
    static bool WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

    // Creates the folder and any missing parents; true when it exists afterwards.
    static bool CreateDirectory(const std::filesystem::path& path);
    // Removes the folder and everything in it; true when it is gone afterwards (also when it
    // never existed). False for a path that is a file.
    static bool DeleteDirectory(const std::filesystem::path& path);
    // Removes one file; true when it is gone afterwards (also when it never existed). False for
    // a path that is a folder.
    static bool DeleteFile(const std::filesystem::path& path);
    // Moves a damaged file to "<name>.corrupt" (over an older one), out of the way of the next
    // write but kept for a look. True when nothing is left at the path afterwards; `error`
    // receives the reason when the move failed.
    static bool MoveAside(const std::filesystem::path& path, std::string* error = nullptr);
    // For a file that is damaged only in part and stays in use: keeps a copy of its whole
    // `content` as "<name>.corrupt" (over an older one), written atomically like WriteAllText.
    // False (and logged) when the copy could not be written.
    static bool CopyAside(const std::filesystem::path& path, std::string_view content);

    // The same as tasks: the work runs on the loop's one file thread, in the order asked, and
    // completes on the main loop; a read asked after a write sees what it wrote.
    static Task<std::string> ReadAllTextAsync(const std::filesystem::path& path);
    static Task<std::vector<std::uint8_t>> ReadAllBytesAsync(const std::filesystem::path& path);
    static Task<bool> WriteAllTextAsync(const std::filesystem::path& path, std::string text);
    static Task<bool> WriteAllBytesAsync(const std::filesystem::path& path, std::vector<std::uint8_t> bytes);

    // Turns a name that comes from outside (a server id, a tag, part of a URL) into a single path
    // component that cannot leave its folder. ASCII letters, digits, '-', '_' and '.' are kept;
    // every other byte (including '%') becomes "%XX" with upper-case hex, so distinct names give
    // distinct results. "" becomes "%", "." and ".." have their dots encoded. A result longer
    // than 200 bytes is cut and ends in "~" plus the 16-hex-digit FNV-1a 64 hash of the whole
    // name, which keeps distinct long names apart; results are never longer than 200 bytes.
    static std::string SafeFileName(std::string_view outsideName);

private:
    static bool WriteAtomically(const std::filesystem::path& path, const void* data, std::size_t size);
    static std::filesystem::path Resolve(const std::filesystem::path& path);
};

} // namespace qg
