#pragma once
// Small pieces the photo content tests share: stand-in media bodies that pass the loaders'
// header checks, reading a file whole, and a JSON text nested far too deeply.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace contenttest {

// The start of a 1 x 1 PNG (enough for the loaders' header check), then the tag.
inline std::string Png(const std::string& tag) {
    static constexpr char kHead[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";
    return std::string(kHead, sizeof kHead - 1) + tag;
}
// The first box of an MP4, then the tag.
inline std::string Mp4(const std::string& tag) { return std::string("\0\0\0\x18" "ftypisom", 12) + tag; }

// A JSON object (0.4 MB) whose first member nests 100 000 arrays. Reading it into an ordered
// tree without a depth limit copies that member level by level when the second one arrives.
inline std::string DeeplyNested() {
    return R"({"junk":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"more":1})";
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace contenttest
