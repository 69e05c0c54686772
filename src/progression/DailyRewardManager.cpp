#include "progression/DailyRewardManager.h"

#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"
#include "progression/IdListText.h"

#include <algorithm>

using qg::DateTimeText;
using qg::SettingsStore;
namespace chrono = std::chrono;

namespace {

// Today's local calendar date.
DailyRewardManager::Date Today() {
    const auto now = qg::Time::UtcNow();
    const auto local = now + chrono::seconds(qg::Time::UtcOffsetSecondsAt(now));
    return DailyRewardManager::Date{chrono::floor<chrono::days>(local)};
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
    if (auto midnight = DateTimeText::ParseLocalDate(text, 0)) return Date{chrono::floor<chrono::days>(*midnight)};
    const Date today = Today();
    SetStartDate(today);
    return today;
}

bool DailyRewardManager::IsDailyRewardActive() const { return SettingsStore::Main().HasKey(StartDateKey); }

int DailyRewardManager::GetDaysSinceStart() {
    const Date start = LoadStartDate();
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

bool DailyRewardManager::CanClaimReward(int id, int day) {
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
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

void DailyRewardManager::ResetDailyReward() {
    SettingsStore& store = SettingsStore::Main();
    store.DeleteKey(StartDateKey);
    store.DeleteKey(ClaimedDaysKey);
    store.Save();
}
