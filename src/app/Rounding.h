#pragma once

// Halves-to-even rounding, as the game keeps its balances and amounts: 2.5 gives 2, 3.5 gives
// 4, and 2.125 to cents gives 2.12. The result does not depend on the floating-point rounding
// mode.
class Rounding {
public:
    Rounding() = delete;

    // The nearest whole number, a half going to the even one (non-finite values as they are).
    static double HalfEven(double value);
    // Rounded to 2 decimals: scaled by 100, rounded halves to even and scaled back; a value
    // whose scaled form is not finite is returned as it is.
    static double ToCents(double value);
    // HalfEven kept inside the int range; NaN gives 0.
    static int ToInt(double value);
};
