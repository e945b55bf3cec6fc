// A setting that moves while an organ chord plays must not click: the largest kink (second
// difference) around the change stays within twice the signal's own largest kinks (their
// 99.9th percentile, before or after the change, whichever is larger). A step in a gain shows
// as a kink far above those of a smooth chord.

#include "effects/Chorus.h"
#include "effects/Reverb.h"
#include "effects/ThreeBandEq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace cantoria
{
namespace
{
constexpr int rate = 48000;
constexpr int block = 512;
constexpr int change = 48 * block; // about half a second in, on a block boundary
constexpr int length = change + rate;

// A held chord with a few harmonics per note, like the organ's mix. It swells in over 0.1 s: an
// abrupt start would echo through the reverb as kinks of its own.
std::vector<float> organChord()
{
    const double notes[] { 130.81, 164.81, 196.0, 261.63 };
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        for (double f : notes)
            for (int h = 1; h <= 6; ++h)
                x += 0.06 / h * std::sin (2.0 * std::numbers::pi * f * h * i / rate + h);
        const double swell = std::min (1.0, i / (0.1 * rate));
        v[(size_t) i] = (float) (x * (0.5 - 0.5 * std::cos (std::numbers::pi * swell)));
    }
    return v;
}

double kink (const std::vector<float>& v, int i)
{
    return std::abs ((double) v[(size_t) i + 1] - 2.0 * v[(size_t) i] + v[(size_t) i - 1]);
}

double percentileKink (const std::vector<float>& v, int from, int to, double fraction)
{
    std::vector<double> steps;
    for (int i = from + 1; i < to - 1; ++i)
        steps.push_back (kink (v, i));
    const auto at = steps.begin() + (std::ptrdiff_t) (fraction * (double) (steps.size() - 1));
    std::nth_element (steps.begin(), at, steps.end());
    return *at;
}

// Processes one block at `first` or `second` settings.
using Process = std::function<void (float*, int, bool second)>;

double jumpRatio (const Process& process)
{
    auto signal = organChord();
    for (int done = 0; done < length; done += block)
        process (signal.data() + done, std::min (block, length - done), done >= change);

    double largest = 0.0;
    for (int i = change - 4; i < change + rate / 10; ++i)
        largest = std::max (largest, kink (signal, i));

    const double own = std::max (percentileKink (signal, change - rate / 4, change, 0.999),
                                 percentileKink (signal, length - rate / 4, length, 0.999));
    return largest / own;
}
} // namespace

TEST (SettingJumps, StayWithinTwiceTheSignalsOwnSteps)
{
    struct Case { const char* name; std::function<Process()> make; };
    auto eq = [] (float low1, float mid1, float high1, float low2, float mid2, float high2)
    {
        return [=]() -> Process
        {
            auto e = std::make_shared<ThreeBandEq>();
            e->design (rate);
            return [=] (float* x, int n, bool second)
            { e->process (x, n, second ? low2 : low1, second ? mid2 : mid1, second ? high2 : high1); };
        };
    };
    auto chorus = [] (float depth1, float mix1, float depth2, float mix2)
    {
        return [=]() -> Process
        {
            auto c = std::make_shared<Chorus>();
            return [=] (float* x, int n, bool second)
            { c->process (x, n, second ? depth2 : depth1, rate, second ? mix2 : mix1, 3.0f); };
        };
    };
    struct ReverbSettings { int room; float mix, tail, reflection; };
    auto reverb = [] (ReverbSettings a, ReverbSettings b)
    {
        return [=]() -> Process
        {
            auto r = std::make_shared<Reverb>();
            return [=] (float* x, int n, bool second)
            {
                const auto& s = second ? b : a;
                r->process (x, n, s.room, s.mix, s.tail, rate, s.reflection);
            };
        };
    };

    const Case cases[] {
        { "EQ low 1 to 5.62", eq (1.0f, 1.0f, 1.0f, 5.6234f, 1.0f, 1.0f) },
        { "EQ mid 1 to 5.62", eq (1.0f, 1.0f, 1.0f, 1.0f, 5.6234f, 1.0f) },
        { "EQ high 0.18 to 5.62", eq (1.0f, 1.0f, 0.1778f, 1.0f, 1.0f, 5.6234f) },
        { "EQ all 5.62 to 0.18", eq (5.6234f, 5.6234f, 5.6234f, 0.1778f, 0.1778f, 0.1778f) },
        { "chorus depth 0.2 to 2 ms", chorus (0.0002f, 0.5f, 0.002f, 0.5f) },
        { "chorus depth 2 to 0.2 ms", chorus (0.002f, 0.5f, 0.0002f, 0.5f) },
        { "chorus mix 0.5 to 0", chorus (0.002f, 0.5f, 0.002f, 0.0f) },
        { "reverb mix 0 to 1", reverb ({ 10, 0.0f, 0.2f, 0.3f }, { 10, 1.0f, 0.2f, 0.3f }) },
        { "reverb mix 1 to 0", reverb ({ 50, 1.0f, 0.2f, 0.7f }, { 50, 0.0f, 0.2f, 0.7f }) },
        { "reverb tail 0 to 1", reverb ({ 50, 1.0f, 0.0f, 0.7f }, { 50, 1.0f, 1.0f, 0.7f }) },
        { "reverb reflection 0 to 1", reverb ({ 50, 1.0f, 0.5f, 0.0f }, { 50, 1.0f, 0.5f, 1.0f }) },
        { "reverb reflection 1 to 0", reverb ({ 50, 1.0f, 0.5f, 1.0f }, { 50, 1.0f, 0.5f, 0.0f }) },
        { "reverb room 1 to 10", reverb ({ 10, 1.0f, 0.2f, 0.7f }, { 100, 1.0f, 0.2f, 0.7f }) },
        { "reverb room 10 to 1", reverb ({ 100, 1.0f, 0.2f, 0.7f }, { 10, 1.0f, 0.2f, 0.7f }) },
    };

    for (const auto& c : cases)
    {
        const double ratio = jumpRatio (c.make());
        RecordProperty (c.name, std::to_string (ratio));
        EXPECT_LE (ratio, 2.0) << c.name;
    }
}
} // namespace cantoria
