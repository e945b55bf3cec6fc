#include "effects/EqDesign.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace cantoria
{
namespace
{
using Complex = std::complex<double>;

constexpr double rippleDb = 0.5;
constexpr double lowEdge = 200.0;
constexpr double midLowerEdge = 400.0, midUpperEdge = 1000.0;
constexpr double highEdge = 2000.0;

double epsilon() noexcept
{
    return std::sqrt (std::pow (10.0, rippleDb / 10.0) - 1.0);
}

// Pole k (0-based) of the Chebyshev low-pass prototype of this order, pass band edge 1 rad/s.
Complex prototypePole (int order, int k) noexcept
{
    const double mu = std::asinh (1.0 / epsilon()) / order;
    const double theta = std::numbers::pi * (2.0 * k + 1.0) / (2.0 * order);
    return { -std::sinh (mu) * std::sin (theta), std::cosh (mu) * std::cos (theta) };
}

// Bilinear transform of an analog pole given in units of 2 fs (the pre-warped frequencies
// below are tangents, which are in those units already).
Complex toDigital (Complex q) noexcept
{
    return (1.0 + q) / (1.0 - q);
}

double prewarped (double frequency, double sampleRate) noexcept
{
    return std::tan (std::numbers::pi * frequency / sampleRate);
}

EqSection realPoleSection (Complex pole, double b1) noexcept
{
    return { { 1.0, b1, 0.0 }, { 1.0, -pole.real(), 0.0 } };
}

EqSection polePairSection (Complex pole, double b1) noexcept
{
    return { { 1.0, b1, 1.0 }, { 1.0, -2.0 * pole.real(), std::norm (pole) } };
}

Complex response (const EqBandDesign& band, double omega) noexcept
{
    const Complex z1 = std::polar (1.0, -omega);
    Complex h = 1.0;

    for (const auto& s : band.sections)
        h *= (s.b[0] + s.b[1] * z1 + s.b[2] * z1 * z1) / (s.a[0] + s.a[1] * z1 + s.a[2] * z1 * z1);

    return h;
}

// Third order: the real prototype pole is the middle one. A high-pass maps each prototype
// pole p to 1 / p before scaling.
EqBandDesign oddOrderBand (double edge, bool highPass) noexcept
{
    const Complex realPole = prototypePole (3, 1);
    const Complex pairPole = prototypePole (3, 0);
    auto place = [edge, highPass] (Complex p) { return toDigital (highPass ? edge / p : edge * p); };

    EqBandDesign band {};
    const double b1 = highPass ? -1.0 : 1.0;
    band.sections[0] = realPoleSection (place (realPole), b1);
    band.sections[1] = polePairSection (place (pairPole), 2.0 * b1);
    band.outputGain = 1.0 / std::abs (response (band, highPass ? std::numbers::pi : 0.0));
    return band;
}

EqBandDesign bandPass (double lower, double upper) noexcept
{
    // Each prototype pole p gives the two roots of s^2 - p B s + w0^2 = 0.
    const double bandwidth = upper - lower;
    const double centreSquared = lower * upper;
    const Complex p = prototypePole (2, 0);
    const Complex root = std::sqrt (p * p * bandwidth * bandwidth - 4.0 * centreSquared);
    Complex a = toDigital ((p * bandwidth + root) / 2.0);
    Complex b = toDigital ((p * bandwidth - root) / 2.0);

    // Conjugates of these are the other two poles; keep the upper half-plane ones.
    if (a.imag() < 0.0)
        a = std::conj (a);
    if (b.imag() < 0.0)
        b = std::conj (b);
    if (std::arg (a) < std::arg (b))
        std::swap (a, b);

    EqBandDesign band {};
    band.sections[0] = polePairSection (a, 2.0);
    band.sections[1] = polePairSection (b, -2.0);

    // The centre maps to the prototype's 0 Hz, where an even-order Chebyshev sits one ripple
    // below its peak.
    const double centre = 2.0 * std::atan (std::sqrt (centreSquared));
    const double gainAtCentre = 1.0 / std::sqrt (1.0 + epsilon() * epsilon());
    band.outputGain = gainAtCentre / std::abs (response (band, centre));
    return band;
}

void toBandTable (const EqBandDesign& band, EqBandTable& table) noexcept
{
    for (int k = 0; k < kEqSectionsPerBand; ++k)
        for (int j = 0; j < 3; ++j)
        {
            table.coefficients[6 * k + j] = (float) band.sections[k].b[j];
            table.coefficients[6 * k + 3 + j] = (float) band.sections[k].a[j];
        }

    table.gains[0] = 1.0f;
    table.gains[1] = 1.0f;
    table.gains[2] = (float) band.outputGain;
}
} // namespace

bool canDesignEq (int sampleRate) noexcept
{
    return sampleRate >= kEqMinDesignRate && sampleRate <= kEqMaxDesignRate;
}

EqDesign designEq (double sampleRate) noexcept
{
    EqDesign design {};
    design.low = oddOrderBand (prewarped (lowEdge, sampleRate), false);
    design.mid = bandPass (prewarped (midLowerEdge, sampleRate), prewarped (midUpperEdge, sampleRate));
    design.high = oddOrderBand (prewarped (highEdge, sampleRate), true);
    return design;
}

double referenceGainDb (const EqBandTable& table, int band, int sampleRate) noexcept
{
    double omega = 0.0;

    if (band == 1)
        omega = 2.0 * std::atan (std::sqrt (prewarped (midLowerEdge, sampleRate) * prewarped (midUpperEdge, sampleRate)));
    else if (band == 2)
        omega = std::numbers::pi;

    const Complex z1 = std::polar (1.0, -omega);
    Complex h = (double) table.gains[2];

    for (int k = 0; k < kEqSectionsPerBand; ++k)
    {
        const float* c = table.coefficients + 6 * k;
        h *= ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z1 * z1) / (1.0 + (double) c[4] * z1 + (double) c[5] * z1 * z1);
    }

    return 20.0 * std::log10 (std::abs (h) + 1e-300);
}

void mendedTables (const EqRateTables& stored, EqRateTables& tables) noexcept
{
    tables = stored;

    if (! canDesignEq (stored.sampleRate))
        return;

    EqRateTables designed {};
    toTables (designEq ((double) stored.sampleRate), stored.sampleRate, designed);
    EqBandTable* bands[3] = { &tables.low, &tables.mid, &tables.high };
    const EqBandTable* designedBands[3] = { &designed.low, &designed.mid, &designed.high };

    for (int band = 0; band < 3; ++band)
        if (std::abs (referenceGainDb (*bands[band], band, stored.sampleRate)
                      - referenceGainDb (*designedBands[band], band, stored.sampleRate)) > kEqStoredRowTolerance)
            *bands[band] = *designedBands[band];
}

void toTables (const EqDesign& design, int sampleRate, EqRateTables& tables) noexcept
{
    tables.sampleRate = sampleRate;
    toBandTable (design.low, tables.low);
    toBandTable (design.mid, tables.mid);
    toBandTable (design.high, tables.high);
}
} // namespace cantoria
