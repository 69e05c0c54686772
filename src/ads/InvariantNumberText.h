#pragma once
#include <string>

// Numbers as the attribution service reads them: the shortest decimal text that reads back as
// the same value, with '.' as the decimal point whatever the locale, never in exponent form
// ("0.11", "0.055", "0.000012", "-500"). A value that is not a finite number gives "0".
class InvariantNumberText {
public:
    static std::string Of(float value);
    static std::string Of(double value);
};
