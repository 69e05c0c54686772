/*
 * Serves wall-clock time through one replaceable clock and resets the frame counters. Time's calls
 * forward to the clock in WallSlot, which is the system one until SetWallClock swaps it. A manual
 * clock is derived from Time::unscaledTime, so it moves with that counter or by Set.
 */
#include "platform/core/Time.h"

#include <ctime>

namespace qg {
namespace {
std::shared_ptr<WallClock>& WallSlot() {
    static std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>();
    return clock;
}
} // namespace

std::chrono::system_clock::time_point SystemWallClock::UtcNow() const {
    return std::chrono::system_clock::now();
}

int SystemWallClock::UtcOffsetSecondsAt(std::chrono::system_clock::time_point t) const {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // The offset holds for the instant t, daylight saving included: two hours east of UTC gives
    // 7200.
    return static_cast<int>(tm.tm_gmtoff);
}

ManualWallClock::ManualWallClock(std::chrono::system_clock::time_point start, int utcOffsetSeconds)
    : base_(start), unscaledAtBase_(Time::unscaledTime), offset_(utcOffsetSeconds) {}

void ManualWallClock::Set(std::chrono::system_clock::time_point t) {
    base_ = t;
    unscaledAtBase_ = Time::unscaledTime;
}

std::chrono::system_clock::time_point ManualWallClock::UtcNow() const {
    // With the base taken at 10 s and unscaledTime now 3610, the clock reads base plus one hour.
    auto elapsed = std::chrono::duration<double>(Time::unscaledTime - unscaledAtBase_);
    // Rounded to microseconds: frame times summed in floating point drift by a few ulps.
    return base_ + std::chrono::round<std::chrono::microseconds>(elapsed);
}

std::chrono::system_clock::time_point Time::UtcNow() { return WallSlot()->UtcNow(); }

int Time::UtcOffsetSecondsAt(std::chrono::system_clock::time_point t) {
    return WallSlot()->UtcOffsetSecondsAt(t);
}

void Time::SetWallClock(std::shared_ptr<WallClock> clock) {
    WallSlot() = clock ? std::move(clock) : std::make_shared<SystemWallClock>();
}

// The reference lasts until SetWallClock replaces the clock, unless another owner keeps it alive.
const WallClock& Time::Wall() { return *WallSlot(); }

void Time::ResetFrameTime() {
    deltaTime = 0;
    unscaledDeltaTime = 0;
    time = 0;
    unscaledTime = 0;
    timeScale = 1;
    frameCount = 0;
}

} // namespace qg
