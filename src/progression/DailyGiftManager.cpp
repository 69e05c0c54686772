#include "progression/DailyGiftManager.h"

#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"

#include <string>

using qg::DateTimeText;
using qg::SettingsStore;

namespace {

std::string Today() { return DateTimeText::FormatLocalDate(qg::Time::UtcNow()); }

} // namespace

bool DailyGiftManager::CanClaimDailyReward() const {
    // The comparison is on the text: any other stored day, earlier or later, makes the gift due.
    return SettingsStore::Main().GetString(LastClaimDateKey) != Today();
}

void DailyGiftManager::MarkRewardClaimed() {
    SettingsStore& store = SettingsStore::Main();
    store.SetString(LastClaimDateKey, Today());
    store.Save();
}
