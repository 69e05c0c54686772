#include "content/MediaFileCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A PNG signature and IHDR header announcing `width` x `height`.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) head.push_back(static_cast<char>((side >> shift) & 0xFF));
    return head + std::string("\x08\x06\0\0\0", 5);
}

} // namespace

// One judgement for every photo cache; where the caches used to differ, the stricter rule holds.
TEST(MediaFileCheckTest, PicturesByTheirHeaderAndVideosByTheirFirstBox) {
    struct Case {
        std::string bytes;
        const char* extension;
        bool usable;
    } cases[] = {
        {PngHeader(1, 1), "png", true},
        {PngHeader(8192, 8192), "png", true},
        {PngHeader(8193, 1), "png", false},
        {PngHeader(0, 1), "png", false},
        {PngHeader(1, 1).substr(0, 20), "png", false},
        {"GIF89a\x01\0\x01\0", "png", false},
        {"<html>502 Bad Gateway</html>", "png", false},
        {PngHeader(1, 1), "jpg", true},  // any extension but "mp4" holds a picture
        {std::string("\0\0\0\x18" "ftypisom", 12), "mp4", true},
        {std::string("\0\0\0\0mdat", 8), "mp4", true},    // a box up to the end of the file
        {std::string("\0\0\0\x01mdat", 8), "mp4", true},  // a 64-bit size follows
        {std::string("\0\0\0\x08wide", 8), "mp4", true},
        {std::string("\0\0\0\x04" "ftyp", 8), "mp4", false},  // shorter than a box header
        {std::string("\0\0\0\x08pnot", 8), "mp4", false},     // a QuickTime preview, no MP4
        {std::string("\0\0\0\x18" "ftyp", 7), "mp4", false},
        {"<html>502 Bad Gateway</html>", "mp4", false},
        {PngHeader(1, 1), "mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " as " + c.extension);
        EXPECT_EQ(MediaFileCheck::IsUsable(Bytes(c.bytes), c.extension), c.usable);
    }
}
