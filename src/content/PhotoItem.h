#pragma once
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The photo records shared by the whole photo subsystem.

// One photo as the photo API describes it. Read from replies by field name ignoring case;
// missing fields keep these defaults.
struct ImageInfo {
    // The photo id: names the photo's cached files and identifies it in the player's collection.
    int id = 0;
    // Large picture URL; a video record's video file is fetched from it as well.
    std::string l;
    // Small picture URL.
    std::string s;
    // Video URL; empty for a picture, so a non-empty `v` marks a video.
    std::string v;
    // The server handle by which fresh URLs are fetched.
    std::string hid;

    bool IsVideo() const { return !v.empty(); }
};
QG_JSON_RECORD(ImageInfo, id, l, s, v, hid)

// A photo and the local time at which its URLs were obtained. Made from a reply and then shared
// by reference (std::shared_ptr): the pool, a PhotoItem and a loader may hold the same record,
// and a refresh of its URLs changes it in place for all of them.
struct ImageInfoDetail {
    using TimePoint = std::chrono::system_clock::time_point;

    ImageInfo imageInfo;
    // Local time "yyyy-MM-dd HH:mm:ss"; empty when unknown.
    std::string timeDate;

    // URLs obtained this long ago or longer are stale.
    static constexpr std::chrono::hours StaleAfter{23};

    // `t` as local time in the form timeDate is written in.
    static std::string FormatTimeDate(TimePoint t);
    // The current local time (the engine's wall clock) in that form.
    static std::string NowTimeDate();
    // Reads a stored time: "yyyy-MM-dd HH:mm:ss" (local), the ISO 8601 round-trip form
    // ("2026-12-27T11:58:42", with or without a fraction and an offset or "Z"; without an offset
    // it is local), or a bare local date "yyyy-MM-dd" (midnight). Nothing for anything else.
    static std::optional<TimePoint> ParseTimeDate(std::string_view text);
    // Whether URLs obtained at `timeDate` must be refreshed before a download: an empty text is
    // fresh, a text that cannot be read is stale, otherwise stale from StaleAfter before `now`.
    static bool AreUrlsStale(std::string_view timeDate, TimePoint now);
    bool AreUrlsStale(TimePoint now) const { return AreUrlsStale(timeDate, now); }
};
QG_JSON_RECORD(ImageInfoDetail, imageInfo, timeDate)

// Shared records in JSON: the record's object, or null for a null pointer. Reading an object
// makes a new record; a null member keeps the field's default (see PhotoItem), but a null
// element of a list reads as a null pointer, which readers of stored lists must skip.
template <>
struct qg::JsonCodec<std::shared_ptr<ImageInfoDetail>> {
    static bool Read(const qg::Json& value, std::shared_ptr<ImageInfoDetail>& out);
    static qg::Json Write(const std::shared_ptr<ImageInfoDetail>& value);
};

// A photo of a per-tag pool: the server tag it was fetched for and its shared record. Stored by
// other parts inside their JSON files as {"type", "imageInfoDetail"}.
struct PhotoItem {
    std::string type;
    // Never null when made by these constructors or read from JSON.
    std::shared_ptr<ImageInfoDetail> imageInfoDetail = std::make_shared<ImageInfoDetail>();

    PhotoItem() = default;
    // A null record is replaced by an empty one of its own.
    PhotoItem(std::string type, std::shared_ptr<ImageInfoDetail> imageInfoDetail);

    // True only for an item of the same tag (exact text) holding the very same record: two items
    // made from separately parsed copies of one photo are unequal.
    bool Equals(const PhotoItem& other) const;
    bool operator==(const PhotoItem& other) const { return Equals(other); }
    // Combines the tag's hash with the record's identity, consistent with Equals.
    std::size_t GetHashCode() const;

    // The cache name of one of the photo's files: "<tag>_<id>_<kind>", kind "s" (small picture),
    // "l" (large picture) or "v" (video). Built from server data: pass it through
    // ContentFileName::Safe before it becomes a file name.
    std::string ToString(std::string_view kind) const;
};
QG_JSON_RECORD(PhotoItem, type, imageInfoDetail)

template <>
struct std::hash<PhotoItem> {
    std::size_t operator()(const PhotoItem& item) const noexcept { return item.GetHashCode(); }
};

// Fresh URLs of one photo fetched by its server handle. Only `hid` is set when the server
// could not be asked or refused; the others are set together on success.
struct LoadPhotoInfo {
    std::string hid;
    // "mp4" for a video, "png" for a picture.
    std::optional<std::string> photoType;
    // The video URL for a video, the large picture URL for a picture.
    std::optional<std::string> url;
    // The small picture URL; empty for a video.
    std::optional<std::string> s;
};
QG_JSON_RECORD(LoadPhotoInfo, hid, photoType, url, s)
