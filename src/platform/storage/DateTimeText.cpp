/*
 * Converts instants to fixed-width date texts and back by way of Civil, a calendar time without a
 * zone. Formatting shifts the instant by a UTC offset in ToCivil and appends zero-padded fields.
 * Parsing reads exact digit counts, checks the fields with IsValid, and then makes an instant with
 * FromLocal when the offset is known, or with FromLocalWall when it must be looked up. A wrong
 * shape, an impossible date or an instant beyond the clock's range gives nothing.
 */
#include "platform/storage/DateTimeText.h"

#include "platform/core/Time.h"

#include <cstdint>

namespace qg {
namespace {

using namespace std::chrono;
using TimePoint = DateTimeText::TimePoint;

// A calendar time with no zone: the fields a text shows.
struct Civil {
    // The defaults form a valid date at midnight, so a date-only text leaves the time at 00:00:00.
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t nanos = 0;  // below the second
};

Civil ToCivil(TimePoint t, int offsetSeconds) {
    // Whole seconds and the rest, floored, without ever leaving the clock's range.
    const auto since = t.time_since_epoch();
    // duration_cast truncates toward zero, so instants before 1970 can leave a negative rest, and
    // one second is borrowed. For -0.25 s, whole goes from 0 to -1 and below becomes 750,000,000
    // ns: 23:59:59.75 on 1969-12-31 at offset 0.
    auto whole = duration_cast<seconds>(since);
    auto below = duration_cast<nanoseconds>(since - whole);
    if (below < 0ns) {
        below += 1s;
        whole -= 1s;
    }
    // The offset is added in whole seconds, which have room to spare; in nanoseconds the sum could
    // overflow near the clock's ends.
    const sys_seconds local{whole + seconds(offsetSeconds)};
    // floor keeps the time of day non-negative before 1970: -1 s falls on 1969-12-31 with secs =
    // 86399.
    const auto dayStart = floor<days>(local);
    const year_month_day date{dayStart};
    const auto secs = (local - dayStart).count();  // [0, 86400)
    Civil c;
    c.year = static_cast<int>(date.year());
    c.month = static_cast<int>(static_cast<unsigned>(date.month()));
    c.day = static_cast<int>(static_cast<unsigned>(date.day()));
    // For secs = 45296 the three lines give 12, 754 % 60 = 34 and 56, that is 12:34:56.
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    c.nanos = below.count();
    return c;
}

// The calendar time read as if it were UTC, in whole seconds (enough range for any year).
sys_seconds AsUtcSeconds(const Civil& c) {
    // Expects fields that IsValid accepts. The nanos are left out here; FromLocal adds them.
    const sys_days date{year{c.year} / month{static_cast<unsigned>(c.month)} / day{static_cast<unsigned>(c.day)}};
    return date + hours(c.hour) + minutes(c.minute) + seconds(c.second);
}

// The instant of a calendar time at the given offset; nothing when the clock cannot hold it
// (system_clock counts nanoseconds in 64 bits: about the years 1678 to 2262).
std::optional<TimePoint> FromLocal(const Civil& c, int offsetSeconds) {
    // Both bounds round inward, and the second taken off the top leaves room for up to 999,999,999
    // nanos. Comparing in seconds comes before the conversion, which would overflow for a year
    // such as 9999.
    constexpr auto lowest = ceil<seconds>(TimePoint::min().time_since_epoch());
    constexpr auto highest = floor<seconds>(TimePoint::max().time_since_epoch()) - 1s;
    // Local time is UTC plus the offset, so the offset is subtracted: 12:00 at 7200 is 10:00 UTC.
    const auto s = AsUtcSeconds(c).time_since_epoch() - seconds(offsetSeconds);
    if (s < lowest || s > highest) {
        return std::nullopt;
    }
    return TimePoint(duration_cast<system_clock::duration>(s) +
                     duration_cast<system_clock::duration>(nanoseconds(c.nanos)));
}

// Local calendar time to an instant with the wall clock's offset near that time.
std::optional<TimePoint> FromLocalWall(const Civil& c) {
    const auto asUtc = FromLocal(c, 0);
    if (!asUtc) {
        return std::nullopt;
    }
    // The first guess takes the offset at the wrong instant, so it is looked up again at the
    // corrected one. Say the offset falls from +2 h to +1 h at 01:00 UTC: local 01:30 read as UTC
    // guesses +1 h, which leads to 00:30 UTC, where +2 h holds, and the result is 23:30 UTC the
    // day before.
    const int guess = Time::UtcOffsetSecondsAt(*asUtc);
    const auto nearby = FromLocal(c, guess);
    // When nearby is empty, repeating the guess fails the same range check and gives nothing.
    return FromLocal(c, nearby ? Time::UtcOffsetSecondsAt(*nearby) : guess);
}

bool IsValid(const Civil& c) {
    if (c.year < 1 || c.year > 9999) {
        return false;
    }
    // These plain checks keep the casts below within what the chrono types can hold.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31) {
        return false;
    }
    const year_month_day date{year{c.year}, month{static_cast<unsigned>(c.month)},
                              day{static_cast<unsigned>(c.day)}};
    // ok() catches days the month lacks, such as 2023-02-29. A leap second, written as 60, is
    // refused.
    return date.ok() && c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60 && c.second >= 0 &&
           c.second < 60;
}

// The width is a minimum: longer values are written whole, and a minus sign is not counted, so -5
// at width 2 gives "-05".
void AppendDigits(std::string& out, std::int64_t value, int width) {
    char buf[20];
    int n = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the lowest 64-bit value, where -value would overflow.
    std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        out.push_back('-');
    }
    for (int i = n; i < width; ++i) {
        out.push_back('0');
    }
    // The digits were stored lowest first (305 as 5, 0, 3), so they are taken from the back.
    while (n > 0) {
        out.push_back(buf[--n]);
    }
}

