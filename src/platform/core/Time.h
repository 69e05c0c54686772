#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

namespace qg {

// Where the wall-clock time comes from: the system in the game, a settable clock in tests.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
    // Offset of local time from UTC, in seconds, at the given instant.
    virtual int UtcOffsetSecondsAt(std::chrono::system_clock::time_point t) const = 0;
};

class SystemWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point UtcNow() const override;
    int UtcOffsetSecondsAt(std::chrono::system_clock::time_point t) const override;
};

// A wall clock for tests: starts at a given instant with a fixed local offset and moves on
// with the loop's unscaled time, so a test that advances the manual clock by an hour also
// moves the wall clock by an hour.
class ManualWallClock final : public WallClock {
public:
    ManualWallClock(std::chrono::system_clock::time_point start, int utcOffsetSeconds);
    void Set(std::chrono::system_clock::time_point t);
    void SetUtcOffset(int seconds) { offset_ = seconds; }
    std::chrono::system_clock::time_point UtcNow() const override;
    int UtcOffsetSecondsAt(std::chrono::system_clock::time_point) const override { return offset_; }

private:
    std::chrono::system_clock::time_point base_;
    double unscaledAtBase_ = 0;
    int offset_ = 0;
};

// Frame time of the main loop, written by the loop at the start of every frame.
struct Time {
    static inline float deltaTime = 0;          // scaled seconds of the last frame
    static inline float unscaledDeltaTime = 0;  // real seconds of the last frame
    static inline double time = 0;              // scaled seconds since the loop began
    static inline double unscaledTime = 0;      // unscaled seconds since the loop began
    static inline float timeScale = 1;          // set by the game; 0 pauses scaled time
    static inline std::int64_t frameCount = 0;  // frames begun since the loop began

    static std::chrono::system_clock::time_point UtcNow();
    static int UtcOffsetSecondsAt(std::chrono::system_clock::time_point t);
    // Replaces the wall clock (nullptr restores the system clock).
    static void SetWallClock(std::shared_ptr<WallClock> clock);
    static const WallClock& Wall();
    static void ResetFrameTime();
};

} // namespace qg
