/*
 * Checks five date and time text forms in both directions: formatting an instant, and parsing text
 * back to an instant or to nothing. The table kForms pairs each formatter with its parser, and the
 * tests refer to its rows by position. Local forms take their offset from the wall clock, so each
 * test installs one with WallClockAt before calling them, while overloads with an explicit offset
 * are checked separately. Most cases use the same instant, kInstant, seen from different offsets.
 * The rest cover calendar edges, the limits of the clock's range and malformed text.
 */
#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::chrono;
using qg::DateTimeText;
using TimePoint = system_clock::time_point;

// Offsets are seconds east of UTC: 19800 here and -28800 below. One has a half hour and the other
// is negative, so errors in minutes or sign show up.
constexpr int kPlus0530 = 5 * 3600 + 30 * 60;
constexpr int kMinus0800 = -8 * 3600;

// 2026-12-27 06:28:42.1234567 UTC.
const TimePoint kInstant = sys_days{2026y / 12 / 27} + 6h + 28min + 42s + nanoseconds(123456700);

// Builds the expected instant by calendar arithmetic alone, without the code under test. Left-out
// time fields mean midnight UTC.
TimePoint Utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return sys_days{year{y} / month{mo} / day{d}} + hours(h) + minutes(mi) + seconds(s);
}

// Installs a manual wall clock for the test's lifetime.
struct WallClockAt {
    // The clock stays at kInstant. What these tests use of it is the offset, which the local forms
    // read when no offset is passed.
    explicit WallClockAt(int offsetSeconds) {
        qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(kInstant, offsetSeconds));
    }
    ~WallClockAt() { qg::Time::SetWallClock(nullptr); }
};

struct Form {
    const char* name;
    std::function<std::string(TimePoint)> format;
    std::function<std::optional<TimePoint>(std::string_view)> parse;
    // 1s means the fraction is lost, 24h that just the date survives, and 0s that the whole
    // instant is kept. The read-back test chooses its comparison by this value.
    seconds precision;  // what the text keeps of the instant
};

// The order is relied on elsewhere: the expected texts of the formatting test and the form index
// of the rejection test both count rows from here. Row 1 is the UTC form and does not depend on
// the wall clock.
const Form kForms[] = {
    {"yyyyMMddHHmmss", [](TimePoint t) { return DateTimeText::FormatLocalStamp(t); },
     [](std::string_view s) { return DateTimeText::ParseLocalStamp(s); }, 1s},
    {"yyMMddHHmmss", [](TimePoint t) { return DateTimeText::FormatUtcShortStamp(t); },
     [](std::string_view s) { return DateTimeText::ParseUtcShortStamp(s); }, 1s},
    {"yyyy-MM-dd", [](TimePoint t) { return DateTimeText::FormatLocalDate(t); },
     [](std::string_view s) { return DateTimeText::ParseLocalDate(s); }, 24h},
    {"yyyy-MM-dd HH:mm:ss", [](TimePoint t) { return DateTimeText::FormatLocalDateTime(t); },
     [](std::string_view s) { return DateTimeText::ParseLocalDateTime(s); }, 1s},
    {"round trip", [](TimePoint t) { return DateTimeText::FormatRoundTrip(t); },
     [](std::string_view s) { return DateTimeText::ParseRoundTrip(s); }, 0s},
};

TEST(DateTimeTextTest, FormatsEveryFormInLocalTime) {
    struct Case {
        int offset;
        // One text per row of kForms, in the same order.
        const char* texts[5];
    };
    // 06:28:42 UTC plus 5:30 gives 11:58:42. The second text is the same in all three cases
    // because that form is in UTC.
    const Case cases[] = {
        {kPlus0530,
         {"20261227115842", "261227062842", "2026-12-27", "2026-12-27 11:58:42",
          "2026-12-27T11:58:42.1234567+05:30"}},
        // eight hours behind UTC the local time is still the day before
        {kMinus0800,
         {"20261226222842", "261227062842", "2026-12-26", "2026-12-26 22:28:42",
          "2026-12-26T22:28:42.1234567-08:00"}},
        {0,
         {"20261227062842", "261227062842", "2026-12-27", "2026-12-27 06:28:42",
          "2026-12-27T06:28:42.1234567+00:00"}},
    };
    for (const auto& c : cases) {
        WallClockAt clock(c.offset);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(kForms[i].name) + " at offset " + std::to_string(c.offset));
            EXPECT_EQ(kForms[i].format(kInstant), c.texts[i]);
        }
        // The explicit-offset overloads agree with the wall clock's.
        EXPECT_EQ(DateTimeText::FormatLocalStamp(kInstant, c.offset), c.texts[0]);
        // Index 1 is skipped in these checks because the UTC form takes no offset.
        EXPECT_EQ(DateTimeText::FormatLocalDate(kInstant, c.offset), c.texts[2]);
        EXPECT_EQ(DateTimeText::FormatLocalDateTime(kInstant, c.offset), c.texts[3]);
        EXPECT_EQ(DateTimeText::FormatRoundTrip(kInstant, c.offset), c.texts[4]);
    }
}

