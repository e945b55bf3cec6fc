#include "effects/SosCascade.h"

#include <cmath>

namespace cantoria
{
void SosCascade::setSections (int sectionCount, const float* coefficientTable, const float* gainTable) noexcept
{
    if (sectionCount < 1 || sectionCount > kEqMaxSections || coefficientTable == nullptr || gainTable == nullptr)
    {
        coefficients = nullptr;
        gains = nullptr;
        numSections = 0;
        return;
    }

    coefficients = coefficientTable;
    gains = gainTable;
    numSections = sectionCount;

    for (int k = 0; k < numSections; ++k)
        for (auto& word : state[k])
            word = 0.0f;
}

bool SosCascade::isAtRest() const noexcept
{
    if (numSections <= 0)
        return true;

    if (! (gains[numSections] >= 0.0f) || ! std::isfinite (gains[numSections]))
        return false;

    for (int k = 0; k < numSections; ++k)
        if (state[k][0] != 0.0f || state[k][2] != 0.0f)
            return false;

    return true;
}

void SosCascade::process (float* samples, int count) noexcept
{
    if (numSections <= 0 || samples == nullptr || count <= 0)
        return;

    for (int k = 0; k < numSections; ++k)
    {
        const float* c = coefficients + 6 * k;
        const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[4], a2 = c[5];
        float* s = state[k];
        float z1 = s[0];
        float z2 = s[2];
        float t1 = s[1];
        float t2 = s[3];

        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            float y = b0 * x + z1;

            // Tiny outputs are flushed here, and the (v + 1) - 1 below quantises the state,
            // so long decays never sink into denormals.
            if (std::fabs ((double) y) < 1e-10)
                y = 0.0f;

            t1 = (b1 * x + z2) - a1 * y;
            t2 = b2 * x - a2 * y;
            z1 = (t1 + 1.0f) - 1.0f;
            z2 = (t2 + 1.0f) - 1.0f;
            samples[i] = y;
        }

        s[0] = z1;
        s[1] = t1;
        s[2] = z2;
        s[3] = t2;
    }

    const float outputGain = gains[numSections];

    if (outputGain != 1.0f)
        for (int i = 0; i < count; ++i)
            samples[i] *= outputGain;
}
} // namespace cantoria
