#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qg {

// The texts the game stores times in. Every form has a Format and a Parse; Parse gives nothing
// for anything malformed: wrong length or separators, non-digits, or a field out of range
// (month 13, 30 February, hour 24, minute or second 60).
//
// "Local" forms use the wall clock's offset (Time::UtcOffsetSecondsAt) unless an explicit
// offset in seconds east of UTC is given. Formatting uses the offset in force at the instant.
// Parsing a local text without an explicit offset takes the offset in force near the time
// read: the offset at the text read as if it were UTC, corrected once. That is exact wherever
// the offset is constant for a few hours around the time, and off by the jump inside a
// daylight-saving change (a skipped or repeated hour has no single answer anyway).
//
// Years are four digits, except in the two-digit form, which reads 00-99 as 2000-2099. The
// clock holds about the years 1678 to 2262 (nanoseconds in 64 bits): valid texts outside
// that range read as nothing. Formatting cuts times below whole seconds in the second-based forms and to
// 100 ns (7 digits) in the round-trip form.
class DateTimeText {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // "yyyyMMddHHmmss", local: "20261227115842".
    static std::string FormatLocalStamp(TimePoint t);
    static std::string FormatLocalStamp(TimePoint t, int utcOffsetSeconds);
    static std::optional<TimePoint> ParseLocalStamp(std::string_view text);
    static std::optional<TimePoint> ParseLocalStamp(std::string_view text, int utcOffsetSeconds);

    // "yyMMddHHmmss", UTC: "261227105842".
    static std::string FormatUtcShortStamp(TimePoint t);
    static std::optional<TimePoint> ParseUtcShortStamp(std::string_view text);

    // "yyyy-MM-dd", the local date; parsing gives local midnight of that date.
    static std::string FormatLocalDate(TimePoint t);
    static std::string FormatLocalDate(TimePoint t, int utcOffsetSeconds);
    static std::optional<TimePoint> ParseLocalDate(std::string_view text);
    static std::optional<TimePoint> ParseLocalDate(std::string_view text, int utcOffsetSeconds);

    // "yyyy-MM-dd HH:mm:ss", local.
    static std::string FormatLocalDateTime(TimePoint t);
    static std::string FormatLocalDateTime(TimePoint t, int utcOffsetSeconds);
    static std::optional<TimePoint> ParseLocalDateTime(std::string_view text);
    static std::optional<TimePoint> ParseLocalDateTime(std::string_view text, int utcOffsetSeconds);

    // The round-trip form of a local time: "2026-12-27T11:58:42.1234567+01:00" (the offset is
    // written in whole minutes). Parsing also takes "Z" for UTC, 0-9 fractional digits, and no
    // offset at all, which reads as local time.
    static std::string FormatRoundTrip(TimePoint t);
    static std::string FormatRoundTrip(TimePoint t, int utcOffsetSeconds);
    static std::optional<TimePoint> ParseRoundTrip(std::string_view text);
};

} // namespace qg