TEST(DateTimeTextTest, EveryFormReadsBackToTheInstant) {
    for (int offset : {kPlus0530, kMinus0800}) {
        WallClockAt clock(offset);
        for (const auto& form : kForms) {
            SCOPED_TRACE(std::string(form.name) + " at offset " + std::to_string(offset));
            const std::string text = form.format(kInstant);
            auto back = form.parse(text);
            ASSERT_TRUE(back) << text;
            if (form.precision == 0s) {
                EXPECT_EQ(*back, kInstant);
            } else if (form.precision == 24h) {
                // local midnight of the same local date
                EXPECT_EQ(DateTimeText::FormatLocalDateTime(*back), text + " 00:00:00");
            } else {
                EXPECT_EQ(*back, floor<seconds>(kInstant));
            }
            // Even where precision was lost, formatting the parsed instant must give the same text
            // again.
            EXPECT_EQ(form.format(*back), text);
        }
    }
    // Explicit offsets ignore the wall clock.
    WallClockAt clock(0);
    EXPECT_EQ(DateTimeText::ParseLocalStamp("20261227115842", kPlus0530), floor<seconds>(kInstant));
    EXPECT_EQ(DateTimeText::ParseLocalDateTime("2026-12-26 22:28:42", kMinus0800), floor<seconds>(kInstant));
    // Local midnight on 27 December at +05:30 is 18:30 UTC on the day before.
    EXPECT_EQ(DateTimeText::ParseLocalDate("2026-12-27", kPlus0530), Utc(2026, 12, 26, 18, 30));
}

