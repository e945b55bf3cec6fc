#pragma once

#include <random>
#include <vector>

namespace cantoria::test
{
// Reproducible white noise in ±0.5, the input most effect and engine tests start from.
inline std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) length);
    for (auto& s : v)
        s = dist (rng);
    return v;
}
} // namespace cantoria::test
