/*
 * Turns a tag and a position into a numbered photo and builds the JSON records that describe it.
 * TagBlock maps the tag to a block, and Make alone derives id and media number from block and
 * position; lookups by handle go through it too. The record builders then turn the media number
 * into file names and URLs. The members are set at construction and only read afterwards, so the
 * methods need no particular order of calls.
 */
#include "content-server/PhotoCatalog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qg {
namespace {

// The result picks a tag's block, so it has to stay the same between runs and builds, which
// std::hash does not promise. Changing it would give existing tags other photos. The unsigned char
// keeps bytes above 127 from being sign-extended.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// File numbers count from 1 and have at least two digits: prefix 'p' with media 0 gives "p01",
// with media 99 "p100".
std::string Numbered(char prefix, int media, std::string_view suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%02d", prefix, media + 1);
    return std::string(name) + std::string(suffix);
}

} // namespace

// Counts below 1 are raised to 1 because Make divides by them.
PhotoCatalog::PhotoCatalog(std::string baseUrl, int pictureCount, int videoCount, std::vector<std::string> characterTags)
    : baseUrl_(std::move(baseUrl)), pictureCount_(std::max(1, pictureCount)), videoCount_(std::max(1, videoCount)),
      characterTags_(std::move(characterTags)) {
    // Hashed tags need blocks of their own beside the characters'.
    if (characterTags_.size() > static_cast<std::size_t>(kBlocks / 2)) characterTags_.resize(kBlocks / 2);
}

// A listed tag gets its index, the first one if it is listed twice. With 4 characters, other tags
// get 4 + hash % 96, so blocks 4 to 99 and never a character's. Two unlisted tags can share a
// block.
int PhotoCatalog::TagBlock(std::string_view tag) const {
    for (std::size_t i = 0; i < characterTags_.size(); ++i)
        if (characterTags_[i] == tag) return static_cast<int>(i);
    const auto characters = static_cast<std::uint64_t>(characterTags_.size());
    return static_cast<int>(characters + Fnv1a(tag) % (kBlocks - characters));
}

// Block 2, position 5 as a picture gives id 102005 and sequence 3 * 2 + 5 = 11; with 12 pictures
// that is media 11, the file p12.
PhotoCatalog::Photo PhotoCatalog::Make(bool video, int block, int position) const {
    Photo photo;
    photo.video = video;
    photo.block = std::clamp(block, 0, kBlocks - 1);
    // The second modulo brings negative positions into range: -1 becomes 999.
    photo.position = ((position % kBlockSize) + kBlockSize) % kBlockSize;
    photo.id = (video ? kVideoIdBase : kPictureIdBase) + photo.block * kBlockSize + photo.position;
    const int sequence = photo.block * kStagesPerLevel + photo.position;
    photo.media = sequence % (video ? videoCount_ : pictureCount_);
    return photo;
}

PhotoCatalog::Photo PhotoCatalog::PictureAt(int block, int position) const { return Make(false, block, position); }
PhotoCatalog::Photo PhotoCatalog::VideoAt(int block, int position) const { return Make(true, block, position); }

std::vector<PhotoCatalog::Photo> PhotoCatalog::LevelSet(std::string_view tag, int count) const {
    std::vector<Photo> photos;
    const int block = TagBlock(tag);
    for (int p = 0; p < count; ++p) photos.push_back(VideoAt(block, p));
    return photos;
}

std::vector<PhotoCatalog::Photo> PhotoCatalog::TagPool(std::string_view tag, int first, int count) const {
    std::vector<Photo> photos;
    const int block = TagBlock(tag);
    // The kind follows from p before Make wraps it. As kBlockSize is even, p and p + 1000 have the
    // same parity and give the same photo.
    for (int p = first; p < first + count; ++p) photos.push_back(Make(p % 2 == 1, block, p));
    return photos;
}

std::optional<PhotoCatalog::Photo> PhotoCatalog::FindByHid(std::string_view hid) const {
    // At most nine digits follow the 'h', so the id below cannot overflow an int.
    if (hid.size() < 2 || hid.size() > 10 || hid[0] != 'h') return std::nullopt;
    int id = 0;
    for (char c : hid.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + (c - '0');
    }
    // For "h201004" the rest is 1004, which is block 1, position 4 of the videos.
    const bool video = id >= kVideoIdBase;
    const int rest = id - (video ? kVideoIdBase : kPictureIdBase);
    if (id < kPictureIdBase || rest >= kBlocks * kBlockSize) return std::nullopt;
    Photo photo = Make(video, rest / kBlockSize, rest % kBlockSize);
    // "h0100000" parses to 100000, but that photo's handle is "h100000", so it is refused. Each
    // photo has exactly one accepted handle.
    if (photo.Hid() != hid) return std::nullopt;  // leading zeros and the like
    return photo;
}

std::string PhotoCatalog::PictureFile(int media, bool large) {
    return "photos/" + Numbered('p', media, large ? "_l.jpg" : "_s.jpg");
}
std::string PhotoCatalog::PosterFile(int media, bool large) {
    return "videos/" + Numbered('v', media, large ? "_l.jpg" : "_s.jpg");
}
std::string PhotoCatalog::VideoFile(int media) { return "videos/" + Numbered('v', media, ".mp4"); }

std::string PhotoCatalog::MediaUrl(std::string_view file) const { return baseUrl_ + "/media/" + std::string(file); }

nlohmann::ordered_json PhotoCatalog::PoolRecord(const Photo& photo) const {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["id"] = photo.id;
    if (photo.video) {
        record["l"] = MediaUrl(VideoFile(photo.media));
        record["s"] = MediaUrl(PosterFile(photo.media, false));
        record["v"] = MediaUrl(VideoFile(photo.media));
    } else {
        record["l"] = MediaUrl(PictureFile(photo.media, true));
        record["s"] = MediaUrl(PictureFile(photo.media, false));
        record["v"] = "";
    }
    record["hid"] = photo.Hid();
    return record;
}

nlohmann::ordered_json PhotoCatalog::LevelRecord(const Photo& photo) const {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["id"] = photo.id;
    record["l"] = MediaUrl(photo.video ? PosterFile(photo.media, true) : PictureFile(photo.media, true));
    record["s"] = MediaUrl(photo.video ? PosterFile(photo.media, false) : PictureFile(photo.media, false));
    record["v"] = photo.video ? MediaUrl(VideoFile(photo.media)) : "";
    record["hid"] = photo.Hid();
    // The same for all photos of a block, whatever their position or kind.
    record["phid"] = "s" + std::to_string(photo.block);
    return record;
}

nlohmann::ordered_json PhotoCatalog::FreshUrls(const Photo& photo) const {
    nlohmann::ordered_json urls = nlohmann::ordered_json::object();
    if (photo.video) {
        urls["v"] = MediaUrl(VideoFile(photo.media));
        urls["l"] = MediaUrl(VideoFile(photo.media));
        urls["s"] = MediaUrl(PosterFile(photo.media, false));
    } else {
        urls["v"] = "";
        urls["l"] = MediaUrl(PictureFile(photo.media, true));
        urls["s"] = MediaUrl(PictureFile(photo.media, false));
    }
    return urls;
}

} // namespace qg
