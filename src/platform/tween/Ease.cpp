/*
 * Turns linear progress into eased progress with functions that keep no state. Both EaseValue
 * overloads settle the parameters and call EaseClamped, which answers for the two ends and for NaN
 * itself. Evaluate then picks the formula and sees only progress strictly between 0 and 1, so a
 * curve need not hit its end values exactly.
 */
#include "platform/tween/Ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qg {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2;
constexpr float kTwoPi = kPi * 2;
constexpr float kElasticPeriod = 0.3f;

// Four parabolas of the same steepness, each shifted to its own centre and lifted. As k equals d *
// d, the first reaches 1 at t = 1/d. The second is centred on 1.5/d with half-width 0.5/d, so it
// starts and ends at 0.25 + 0.75 = 1, and the other lifts follow the same sum. Changing one
// constant alone opens a jump between arcs.
float OutBounce(float t) {
    constexpr float k = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1 / d) return k * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return k * t * t + 0.984375f;
}

float InBounce(float t) { return 1 - OutBounce(1 - t); }

// Phase shift of an elastic curve for amplitude `a` and period `p`.
float ElasticShift(float& a, float p) {
    // Raises the caller's amplitude too, since `a` is a reference. The asin below needs 1 / a to
    // be at most 1 and would give NaN otherwise.
    if (a < 1) {
        a = 1;
        return p / 4;
    }
    // Picks the shift at which a * sin(shift * 2 * pi / p) is 1, so the curve meets its end value
    // at any amplitude. For a = 2, asin(0.5) is pi / 6 and the shift is p / 12; for a = 1 it is p
    // / 4, matching the branch above.
    return p / kTwoPi * std::asin(1 / a);
}

float InElastic(float t, float a, float p) {
    float s = ElasticShift(a, p);
    t -= 1;
    return -(a * std::pow(2.0f, 10 * t) * std::sin((t - s) * kTwoPi / p));
}

float OutElastic(float t, float a, float p) {
    float s = ElasticShift(a, p);
    return a * std::pow(2.0f, -10 * t) * std::sin((t - s) * kTwoPi / p) + 1;
}

float InOutElastic(float t, float a, float p) {
    float s = ElasticShift(a, p);
    // Maps progress to -1..1 so that each half uses its own decay. At the middle both formulas
    // give 0.5.
    t = t * 2 - 1;
    if (t < 0) return -0.5f * a * std::pow(2.0f, 10 * t) * std::sin((t - s) * kTwoPi / p);
    return 0.5f * a * std::pow(2.0f, -10 * t) * std::sin((t - s) * kTwoPi / p) + 1;
}

// Rounds halves up, so 0.5 gives 1 flash and 2.5 gives 3; anything lower than 0.5, negatives
// included, gives none.
int FlashCount(float overshoot) { return overshoot < 0.5f ? 0 : static_cast<int>(std::lround(overshoot)); }

// Splits progress into equal flashes. With 4 flashes, t = 0.3 scales to 1.2: flash 1, 0.2 of the
// way through, and as odd flashes run back down the linear result is 0.8.
float Flash(float t, int flashes, float period) {
    if (flashes <= 0) return t;
    float scaled = t * static_cast<float>(flashes);
    // At t = 1 the index would be one past the last flash; the min holds it on the last one with u
    // = 1.
    int index = std::min(static_cast<int>(scaled), flashes - 1);
    float u = scaled - static_cast<float>(index);
    float shaped = u;
    float bend = std::clamp(period, -1.0f, 1.0f);
    // Blends the straight line with the curve by `bend`: at u = 0.5 out-quad gives 0.75, so a bend
    // of 0.5 gives 0.625. The ends 0 and 1 do not move.
    if (bend > 0) shaped = u + (u * (2 - u) - u) * bend;   // towards out-quad
    else if (bend < 0) shaped = u + (u * u - u) * -bend;   // towards in-quad
    return index % 2 == 0 ? shaped : 1 - shaped;
}

