#pragma once

#include <cmath>

namespace db {

// The largest magnitude a number entered by the user may have. A ration
// multiplies a quantity by nutritive values, prices and unit factors and adds
// the products up; below this bound all of that stays finite, while a number
// such as 1e308 would turn the totals into infinity.
constexpr double LargestNumber = 1e100;

inline bool NumberTooLarge(double x)
{
    return !std::isfinite(x) || std::fabs(x) > LargestNumber;
}

} // namespace db
