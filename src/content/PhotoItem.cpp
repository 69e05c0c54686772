/*
 * Turns photo records into the text, JSON and cache-name forms that other code stores, and
 * compares pool items. The time text written by FormatTimeDate is what AreUrlsStale later reads
 * back through ParseTimeDate to decide whether a record's URLs need refreshing. Item identity
 * rests on the record's pointer, so Equals and GetHashCode have to change together.
 */
#include "content/PhotoItem.h"

#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"

#include <utility>

using qg::DateTimeText;

std::string ImageInfoDetail::FormatTimeDate(TimePoint t) { return DateTimeText::FormatLocalDateTime(t); }

std::string ImageInfoDetail::NowTimeDate() { return FormatTimeDate(qg::Time::UtcNow()); }

std::optional<ImageInfoDetail::TimePoint> ImageInfoDetail::ParseTimeDate(std::string_view text) {
    if (auto t = DateTimeText::ParseLocalDateTime(text)) return t;
    if (auto t = DateTimeText::ParseRoundTrip(text)) return t;
    return DateTimeText::ParseLocalDate(text);
}

// The limit itself counts as stale: with 23 hours, URLs obtained at 10:00 are stale from 09:00 the
// next day. A time later than `now` gives a negative age and so counts as fresh.
bool ImageInfoDetail::AreUrlsStale(std::string_view timeDate, TimePoint now) {
    if (timeDate.empty()) return false;
    std::optional<TimePoint> obtained = ParseTimeDate(timeDate);
    if (!obtained) return true;
    return now - *obtained >= StaleAfter;
}

bool qg::JsonCodec<std::shared_ptr<ImageInfoDetail>>::Read(const qg::Json& value, std::shared_ptr<ImageInfoDetail>& out) {
    try {
        // Assigned only once parsing has succeeded, so a bind error leaves `out` as the caller had
        // it.
        out = std::make_shared<ImageInfoDetail>(qg::FromJson<ImageInfoDetail>(value));
        return true;
    } catch (const qg::JsonBindError&) {
        return false;
    }
}

qg::Json qg::JsonCodec<std::shared_ptr<ImageInfoDetail>>::Write(const std::shared_ptr<ImageInfoDetail>& value) {
    return value ? qg::ToJson(*value) : qg::Json(nullptr);
}

PhotoItem::PhotoItem(std::string type, std::shared_ptr<ImageInfoDetail> imageInfoDetail)
    : type(std::move(type)),
      imageInfoDetail(imageInfoDetail ? std::move(imageInfoDetail) : std::make_shared<ImageInfoDetail>()) {}

bool PhotoItem::Equals(const PhotoItem& other) const {
    return type == other.type && imageInfoDetail == other.imageInfoDetail;
}

std::size_t PhotoItem::GetHashCode() const {
    std::size_t h = std::hash<std::string>{}(type);
    // Hashing the pointer rather than the contents keeps the hash unchanged when the record's URLs
    // are refreshed in place.
    std::size_t r = std::hash<const ImageInfoDetail*>{}(imageInfoDetail.get());
    return h ^ (r + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// Type "cat", id 42 and kind "s" give "cat_42_s"; a null record counts as id 0.
std::string PhotoItem::ToString(std::string_view kind) const {
    int id = imageInfoDetail ? imageInfoDetail->imageInfo.id : 0;
    std::string name = type;
    name += '_';
    name += std::to_string(id);
    name += '_';
    name += kind;
    return name;
}