float Evaluate(Ease ease, float t, float overshoot, float period, bool hasParams) {
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kHalfPi);
    case Ease::OutSine: return std::sin(t * kHalfPi);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: {
        if (t < 0.5f) return 4 * t * t * t;
        // Runs from -1 to 0 over the second half, so this piece starts at 0.5, where the first one
        // ends.
        float u = 2 * t - 2;
        return 0.5f * u * u * u + 1;
    }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: { float u = t - 1; return 1 - u * u * u * u; }
    case Ease::InOutQuart: {
        if (t < 0.5f) return 8 * t * t * t * t;
        float u = t - 1;
        return 1 - 8 * u * u * u * u;
    }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: { float u = t - 1; return u * u * u * u * u + 1; }
    case Ease::InOutQuint: {
        if (t < 0.5f) return 16 * t * t * t * t * t;
        float u = 2 * t - 2;
        return 0.5f * u * u * u * u * u + 1;
    }
    // Gives about 0.001 rather than 0 at t = 0; the early return in EaseClamped supplies the exact
    // end.
    case Ease::InExpo: return std::pow(2.0f, 10 * (t - 1));
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
        if (t < 0.5f) return 0.5f * std::pow(2.0f, 20 * t - 10);
        return 1 - 0.5f * std::pow(2.0f, -20 * t + 10);
    // The max keeps a rounding error from passing a negative number to sqrt, which would give NaN.
    case Ease::InCirc: return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
    case Ease::OutCirc: { float u = t - 1; return std::sqrt(std::max(0.0f, 1 - u * u)); }
    case Ease::InOutCirc: {
        if (t < 0.5f) return 0.5f * (1 - std::sqrt(std::max(0.0f, 1 - 4 * t * t)));
        float u = 2 * t - 2;
        return 0.5f * (std::sqrt(std::max(0.0f, 1 - u * u)) + 1);
    }
    // Leaves the 0..1 range on purpose: with the default overshoot, t = 0.5 gives about -0.088.
    // Code that uses the result must accept such values.
    case Ease::InBack: return t * t * ((overshoot + 1) * t - overshoot);
    case Ease::OutBack: { float u = t - 1; return u * u * ((overshoot + 1) * u + overshoot) + 1; }
    case Ease::InOutBack: {
        float s = overshoot * 1.525f;
        float u = t * 2;
        if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
        u -= 2;
        return 0.5f * (u * u * ((s + 1) * u + s) + 2);
    }
    case Ease::InElastic: return InElastic(t, overshoot, period > 0 ? period : kElasticPeriod);
    case Ease::OutElastic: return OutElastic(t, overshoot, period > 0 ? period : kElasticPeriod);
    case Ease::InOutElastic: return InOutElastic(t, overshoot, period > 0 ? period : kElasticPeriod * 1.5f);
    case Ease::InBounce: return InBounce(t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? 0.5f * InBounce(t * 2) : 0.5f * OutBounce(t * 2 - 1) + 0.5f;
    case Ease::Flash: return hasParams ? Flash(t, FlashCount(overshoot), period) : t;
    }
    return t;
}

// Flash needs its own end value: 2 flashes finish at 0, 3 at 1. Zero flashes is even too but means
// linear, hence the extra test for more than 0.
float EaseClamped(Ease ease, float t, float overshoot, float period, bool hasParams) {
    if (!(t > 0)) return 0;  // also catches NaN
    if (t >= 1) {
        // An even number of flashes comes back to where it began.
        if (ease == Ease::Flash && hasParams && FlashCount(overshoot) % 2 == 0 && FlashCount(overshoot) > 0) return 0;
        return 1;
    }
    return Evaluate(ease, t, overshoot, period, hasParams);
}

} // namespace

float EaseValue(Ease ease, float t) {
    // Both meanings share one parameter, so the elastic eases need their own default; the Back
    // overshoot would otherwise be taken as an amplitude of 1.70158.
    float amplitude = (ease == Ease::InElastic || ease == Ease::OutElastic || ease == Ease::InOutElastic) ? 1.0f : kDefaultOvershoot;
    return EaseClamped(ease, t, amplitude, 0, false);
}

float EaseValue(Ease ease, float t, float overshootOrAmplitude, float period) {
    return EaseClamped(ease, t, overshootOrAmplitude, period, true);
}

} // namespace qg
