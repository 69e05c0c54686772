#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace qg {

// The engine's log: every line goes to stderr and, once a file is set, to a rotating log file.
// Thread-safe. Secrets (keys, tokens) are never handed to it.
class Log {
public:
    enum class Level { Info, Warn, Error };
    using Sink = std::function<void(Level, std::string_view)>;

    static void Info(std::string_view message);
    static void Warn(std::string_view message);
    static void Error(std::string_view message);
    static void Write(Level level, std::string_view message);

    // Starts writing to `path`; when it grows past `maxBytes` it is renamed to "<path>.1"
    // (older copies shift up to "<path>.<keep>") and a new file is begun.
    static void SetFile(const std::filesystem::path& path, std::size_t maxBytes = 1 << 20, int keep = 2);
    static void CloseFile();
    static void SetStderr(bool enabled);
    // An extra receiver of every line (tests use it to assert on warnings); empty to remove.
    static void SetSink(Sink sink);
};

} // namespace qg
