#pragma once
#include "app/Singleton.h"

#include <string_view>

// The once-a-day gift of the lobby: remembers the local calendar date on which it was last
// paid ("yyyy-MM-dd" in the settings store) and says whether today's gift is still due. The
// lobby pays the gift and then marks it. Main loop only.
class DailyGiftManager : public Singleton<DailyGiftManager> {
public:
    static constexpr std::string_view LastClaimDateKey = "DailyRewardLastClaimDate";

    // True while the stored date text (empty when missing) differs from today's local date.
    bool CanClaimDailyReward() const;
    // Stores today's local date and saves the settings store.
    void MarkRewardClaimed();

private:
    friend class Singleton<DailyGiftManager>;
    DailyGiftManager() = default;
};