// Reads exactly `width` digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, int width, int& out) {
    // On failure neither pos nor out changes. The callers ask for 2 or 4 digits, so the int cannot
    // overflow.
    if (pos + static_cast<std::size_t>(width) > text.size()) {
        return false;
    }
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const char ch = text[pos + static_cast<std::size_t>(i)];
        if (ch < '0' || ch > '9') {
            return false;
        }
        value = value * 10 + (ch - '0');
    }
    pos += static_cast<std::size_t>(width);
    out = value;
    return true;
}

bool ReadChar(std::string_view text, std::size_t& pos, char expected) {
    if (pos >= text.size() || text[pos] != expected) {
        return false;
    }
    ++pos;
    return true;
}

// "yyyy-MM-dd" at pos.
bool ReadDate(std::string_view text, std::size_t& pos, Civil& c) {
    // The chain stops at the first mismatch and may leave c partly filled; callers then discard
    // it.
    return ReadDigits(text, pos, 4, c.year) && ReadChar(text, pos, '-') && ReadDigits(text, pos, 2, c.month) &&
           ReadChar(text, pos, '-') && ReadDigits(text, pos, 2, c.day);
}

// "HH:mm:ss" at pos.
bool ReadTimeOfDay(std::string_view text, std::size_t& pos, Civil& c) {
    return ReadDigits(text, pos, 2, c.hour) && ReadChar(text, pos, ':') && ReadDigits(text, pos, 2, c.minute) &&
           ReadChar(text, pos, ':') && ReadDigits(text, pos, 2, c.second);
}

void AppendDate(std::string& out, const Civil& c) {
    AppendDigits(out, c.year, 4);
    out.push_back('-');
    AppendDigits(out, c.month, 2);
    out.push_back('-');
    AppendDigits(out, c.day, 2);
}

void AppendTimeOfDay(std::string& out, const Civil& c) {
    AppendDigits(out, c.hour, 2);
    out.push_back(':');
    AppendDigits(out, c.minute, 2);
    out.push_back(':');
    AppendDigits(out, c.second, 2);
}

std::string Stamp(const Civil& c, bool fourDigitYear) {
    std::string out;
    out.reserve(14);
    // The short form drops the century, 2024 becoming "24"; ReadStamp adds 2000 back, so years
    // 2000 to 2099 survive the trip.
    AppendDigits(out, fourDigitYear ? c.year : c.year % 100, fourDigitYear ? 4 : 2);
    AppendDigits(out, c.month, 2);
    AppendDigits(out, c.day, 2);
    AppendDigits(out, c.hour, 2);
    AppendDigits(out, c.minute, 2);
    AppendDigits(out, c.second, 2);
    return out;
}

