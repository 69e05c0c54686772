#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

// Which photos the content server hands out, under which ids and handles, and where their
// files are. Stateless: every id and handle is a function of where the photo stands, so handles
// that a client stored days ago still resolve after a restart.
//
// Every tag owns a block of photos. The configuration's characters own blocks 0, 1, 2, ... in
// the order the configuration lists them; any other tag gets a block from a hash of its name.
// Position p of block b is photo id 100000 + 1000 b + p as a picture and 200000 + 1000 b + p as
// a video (positions wrap at 1000). Its media file is number (3 b + p) modulo the number of
// generated pictures or videos, so consecutive levels of the characters' rotation show
// different media. The handle of a photo is "h" followed by its id.
class PhotoCatalog {
public:
    static constexpr int kPictureIdBase = 100000;
    static constexpr int kVideoIdBase = 200000;
    static constexpr int kBlockSize = 1000;
    static constexpr int kBlocks = 100;
    static constexpr int kStagesPerLevel = 3;

    struct Photo {
        int id = 0;
        bool video = false;
        int media = 0;  // index of the generated file, from 0
        int block = 0;
        int position = 0;
        std::string Hid() const { return "h" + std::to_string(id); }
    };

    PhotoCatalog() = default;
    // `baseUrl` without a trailing slash, e.g. "http://127.0.0.1:8640".
    PhotoCatalog(std::string baseUrl, int pictureCount, int videoCount, std::vector<std::string> characterTags);

    int TagBlock(std::string_view tag) const;
    Photo PictureAt(int block, int position) const;
    Photo VideoAt(int block, int position) const;

    // A level's set for a character tag: its first `count` photos, all videos.
    std::vector<Photo> LevelSet(std::string_view tag, int count) const;
    // Records of a tag's pool from position `first` on, pictures and videos taking turns.
    std::vector<Photo> TagPool(std::string_view tag, int first, int count) const;
    std::optional<Photo> FindByHid(std::string_view hid) const;

    // Paths under the media folder (and under "/media/" in URLs).
    static std::string PictureFile(int media, bool large);
    static std::string PosterFile(int media, bool large);
    static std::string VideoFile(int media);
    std::string MediaUrl(std::string_view file) const;

    // Record forms of the replies:
    // a pool record {id, l, s, v, hid}; a video's l is the video itself.
    nlohmann::ordered_json PoolRecord(const Photo& photo) const;
    // a level-set record {id, l, s, v, hid, phid}; l and s are pictures (a video's poster).
    nlohmann::ordered_json LevelRecord(const Photo& photo) const;
    // fresh URLs by handle {v, l, s}: a picture has an empty v; a video's v and l are the video.
    nlohmann::ordered_json FreshUrls(const Photo& photo) const;

    int PictureCount() const { return pictureCount_; }
    int VideoCount() const { return videoCount_; }

private:
    Photo Make(bool video, int block, int position) const;

    std::string baseUrl_;
    int pictureCount_ = 1;
    int videoCount_ = 1;
    std::vector<std::string> characterTags_;
};

} // namespace qg
