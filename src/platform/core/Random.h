#pragma once
#include <cstdint>
#include <random>

namespace qg {

// The game's random numbers: one generator for the main loop, seedable so that tests repeat.
class Random {
public:
    // A uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive) {
        if (maxExclusive <= minInclusive) return minInclusive;
        std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
        return d(Engine());
    }
    // A uniform float in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive) {
        if (maxInclusive <= minInclusive) return minInclusive;
        std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
        return d(Engine());
    }
    static float Value() { return Range(0.0f, 1.0f); }
    static void Seed(std::uint64_t seed) { Engine().seed(seed); }
    static std::mt19937_64& Engine() {
        static std::mt19937_64 engine{std::random_device{}()};
        return engine;
    }
};

} // namespace qg
