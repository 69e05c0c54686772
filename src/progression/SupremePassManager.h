#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"

#include <chrono>
#include <string_view>
#include <vector>

// The season pass's state in the settings store: whether a season was started, when it ends,
// the current tier, the tiers claimed on each track and the special blocks held. Every write is
// saved at once. Times are local wall-clock times "yyyy-MM-dd HH:mm:ss"; a missing or
// unreadable end reads as the earliest time, which counts as expired. Main loop only.
class SupremePassManager : public Singleton<SupremePassManager> {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr std::string_view START_DATE_KEY = "SupremePass_StartDate";
    static constexpr std::string_view EXPIRE_DATE_KEY = "SupremePass_ExpireDate";
    static constexpr std::string_view CURRENT_LEVEL_KEY = "SupremePass_CurrentLevel";
    static constexpr std::string_view FREE_CLAIMED_KEY = "SupremePass_FreeClaimed";
    static constexpr std::string_view SUPREME_CLAIMED_KEY = "SupremePass_SupremeClaimed";
    static constexpr std::string_view SPEBLOCK_COUNT_KEY = "SupremePass_SpeBlockCount";

    // The configured tiers in display order (empty without a configuration).
    static std::vector<SupremeAwardsItem> Tiers();

    bool IsStartSupremePass() const;
    // Starts a season when none was started, or a new one (all progress deleted) when the last
    // has expired; otherwise nothing.
    void SetStartSupremePass();
    void SetExpireDate(int days);
    TimePoint GetExpireDate() const;
    bool HasExpireDate() const;
    bool IsExpired() const;
    // Whole days (truncated) from now to the end; 0 without an end or once it has passed.
    int GetRemainingDays() const;
    // Deletes the end, the current tier, both claimed lists and the blocks (not the start flag).
    void ResetAllData();
    // The same, keeping the blocks.
    void ResetSeasonData();

    // The current tier's level; the first tier's when none is stored.
    int GetCurrentLevel() const;
    // The tier after the last tier of that level (the first tier when none has it) becomes
    // current; the last tier stays current.
    void SetCurrentLevel(int level);
    void ClaimLevel(int level, bool isSupreme);
    std::vector<int> GetClaimedLevels(bool isSupreme) const;
    bool IsLevelClaimed(int level, bool isSupreme) const;
    void ClearClaimedLevels(bool isSupreme);

    int GetSpeBlockCount() const;
    void SetSpeBlockCount(int count);
    // Adds blocks while the season has not expired.
    void AddSpeBlock(int amount);
    // Spends the blocks when that many are held.
    bool SpendSpeBlock(int amount);

private:
    friend class Singleton<SupremePassManager>;
    SupremePassManager() = default;
};
