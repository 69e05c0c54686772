/*
 * The season lives wholly in the settings store: no field holds a copy, so a getter reads and
 * parses the store at each call. SetStartSupremePass opens or renews a season by writing its end,
 * and IsExpired judges every later step from that end. A claim appends to its track's list and
 * then moves the current tier through SetCurrentLevel, which needs the configured tiers.
 */
#include "progression/SupremePassManager.h"

#include "app/GameConst.h"
#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"

#include <charconv>
#include <string>

using qg::DateTimeText;
using qg::SettingsStore;

namespace {

SettingsStore& Store() { return SettingsStore::Main(); }
std::string Key(std::string_view key) { return std::string(key); }

SupremePassManager::TimePoint Now() { return qg::Time::UtcNow(); }

} // namespace

std::vector<SupremeAwardsItem> SupremePassManager::Tiers() {
    const auto& config = GameConst::gameConfig();
    return config ? config->SupremePassInfo.supremeAwards : std::vector<SupremeAwardsItem>{};
}

// A flag rather than a date: SetStartSupremePass writes 1000, and a missing key reads 0.
// ResetAllData leaves it, so later seasons take the expired branch below.
bool SupremePassManager::IsStartSupremePass() const { return Store().GetInt(Key(START_DATE_KEY), 0) > 100; }

void SupremePassManager::SetStartSupremePass() {
    // Without a configuration the season lasts 0 days, so it is expired at once and the next call
    // starts another.
    const int days = GameConst::gameConfig() ? GameConst::gameConfig()->SupremePassInfo.durationTime : 0;
    if (!IsStartSupremePass()) {
        Store().SetInt(Key(START_DATE_KEY), 1000);
        Store().Save();
        SetExpireDate(days);
    } else if (IsExpired()) {
        // The reset must come before the new end is written, because it deletes the end's key too.
        ResetAllData();
        SetExpireDate(days);
    }
}

void SupremePassManager::SetExpireDate(int days) {
    // The end falls at the current time of day, not at midnight.
    Store().SetString(Key(EXPIRE_DATE_KEY), DateTimeText::FormatLocalDateTime(Now() + std::chrono::hours(24) * days));
    Store().Save();
}

bool SupremePassManager::HasExpireDate() const { return Store().HasKey(Key(EXPIRE_DATE_KEY)); }

SupremePassManager::TimePoint SupremePassManager::GetExpireDate() const {
    const std::string text = Store().GetString(Key(EXPIRE_DATE_KEY), "");
    // The form SetExpireDate writes is tried first, then the round-trip form.
    if (auto t = DateTimeText::ParseLocalDateTime(text)) return *t;
    if (auto t = DateTimeText::ParseRoundTrip(text)) return *t;
    return TimePoint::min();
}

bool SupremePassManager::IsExpired() const { return Now() >= GetExpireDate(); }

int SupremePassManager::GetRemainingDays() const {
    if (!HasExpireDate()) return 0;
    const TimePoint end = GetExpireDate();
    const TimePoint now = Now();
    // This check must stay ahead of the subtraction: an unreadable end is TimePoint::min(), and
    // taking now from it would overflow.
    if (end <= now) return 0;
    // With 47 hours left this gives 1, and with 23 hours 0, so 0 alone does not mean expired.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::hours>(end - now).count() / 24);
}

void SupremePassManager::ResetSeasonData() {
    for (std::string_view key : {EXPIRE_DATE_KEY, CURRENT_LEVEL_KEY, FREE_CLAIMED_KEY, SUPREME_CLAIMED_KEY})
        Store().DeleteKey(Key(key));
    Store().Save();
}

void SupremePassManager::ResetAllData() {
    // Not saved here; ResetSeasonData saves this delete with its own.
    Store().DeleteKey(Key(SPEBLOCK_COUNT_KEY));
    ResetSeasonData();
}

int SupremePassManager::GetCurrentLevel() const {
    const std::vector<SupremeAwardsItem> tiers = Tiers();
    return Store().GetInt(Key(CURRENT_LEVEL_KEY), tiers.empty() ? 0 : tiers.front().level);
}

void SupremePassManager::SetCurrentLevel(int level) {
    const std::vector<SupremeAwardsItem> tiers = Tiers();
    if (tiers.empty()) return;
    std::size_t found = 0;
    for (std::size_t i = 0; i < tiers.size(); ++i)
        if (tiers[i].level == level) found = i;
    // With tiers 1, 2, 3, level 2 stores 3, level 3 stores 3 again, and an unknown level leaves
    // found at 0 and stores 2.
    const std::size_t next = found + 1 < tiers.size() ? found + 1 : tiers.size() - 1;
    Store().SetInt(Key(CURRENT_LEVEL_KEY), tiers[next].level);
    Store().Save();
}

void SupremePassManager::ClaimLevel(int level, bool isSupreme) {
    const std::string key = Key(isSupreme ? SUPREME_CLAIMED_KEY : FREE_CLAIMED_KEY);
    std::string list = Store().GetString(key, "");
    list += (list.empty() ? "" : ",") + std::to_string(level);
    Store().SetString(key, list);
    Store().Save();
    // Both tracks share one current tier, so a claim on either moves it.
    SetCurrentLevel(level);
}

std::vector<int> SupremePassManager::GetClaimedLevels(bool isSupreme) const {
    const std::string list = Store().GetString(Key(isSupreme ? SUPREME_CLAIMED_KEY : FREE_CLAIMED_KEY), "");
    std::vector<int> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string part = list.substr(start, end - start);
        int value = 0;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // A part counts only when it is a number to its last character: "1,x,3a,4" gives 1 and 4.
        if (!part.empty() && ec == std::errc() && ptr == part.data() + part.size()) out.push_back(value);
        start = end + 1;
    }
    return out;
}

bool SupremePassManager::IsLevelClaimed(int level, bool isSupreme) const {
    for (int claimed : GetClaimedLevels(isSupreme))
        if (claimed == level) return true;
    return false;
}

void SupremePassManager::ClearClaimedLevels(bool isSupreme) {
    Store().DeleteKey(Key(isSupreme ? SUPREME_CLAIMED_KEY : FREE_CLAIMED_KEY));
    Store().Save();
}

int SupremePassManager::GetSpeBlockCount() const { return Store().GetInt(Key(SPEBLOCK_COUNT_KEY), 0); }

void SupremePassManager::SetSpeBlockCount(int count) {
    Store().SetInt(Key(SPEBLOCK_COUNT_KEY), count);
    Store().Save();
}

void SupremePassManager::AddSpeBlock(int amount) {
    // A missing end also counts as expired, so blocks earned before the first season are dropped.
    if (IsExpired()) return;
    SetSpeBlockCount(GetSpeBlockCount() + amount);
}

bool SupremePassManager::SpendSpeBlock(int amount) {
    const int held = GetSpeBlockCount();
    if (held < amount) return false;
    SetSpeBlockCount(held - amount);
    return true;
}