// The whole text must be digits of the exact length: "240305070809" in the short form is
// 2024-03-05 07:08:09.
std::optional<Civil> ReadStamp(std::string_view text, bool fourDigitYear) {
    Civil c;
    std::size_t pos = 0;
    if (!ReadDigits(text, pos, fourDigitYear ? 4 : 2, c.year) || !ReadDigits(text, pos, 2, c.month) ||
        !ReadDigits(text, pos, 2, c.day) || !ReadDigits(text, pos, 2, c.hour) ||
        !ReadDigits(text, pos, 2, c.minute) || !ReadDigits(text, pos, 2, c.second) || pos != text.size()) {
        return std::nullopt;
    }
    // Must come before IsValid: leap years depend on the full year, and "00" would otherwise be
    // year 0, which is refused.
    if (!fourDigitYear) {
        c.year += 2000;
    }
    if (!IsValid(c)) {
        return std::nullopt;
    }
    return c;
}

std::optional<Civil> ReadDateText(std::string_view text) {
    Civil c;
    std::size_t pos = 0;
    // The end check refuses trailing text, so a date followed by a time does not pass as a date.
    if (!ReadDate(text, pos, c) || pos != text.size() || !IsValid(c)) {
        return std::nullopt;
    }
    return c;
}

std::optional<Civil> ReadDateTimeText(std::string_view text) {
    Civil c;
    std::size_t pos = 0;
    // Exactly one space must separate date and time; the form with "T" is read by ParseRoundTrip.
    if (!ReadDate(text, pos, c) || !ReadChar(text, pos, ' ') || !ReadTimeOfDay(text, pos, c) ||
        pos != text.size() || !IsValid(c)) {
        return std::nullopt;
    }
    return c;
}

} // namespace

std::string DateTimeText::FormatLocalStamp(TimePoint t) {
    // The offset is asked for t itself, not for the present, so an instant keeps the offset of its
    // own season.
    return FormatLocalStamp(t, Time::UtcOffsetSecondsAt(t));
}

std::string DateTimeText::FormatLocalStamp(TimePoint t, int utcOffsetSeconds) {
    // The fraction of a second is not written, so parsing the stamp gives the start of that
    // second.
    return Stamp(ToCivil(t, utcOffsetSeconds), true);
}

std::optional<TimePoint> DateTimeText::ParseLocalStamp(std::string_view text) {
    auto c = ReadStamp(text, true);
    // The text carries no zone, so the offset has to be worked out from the wall clock.
    return c ? FromLocalWall(*c) : std::nullopt;
}

std::optional<TimePoint> DateTimeText::ParseLocalStamp(std::string_view text, int utcOffsetSeconds) {
    auto c = ReadStamp(text, true);
    return c ? FromLocal(*c, utcOffsetSeconds) : std::nullopt;
}

std::string DateTimeText::FormatUtcShortStamp(TimePoint t) {
    // Offset 0 here and in ParseUtcShortStamp makes the text independent of the machine's time
    // zone.
    return Stamp(ToCivil(t, 0), false);
}

std::optional<TimePoint> DateTimeText::ParseUtcShortStamp(std::string_view text) {
    auto c = ReadStamp(text, false);
    return c ? FromLocal(*c, 0) : std::nullopt;
}

std::string DateTimeText::FormatLocalDate(TimePoint t) {
    return FormatLocalDate(t, Time::UtcOffsetSecondsAt(t));
}

std::string DateTimeText::FormatLocalDate(TimePoint t, int utcOffsetSeconds) {
    std::string out;
    out.reserve(10);
    // The offset can change the day: 23:30 UTC at 3600 is written with the next day's date.
    AppendDate(out, ToCivil(t, utcOffsetSeconds));
    return out;
}

std::optional<TimePoint> DateTimeText::ParseLocalDate(std::string_view text) {
    auto c = ReadDateText(text);
    // The time fields keep their zeros, so the date is read as local midnight.
    return c ? FromLocalWall(*c) : std::nullopt;
}

std::optional<TimePoint> DateTimeText::ParseLocalDate(std::string_view text, int utcOffsetSeconds) {
    auto c = ReadDateText(text);
    return c ? FromLocal(*c, utcOffsetSeconds) : std::nullopt;
}

std::string DateTimeText::FormatLocalDateTime(TimePoint t) {
    return FormatLocalDateTime(t, Time::UtcOffsetSecondsAt(t));
}

