/*
 * Keeps the check-in's whole state as two texts in the settings store and nothing in memory, so
 * each query parses the stored text anew and sees the last write at once. A claim takes three
 * separate steps: CanClaimReward tests the day and the id, ClaimReward records the id, and
 * AddDailyItemReward pays the awards. None of these calls another, so the caller has to combine
 * them. Recording and paying both go by the entry's id; the day serves only to tell whether the
 * entry is due.
 */
#include "progression/DailyRewardManager.h"

#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/Rounding.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"
#include "progression/IdListText.h"

#include <algorithm>
#include <cmath>
#include <limits>

using qg::DateTimeText;
using qg::Log;
using qg::SettingsStore;
namespace chrono = std::chrono;

namespace {

// Today's local calendar date.
DailyRewardManager::Date Today() {
    const auto now = qg::Time::UtcNow();
    // The offset is the one in force at this instant; adding it before the floor makes the day
    // change at local midnight. At 23:30 UTC with an offset of 3600 seconds the sum is 00:30 and
    // the next date results.
    const auto local = now + chrono::seconds(qg::Time::UtcOffsetSecondsAt(now));
    return DailyRewardManager::Date{chrono::floor<chrono::days>(local)};
}

// A whole amount, halves to even, kept inside the int range.
int RoundAmount(float value) {
    return Rounding::ToInt(value);
}

void AddTool(const std::string& tool, int num) {
    DailyRewardManager::Links().AddTool(tool, num);
}

} // namespace

DailyRewardManager::DailyRewardManager() {
    if (!SettingsStore::Main().HasKey(StartDateKey)) SetStartDate(Today());
}

void DailyRewardManager::SetStartDate(Date date) {
    // A calendar date is written as the date of its midnight in UTC (offset 0).
    SettingsStore& store = SettingsStore::Main();
    store.SetString(StartDateKey, DateTimeText::FormatLocalDate(chrono::sys_days{date}, 0));
    store.Save();
}

DailyRewardManager::Date DailyRewardManager::LoadStartDate() {
    const std::string text = SettingsStore::Main().GetString(StartDateKey);
    // Offset 0 mirrors SetStartDate, so the date read is the date written even if the device's
    // time zone has changed since.
    if (auto midnight = DateTimeText::ParseLocalDate(text, 0)) return Date{chrono::floor<chrono::days>(*midnight)};
    const Date today = Today();
    SetStartDate(today);
    return today;
}

bool DailyRewardManager::IsDailyRewardActive() const { return SettingsStore::Main().HasKey(StartDateKey); }

int DailyRewardManager::GetDaysSinceStart() {
    const Date start = LoadStartDate();
    // Going through sys_days counts real days across month ends: 28 February to 1 March is 1, or 2
    // in a leap year. The count is negative when the stored start lies after today, for example
    // once the clock is set back.
    return static_cast<int>((chrono::sys_days{Today()} - chrono::sys_days{start}).count());
}

std::vector<int> DailyRewardManager::LoadClaimedDays() const {
    return IdListText::ParseList(SettingsStore::Main().GetString(ClaimedDaysKey));
}

void DailyRewardManager::SaveClaimedIds(const std::vector<int>& ids) {
    SettingsStore& store = SettingsStore::Main();
    store.SetString(ClaimedDaysKey, IdListText::Join(ids));
    store.Save();
}

// Day 3 needs at least 2 days since the start. There is no upper limit, so a day that was missed
// stays claimable until the cycle ends.
bool DailyRewardManager::CanClaimReward(int id, int day) {
    // This must come first: GetDaysSinceStart stores today as the start when the key is missing,
    // and a mere question must not begin a cycle.
    if (!IsDailyRewardActive()) return false;
    // In 64 bits: a configured day of INT_MIN must not wrap.
    if (static_cast<long long>(GetDaysSinceStart()) < static_cast<long long>(day) - 1) return false;
    return !HasClaimedId(id);
}

void DailyRewardManager::ClaimReward(int id) {
    std::vector<int> ids = LoadClaimedDays();
    ids.push_back(id);
    SaveClaimedIds(ids);
}

bool DailyRewardManager::HasClaimedId(int id) const {
    const std::vector<int> ids = LoadClaimedDays();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

int DailyRewardManager::GetMaxClaimedId() const {
    const std::vector<int> ids = LoadClaimedDays();
    // The list is in claim order, not sorted, so all of it is searched; the empty case is split
    // off because there max_element returns end, which must not be dereferenced.
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

void DailyRewardManager::ResetDailyReward() {
    SettingsStore& store = SettingsStore::Main();
    store.DeleteKey(StartDateKey);
    // The claimed ids go with the start date; left behind, they would still count as claimed in
    // the next cycle.
    store.DeleteKey(ClaimedDaysKey);
    store.Save();
}

std::vector<AwardsItem> DailyRewardManager::FindClaimAwards(const DailyRewardInfo& info, int id) {
    // The claim is stored under the entry's id, so its awards are looked up by id too: a day
    // entry whose id differs from its day still pays its own awards.
    for (auto it = info.part1.rbegin(); it != info.part1.rend(); ++it)
        if (it->id == id && !it->awards.empty()) return it->awards;
    // Unlike the day entries, a milestone ends the search even when its awards are empty.
    for (auto it = info.part2.rbegin(); it != info.part2.rend(); ++it)
        if (it->id == id) return it->awards;
    return {};
}

void DailyRewardManager::AddDailyItemReward(int id, int rate) {
    const auto& config = GameConst::gameConfig();
    if (!config) {
        Log::Warn("DailyRewardManager: no configuration; the claim pays nothing");
        return;
    }
    const std::vector<AwardsItem> awards = FindClaimAwards(config->DailyRewardInfo, id);
    GameDataManager& data = GameDataManager::Instance();
    for (const AwardsItem& award : awards) {
        // Coins get this amount unrounded, the others a whole number: 2.5 pays 2 diamonds and 3.5
        // pays 4.
        const float amount = award.num * static_cast<float>(rate);
        if (ToolUtil::ContainsAllCharacters(award.type, "coin")) data.AddCoins(amount, true);
        if (ToolUtil::ContainsAllCharacters(award.type, "diamond")) data.AddDiamonds(RoundAmount(amount), true);
        if (ToolUtil::ContainsAllCharacters(award.type, "Remove")) AddTool("Remove", RoundAmount(amount));
        if (ToolUtil::ContainsAllCharacters(award.type, "Refresh")) AddTool("Refresh", RoundAmount(amount));
        if (ToolUtil::ContainsAllCharacters(award.type, "undo")) AddTool("undo", RoundAmount(amount));
        if (ToolUtil::ContainsAllCharacters(award.type, "addGrid")) AddTool("addGrid", 0);
    }
}
