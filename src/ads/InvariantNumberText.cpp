#include "ads/InvariantNumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

template <class F>
std::string Shortest(F value) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) return "0";  // also -0
    char text[400];  // the longest fixed form of a double is a little over 300 characters
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(text, end);
}

} // namespace

std::string InvariantNumberText::Of(float value) { return Shortest(value); }

std::string InvariantNumberText::Of(double value) { return Shortest(value); }
