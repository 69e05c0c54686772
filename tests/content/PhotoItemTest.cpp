/*
 * Checks how PhotoItem and its shared ImageInfoDetail are written and read as JSON, compared,
 * named and dated. Two items are equal when they have the same tag and point to the same record
 * object, so the round trip is judged by comparing JSON texts and not the items. The time tests
 * pin the process-wide wall clock through a scope guard, since both formatting and reading of
 * local times depend on its offset. The case tables then hold expected values worked out from that
 * one fixed noon.
 */
#include "content/PhotoItem.h"

#include "platform/core/Time.h"
#include "platform/storage/JsonRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// 2026-03-01 04:00:00 UTC, which is 12:00 local at +08:00.
const system_clock::time_point kNoonLocal = sys_days{year{2026} / 3 / 1} + 4h;

// Pins the clock for one scope. The destructor puts null in place of the manual clock, so the
// fixed time doesn't reach later tests even when an ASSERT leaves the test early.
struct WallClockAt {
    explicit WallClockAt(int offsetSeconds) {
        qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(kNoonLocal, offsetSeconds));
    }
    ~WallClockAt() { qg::Time::SetWallClock(nullptr); }
};

} // namespace

TEST(PhotoItemTest, JsonKeepsFieldOrderAndReadsStoredFormsLeniently) {
    PhotoItem item("girl_01", std::make_shared<ImageInfoDetail>(
                                  ImageInfoDetail{{42, "https://m/l.png", "https://m/s.png", "", "h42"}, "2026-03-01 12:00:00"}));
    const std::string text = qg::WriteJson(item);
    // The match is exact: member order, no spaces, and an empty "v" written as "" and not left
    // out.
    EXPECT_EQ(text, R"({"type":"girl_01","imageInfoDetail":{"imageInfo":{"id":42,"l":"https://m/l.png",)"
                    R"("s":"https://m/s.png","v":"","hid":"h42"},"timeDate":"2026-03-01 12:00:00"}})");
    auto back = qg::ParseJson<PhotoItem>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(qg::WriteJson(*back), text);
    EXPECT_FALSE(*back == item); // a separately read copy is another record

    // Records written with null texts, other letter case or missing members.
    auto loose = qg::ParseJson<PhotoItem>(
        R"({"Type":"t","imageinfodetail":{"ImageInfo":{"ID":3,"l":null,"V":"https://m/v.mp4"},"extra":1}})");
    // Here "ID" fills id, the null "l" becomes an empty text, "extra" is skipped and the absent
    // timeDate stays empty. The filled "V" is enough to make the record a video.
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->type, "t");
    ASSERT_TRUE(loose->imageInfoDetail);
    EXPECT_EQ(loose->imageInfoDetail->imageInfo.id, 3);
    EXPECT_EQ(loose->imageInfoDetail->imageInfo.l, "");
    EXPECT_TRUE(loose->imageInfoDetail->imageInfo.IsVideo());
    EXPECT_EQ(loose->imageInfoDetail->timeDate, "");

    // A null record and an absent one both leave a default record behind, so callers can use
    // imageInfoDetail without a null check. Its id is 0, hence "t_0_s".
    for (const char* noRecord : {R"({"type":"t","imageInfoDetail":null})", R"({"type":"t"})"}) {
        auto empty = qg::ParseJson<PhotoItem>(noRecord);
        ASSERT_TRUE(empty) << noRecord;
        ASSERT_TRUE(empty->imageInfoDetail) << noRecord;
        EXPECT_EQ(empty->ToString("s"), "t_0_s");
    }
    // Leniency ends at wrong types: a text for a number, or an array for an object, fails the
    // whole read instead of giving defaults.
    EXPECT_FALSE(qg::ParseJson<PhotoItem>(R"({"type":"t","imageInfoDetail":{"imageInfo":{"id":"x"}}})"));
    EXPECT_FALSE(qg::ParseJson<PhotoItem>(R"({"type":"t","imageInfoDetail":[1]})"));

    // Lists of shared records, as the pools store them.
    auto list = qg::ParseJson<std::vector<std::shared_ptr<ImageInfoDetail>>>(
        R"([{"imageInfo":{"id":1},"timeDate":""},null])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->imageInfo.id, 1);
    // In a list a null entry stays null and is written back as null, unlike the null member of a
    // PhotoItem above.
    EXPECT_EQ((*list)[1], nullptr);
    EXPECT_EQ(qg::WriteJson(*list), R"([{"imageInfo":{"id":1,"l":"","s":"","v":"","hid":""},"timeDate":""},null])");
}

TEST(PhotoItemTest, EqualityIsTheTagAndTheVeryRecordAndNamesFollowTheKind) {
    auto record = std::make_shared<ImageInfoDetail>(ImageInfoDetail{{42, "l", "s", "", "h"}, ""});
    auto copy = std::make_shared<ImageInfoDetail>(*record);
    PhotoItem a("T", record);
    PhotoItem b("T", record);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_FALSE(a == PhotoItem("T", copy));
    EXPECT_FALSE(a == PhotoItem("t", record));
    // b falls together with a, while the item holding the copied record stays apart although all
    // its values are equal: three go in, two remain.
    std::unordered_set<PhotoItem> set{a, b, PhotoItem("T", copy)};
    EXPECT_EQ(set.size(), 2u);

    EXPECT_EQ(a.ToString("s"), "T_42_s");
    EXPECT_EQ(a.ToString("l"), "T_42_l");
    EXPECT_EQ(a.ToString("v"), "T_42_v");
    // The constructor swaps a null record for a real one, the same promise that reading JSON
    // keeps.
    EXPECT_TRUE(PhotoItem("T", nullptr).imageInfoDetail);
}

TEST(PhotoItemTest, TimeDateIsReadInItsFormsAndGoesStaleAfter23Hours) {
    WallClockAt clock(8 * 3600);
    EXPECT_EQ(ImageInfoDetail::NowTimeDate(), "2026-03-01 12:00:00");
    EXPECT_EQ(ImageInfoDetail::FormatTimeDate(kNoonLocal - 25h), "2026-02-28 11:00:00");

    // A text without a zone is local time at the pinned offset, one with a zone goes by its own:
    // 13:00:00.5 at +09:00 is 04:00:00.5 UTC, half a second past the fixed noon. A date alone
    // means local midnight, 12 hours before it.
    struct Case {
        const char* text;
        std::optional<system_clock::time_point> at;
    } cases[] = {
        {"2026-03-01 12:00:00", kNoonLocal},
        {"2026-03-01T12:00:00", kNoonLocal},
        {"2026-03-01T04:00:00Z", kNoonLocal},
        {"2026-03-01T13:00:00.5+09:00", kNoonLocal + 500ms},
        {"2026-03-01", kNoonLocal - 12h},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-02-30 12:00:00", std::nullopt},
        {"2026-03-01 24:00:00", std::nullopt},
        {"2026/03/01 12:00:00", std::nullopt},
        {" 2026-03-01 12:00:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageInfoDetail::ParseTimeDate(c.text), c.at) << c.text;

    // The limit is inclusive: from 12:00 on March 1, 23 hours back is 13:00:00 on February 28, and
    // one second later still counts as fresh. An empty text is fresh, but an unreadable one is
    // stale.
    struct Stale {
        const char* timeDate;
        bool stale;
    } stale[] = {
        {"", false},                        // unknown: fresh
        {"2026-02-28 14:00:00", false},     // 22 hours
        {"2026-02-28 13:00:01", false},     // just under 23 hours
        {"2026-02-28 13:00:00", true},      // 23 hours
        {"2026-02-20 09:00:00", true},
        {"2026-02-28T05:00:00Z", true},     // 23 hours, written in UTC
        {"2026-03-02 12:00:00", false},     // ahead of the clock
        {"not a time", true},
    };
    for (const auto& s : stale) {
        EXPECT_EQ(ImageInfoDetail::AreUrlsStale(s.timeDate, qg::Time::UtcNow()), s.stale) << s.timeDate;
        ImageInfoDetail record{{}, s.timeDate};
        EXPECT_EQ(record.AreUrlsStale(qg::Time::UtcNow()), s.stale) << s.timeDate;
    }
}