std::string DateTimeText::FormatLocalDateTime(TimePoint t, int utcOffsetSeconds) {
    const Civil c = ToCivil(t, utcOffsetSeconds);
    std::string out;
    // Ten characters of date, a space and eight of time.
    out.reserve(19);
    AppendDate(out, c);
    out.push_back(' ');
    AppendTimeOfDay(out, c);
    return out;
}

std::optional<TimePoint> DateTimeText::ParseLocalDateTime(std::string_view text) {
    auto c = ReadDateTimeText(text);
    return c ? FromLocalWall(*c) : std::nullopt;
}

std::optional<TimePoint> DateTimeText::ParseLocalDateTime(std::string_view text, int utcOffsetSeconds) {
    auto c = ReadDateTimeText(text);
    return c ? FromLocal(*c, utcOffsetSeconds) : std::nullopt;
}

std::string DateTimeText::FormatRoundTrip(TimePoint t) {
    return FormatRoundTrip(t, Time::UtcOffsetSecondsAt(t));
}

std::string DateTimeText::FormatRoundTrip(TimePoint t, int utcOffsetSeconds) {
    // The text shows whole minutes of offset, so the local time is taken with the same offset.
    const int offsetMinutes = utcOffsetSeconds / 60;
    // Seconds beyond a whole minute are left out of both the shift and the text, so the two agree:
    // 3630 shifts by 3600 and shows "+01:00", which parses back to the same instant.
    const Civil c = ToCivil(t, offsetMinutes * 60);
    std::string out;
    out.reserve(33);
    AppendDate(out, c);
    out.push_back('T');
    AppendTimeOfDay(out, c);
    out.push_back('.');
    // Seven digits count steps of 100 ns: 123,456,789 becomes "1234567", so up to 99 ns are lost.
    AppendDigits(out, c.nanos / 100, 7);
    // The sign comes from the total minutes, since the hours alone would lose it: -30 minutes is
    // written "-00:30".
    out.push_back(offsetMinutes < 0 ? '-' : '+');
    const int absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    AppendDigits(out, absMinutes / 60, 2);
    out.push_back(':');
    AppendDigits(out, absMinutes % 60, 2);
    return out;
}

// Accepts more than FormatRoundTrip writes: the fraction may be absent or have 1 to 9 digits, and
// the zone may be an offset, "Z" or absent.
std::optional<TimePoint> DateTimeText::ParseRoundTrip(std::string_view text) {
    Civil c;
    std::size_t pos = 0;
    if (!ReadDate(text, pos, c) || !ReadChar(text, pos, 'T') || !ReadTimeOfDay(text, pos, c)) {
        return std::nullopt;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        std::int64_t nanos = 0;
        // A tenth digit is left unread; the zone code below then meets it instead of a sign and
        // refuses the text.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
            nanos = nanos * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        // Scales the fraction to nanoseconds: ".25" is read as 25 and multiplied by ten seven
        // times, giving 250,000,000.
        for (int i = digits; i < 9; ++i) {
            nanos *= 10;
        }
        c.nanos = nanos;
    }
    if (!IsValid(c)) {
        return std::nullopt;
    }
    // Without a zone the text is taken as local wall time. Returning here also makes text[pos]
    // below a valid access.
    if (pos == text.size()) {
        return FromLocalWall(c);
    }
    if (text[pos] == 'Z') {
        return pos + 1 == text.size() ? FromLocal(c, 0) : std::nullopt;
    }
    const char sign = text[pos++];
    if (sign != '+' && sign != '-') {
        return std::nullopt;
    }
    int offsetHours = 0;
    int offsetMinutes = 0;
    if (!ReadDigits(text, pos, 2, offsetHours) || !ReadChar(text, pos, ':') ||
        !ReadDigits(text, pos, 2, offsetMinutes) || pos != text.size()) {
        return std::nullopt;
    }
    // Offsets reach 14 hours either way: "+14:00" passes and "+14:01" does not.
    if (offsetHours > 14 || offsetMinutes > 59 || (offsetHours == 14 && offsetMinutes != 0)) {
        return std::nullopt;
    }
    const int offset = (offsetHours * 60 + offsetMinutes) * 60;
    // For "-05:30" the offset is (5 * 60 + 30) * 60 = 19800, negated here; FromLocal subtracts it,
    // so 12:00 becomes 17:30 UTC.
    return FromLocal(c, sign == '-' ? -offset : offset);
}

} // namespace qg
