#pragma once

#include <cmath>

namespace cantoria
{
// The sine of an angle in radians, in double precision (within about 2e-16 of std::sin), in
// plain arithmetic that the compiler turns into vector code over a block: the oscillators of the
// chorus and the tremolo take a block's sines at once. Angles beyond +-2^22 (only from absurd
// settings) take std::sin.
inline double lfoSine (double angle) noexcept
{
    constexpr double inverseTwoPi = 0.15915494309189535;
    // 2 pi in three parts, the first two of 30 bits, so that whole turns times them are exact.
    constexpr double twoPi1 = 6.283185303211212, twoPi2 = 3.9683743166540886e-09, twoPi3 = 2.068073192717642e-18;
    // pi as a double and what it leaves out.
    constexpr double piHigh = 3.141592653589793, piLow = 1.2246467991473532e-16;
    constexpr double halfPi = 1.5707963267948966;
    constexpr double limit = 4194304.0;

    const bool usual = std::fabs (angle) < limit;
    const double a = usual ? angle : 0.0;

    // To -pi..pi, then folded to -pi/2..pi/2, where sin (pi - r) = sin r.
    const double q = a * inverseTwoPi;
    const auto turns = (double) (int) (q + (q >= 0.0 ? 0.5 : -0.5));
    double r = ((a - turns * twoPi1) - turns * twoPi2) - turns * twoPi3;
    r = r > halfPi ? (piHigh - r) + piLow : r < -halfPi ? (-piHigh - r) - piLow : r;

    // Taylor's series to the 23rd power: on -pi/2..pi/2 what it leaves out is below 1e-20.
    const double r2 = r * r;
    double p = 1.0 / 25852016738884976640000.0;
    p = p * r2 - 1.0 / 51090942171709440000.0;
    p = p * r2 + 1.0 / 121645100408832000.0;
    p = p * r2 - 1.0 / 355687428096000.0;
    p = p * r2 + 1.0 / 1307674368000.0;
    p = p * r2 - 1.0 / 6227020800.0;
    p = p * r2 + 1.0 / 39916800.0;
    p = p * r2 - 1.0 / 362880.0;
    p = p * r2 + 1.0 / 5040.0;
    p = p * r2 - 1.0 / 120.0;
    p = p * r2 + 1.0 / 6.0;
    const double sine = r - (r * r2) * p;

    return usual ? sine : std::sin (angle);
}
} // namespace cantoria
