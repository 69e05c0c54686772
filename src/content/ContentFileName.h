#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// File names of the photo caches and the gallery, made from server data (tags, ids, handles).
// Every cache and gallery save passes its names through Safe, so that no name from outside can
// leave its folder or reach a hidden or special file.
class ContentFileName {
public:
    ContentFileName() = delete;

    static constexpr std::size_t MaxLength = 128;

    // A safe handle: 1 to MaxLength characters, each an ASCII letter, a digit, '_' or '-'.
    static bool IsSafe(std::string_view name);
    // A safe handle unchanged (so the names of files already cached keep working); anything
    // else (empty, too long, a path, dots, spaces, non-ASCII) becomes the 32 lower-case
    // hexadecimal digits of the MD5 of its bytes. Either way the result is a safe handle.
    static std::string Safe(std::string_view name);
};
