/*
 * Judges bytes by their header alone: a picture by the size PictureDecoder can probe from it, a
 * video by the first box header of an MP4, with the file extension choosing between the two tests.
 */
#include "content/MediaFileCheck.h"

#include "platform/media/PictureDecoder.h"

#include <array>
#include <optional>

namespace {

constexpr std::array<std::string_view, 7> kMp4FirstBoxes = {"ftyp", "styp", "moov", "mdat", "free", "skip", "wide"};

} // namespace

bool MediaFileCheck::IsUsablePicture(std::span<const std::uint8_t> bytes) {
    std::optional<qg::PictureDecoder::Size> size = qg::PictureDecoder::ProbeSize(bytes);
    return size && size->width >= 1 && size->height >= 1 && size->width <= qg::PictureDecoder::kMaxSide &&
           size->height <= qg::PictureDecoder::kMaxSide;
}

bool MediaFileCheck::IsUsableVideo(std::span<const std::uint8_t> head) {
    if (head.size() < VideoHeadSize) return false;
    // The box size is big-endian: 00 00 00 18 gives 24 and passes, while 00 00 00 05 gives 5 and
    // fails, being shorter than the header itself.
    const std::uint32_t size = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                               (std::uint32_t{head[2]} << 8) | head[3];
    if (size != 0 && size != 1 && size < VideoHeadSize) return false;
    const std::string_view box(reinterpret_cast<const char*>(head.data()) + 4, 4);
    for (std::string_view known : kMp4FirstBoxes)
        if (box == known) return true;
    return false;
}

bool MediaFileCheck::IsUsable(std::span<const std::uint8_t> bytes, std::string_view extension) {
    return extension == "mp4" ? IsUsableVideo(bytes) : IsUsablePicture(bytes);
}
