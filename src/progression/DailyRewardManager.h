#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "platform/core/GameContext.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the check-in asks of the board, which this layer cannot include.
struct DailyRewardManagerLinks : qg::LinkSet {
    // Grants `num` of a board tool named by its award word ("Remove", "Refresh", "undo") or the
    // extra slot ("addGrid", num unused) in GameToolManager's stocks.
    qg::Link<void(const std::string& tool, int num)> AddTool{*this, "DailyRewardManager.AddTool"};
};

// The daily check-in's cycle: its start date and the entry ids claimed in it, kept in the
// settings store (every write is saved). Dates are local calendar dates. Main loop only.
class DailyRewardManager : public Singleton<DailyRewardManager> {
public:
    using Date = std::chrono::year_month_day;

    static constexpr std::string_view StartDateKey = "DailyRewardStartDate";
    static constexpr std::string_view ClaimedDaysKey = "DailyRewardClaimedDays";

    // Stores the date as "yyyy-MM-dd" and saves.
    void SetStartDate(Date date);
    // The stored start date; when it is missing or not a "yyyy-MM-dd" date, today, which is
    // stored (a new cycle begins; the claimed list stays).
    Date LoadStartDate();
    // A cycle is active: a start date is stored.
    bool IsDailyRewardActive() const;
    // Whole calendar days from the start date to today; 0 on the start day.
    int GetDaysSinceStart();
    // The claimed ids in claim order; parts of the stored text that are no integers are skipped.
    std::vector<int> LoadClaimedDays() const;
    void SaveClaimedIds(const std::vector<int>& ids);
    // A cycle is active, the entry's day has come (day 1 is the start day) and id is unclaimed.
    bool CanClaimReward(int id, int day);
    // Appends id to the claimed list and saves.
    void ClaimReward(int id);
    bool HasClaimedId(int id) const;
    // The largest claimed id; 0 when nothing is claimed.
    int GetMaxClaimedId() const;
    // Ends the cycle: deletes both keys and saves.
    void ResetDailyReward();

    // Pays the awards of the claimed entry `id` at `rate` (see FindClaimAwards): coins and
    // diamonds with their fly-ins, board tools through Links().AddTool. Each award is tested
    // against every award word, so a type holding the letters of several words pays each.
    // Amounts are num x rate in single precision, whole amounts rounded half to even; the
    // extra slot is granted whatever its amount. An id that no entry has pays nothing.
    void AddDailyItemReward(int id, int rate);
    // The awards of the entry claimed under `id`: the last day entry with that id that has
    // awards, else the last milestone with that id; none when neither has one.
    static std::vector<AwardsItem> FindClaimAwards(const DailyRewardInfo& info, int id);

    static DailyRewardManagerLinks& Links() { return qg::LinksOf<DailyRewardManagerLinks>::Get(); }

private:
    friend class Singleton<DailyRewardManager>;
    // Begins a cycle today when none is stored.
    DailyRewardManager();
};
