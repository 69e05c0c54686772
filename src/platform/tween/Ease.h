#pragma once

namespace qg {

// Ease curves of tweens and sequences: the standard Penner set plus Flash.
enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
    Flash,
};

// The ease of a tween that is given none.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
// Overshoot of the Back eases when none is given.
inline constexpr float kDefaultOvershoot = 1.70158f;

// Eased progress for linear progress `t` (clamped to 0..1), with the default parameters:
// Back overshoots by kDefaultOvershoot, Elastic uses amplitude 1 and period 0.3 (0.45 for
// InOutElastic), Flash without parameters is linear. Every ease gives exactly 0 at 0 and 1 at 1.
float EaseValue(Ease ease, float t);

// The same with parameters, which only some eases read:
// - Back: `overshootOrAmplitude` is the overshoot.
// - Elastic: `overshootOrAmplitude` is the amplitude (below 1 counts as 1) and `period` the
//   period of the oscillation (0 or less: the default).
// - Flash: `overshootOrAmplitude` is the number of flashes (rounded; below 1 means none, which
//   is linear): the value runs from 0 to 1, back to 0 and so on, once per flash, so an even
//   number of flashes ends at 0. `period`, from -1 to 1, eases each flash: 0 is linear,
//   towards 1 a flash starts fast and slows down, towards -1 it starts slowly and speeds up.
float EaseValue(Ease ease, float t, float overshootOrAmplitude, float period);

} // namespace qg
