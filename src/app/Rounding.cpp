/*
 * HalfEven rounds by means of the floor and the remainder, and ToCents and ToInt wrap it with
 * scaling and range limits.
 */
#include "app/Rounding.h"

#include <cmath>
#include <limits>

double Rounding::HalfEven(double value) {
    if (!std::isfinite(value)) return value;
    double whole = std::floor(value);
    const double fraction = value - whole;
    // For -2.5 the floor is -3 and the fraction 0.5; -3 is odd, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return whole;
}

double Rounding::ToCents(double value) {
    const double scaled = value * 100.0;
    if (!std::isfinite(scaled)) return value;
    return HalfEven(scaled) / 100.0;
}

int Rounding::ToInt(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = HalfEven(value);
    // Compared before the cast, which is undefined for a value outside int; infinities end here
    // too.
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}