TEST(DateTimeTextTest, RoundTripFormAcceptsItsVariants) {
    // The offset matters just for the last case, which has none of its own: 22:28:42 on the 26th
    // plus eight hours is 06:28:42 on the 27th.
    WallClockAt clock(kMinus0800);
    const TimePoint whole = Utc(2026, 12, 27, 6, 28, 42);
    struct Case {
        const char* text;
        TimePoint expected;
    };
    // The fraction may be missing or have up to nine digits, and it is read as a decimal part, so
    // ".5" is 500 ms. With -14:00, 16:28:42 on the 26th becomes 06:28:42 on the 27th.
    const Case cases[] = {
        {"2026-12-27T11:58:42.1234567+05:30", kInstant},
        {"2026-12-27T06:28:42.1234567Z", kInstant},
        {"2026-12-27T06:28:42Z", whole},
        {"2026-12-27T06:28:42.5Z", whole + 500ms},
        {"2026-12-27T06:28:42.123456789Z", whole + nanoseconds(123456789)},
        {"2026-12-27T11:58:42+05:30", whole},
        {"2026-12-27T06:28:42+00:00", whole},
        {"2026-12-27T06:28:42-00:00", whole},
        {"2026-12-26T16:28:42-14:00", Utc(2026, 12, 27, 6, 28, 42)},
        // no offset: local time
        {"2026-12-26T22:28:42.1234567", kInstant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser returns an optional, and an empty one never equals an instant, so a rejected
        // text fails here too.
        EXPECT_EQ(DateTimeText::ParseRoundTrip(c.text), c.expected);
    }
}

TEST(DateTimeTextTest, HandlesCalendarEdges) {
    WallClockAt clock(0);
    EXPECT_EQ(DateTimeText::ParseLocalDate("2028-02-29"), Utc(2028, 2, 29));
    // 2000 is divisible by 400 and so is a leap year, although it is a century year.
    EXPECT_EQ(DateTimeText::ParseLocalDate("2000-02-29"), Utc(2000, 2, 29));
    // Two-digit years all fall in the 2000s: 00 is 2000 and 99 is 2099.
    EXPECT_EQ(DateTimeText::ParseUtcShortStamp("000101000000"), Utc(2000, 1, 1));
    EXPECT_EQ(DateTimeText::ParseUtcShortStamp("991231235959"), Utc(2099, 12, 31, 23, 59, 59));
    // before 1970 the fields still count forwards from the start of the second and day
    const TimePoint before = sys_days{1970y / 1 / 1} - 1500ms;
    // 1.5 seconds before the epoch must read as second 58 plus .5. Rounding towards zero would
    // give second 59 with a negative fraction.
    EXPECT_EQ(DateTimeText::FormatRoundTrip(before), "1969-12-31T23:59:58.5000000+00:00");
    EXPECT_EQ(DateTimeText::ParseRoundTrip("1969-12-31T23:59:58.5+00:00"), before);
    // 23:59:58.5 plus 5:30 is 05:29:58.5 on the next day, and the dropped half second leaves 58.
    EXPECT_EQ(DateTimeText::FormatLocalDateTime(before, kPlus0530), "1970-01-01 05:29:58");
    // The clock holds about the years 1678 to 2262; texts beyond read as nothing.
    EXPECT_EQ(DateTimeText::ParseLocalDate("2262-04-10"), Utc(2262, 4, 10));
    // A signed 64-bit count of nanoseconds runs out late on 11 April 2262, so midnight on the 12th
    // no longer fits. The parser has to notice this and not wrap around to a wrong instant.
    EXPECT_FALSE(DateTimeText::ParseLocalDate("2262-04-12"));
    EXPECT_FALSE(DateTimeText::ParseRoundTrip("9999-12-31T23:59:59.9999999+05:00"));
    EXPECT_FALSE(DateTimeText::ParseLocalStamp("16000101000000", kPlus0530));
    // Adding 14 hours to the largest instant gives a local time the clock type itself can't hold,
    // so the offset must not be added in that type. The next line checks the same at the lower
    // end.
    EXPECT_EQ(DateTimeText::FormatRoundTrip(TimePoint::max(), 14 * 3600).substr(0, 11), "2262-04-12T");
    EXPECT_EQ(DateTimeText::FormatRoundTrip(TimePoint::min(), -12 * 3600).substr(0, 11), "1677-09-20T");
}

TEST(DateTimeTextTest, RejectsMalformedTexts) {
    WallClockAt clock(kPlus0530);
    struct Case {
        int form;  // index into kForms
        const char* text;
    };
    // Besides fields out of range, the cases cover texts one character too short or too long,
    // stray spaces and signs, and one form's text given to another. In the round-trip form, ten
    // fraction digits, a lower-case z, an offset without its colon or minutes, and an offset of 15
    // hours are refused.
    const Case cases[] = {
        {0, "20261327115842"},  // month 13
        {0, "20260230115842"},  // 30 February
        {0, "20250229000000"},  // not a leap year
        {0, "20261227245842"},  // hour 24
        {0, "20261227116042"},  // minute 60
        {0, "20261227115860"},  // second 60
        {0, "20261200115842"},  // day 0
        {0, "00001227115842"},  // year 0
        {0, "2026122711584"},
        {0, "202612271158420"},
        {0, "2026122711584x"},
        {0, " 20261227115842"},
        {0, "+2026122711584"},
        {0, ""},
        {1, "261327115842"},
        {1, "2612271158421"},
        {1, "20261227115842"},
        {2, "2026-12-32"},
        {2, "2026-00-10"},
        {2, "2026/12/27"},
        {2, "2026-1-27"},
        {2, "2026-12-27 "},
        {2, "26-12-27"},
        {3, "2026-12-27T11:58:42"},
        {3, "2026-12-27 11:58"},
        {3, "2026-12-27 11:58:42.5"},
        {3, "2026-12-27 25:58:42"},
        {4, "2026-12-27 11:58:42Z"},
        {4, "2026-12-27T11:58:42."},
        {4, "2026-12-27T11:58:42.Z"},
        {4, "2026-12-27T11:58:42.1234567890Z"},
        {4, "2026-12-27T11:58:42z"},
        {4, "2026-12-27T11:58:42ZZ"},
        {4, "2026-12-27T11:58:42+0530"},
        {4, "2026-12-27T11:58:42+05"},
        {4, "2026-12-27T11:58:42+15:00"},
        {4, "2026-12-27T11:58:42+05:60"},
        {4, "2026-12-27T11:58:42+05:30 "},
        {4, "2026-02-30T11:58:42Z"},
        {4, "2026-12-27T11:61:42Z"},
        {4, "2026-12-27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kForms[c.form].name) + ": \"" + c.text + "\"");
        EXPECT_FALSE(kForms[c.form].parse(c.text));
    }
    // The overloads with an explicit offset must apply the same field checks, even at offset zero.
    EXPECT_FALSE(DateTimeText::ParseLocalStamp("20261327115842", 0));
    EXPECT_FALSE(DateTimeText::ParseLocalDate("2026-13-01", 0));
    EXPECT_FALSE(DateTimeText::ParseLocalDateTime("2026-12-27 11:58:60", 0));
}

} // namespace
