#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The one judgement of the photo caches on whether bytes are a picture or a video the game can
// use: applied to every download before it is stored or answered, and to stored files before
// they are served, so that a server's error page or a damaged file is never taken for a photo.
class MediaFileCheck {
public:
    MediaFileCheck() = delete;

    // The bytes of a file's start that IsUsableVideo looks at.
    static constexpr std::size_t VideoHeadSize = 8;

    // A PNG or JPEG whose header gives sides of 1 to PictureDecoder::kMaxSide.
    static bool IsUsablePicture(std::span<const std::uint8_t> bytes);
    // Bytes that start like an MP4 file: a first box whose 32-bit size is 0 (to the end), 1 (a
    // 64-bit size follows) or at least the 8 bytes of a box header, of one of the top-level box
    // types "ftyp", "styp", "moov", "mdat", "free", "skip" or "wide". Only the first
    // VideoHeadSize bytes count.
    static bool IsUsableVideo(std::span<const std::uint8_t> head);
    // IsUsableVideo for the extension "mp4", IsUsablePicture for any other.
    static bool IsUsable(std::span<const std::uint8_t> bytes, std::string_view extension);
};
