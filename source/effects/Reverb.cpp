#include "effects/Reverb.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace cantoria
{
namespace
{
constexpr int lineLength = kReverbLine;

// Host rates are truncated to whole samples per second. Anything not positive counts as 0;
// absurdly high rates are capped so that no delay in samples overflows an int.
float wholeSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return 0.0f;

    return (float) (int) std::min (sampleRate, 1.0e9);
}

float smoothDelay (float smoothed, float target) noexcept
{
    return (float) ((double) smoothed * 0.9995 + (double) target * 0.0005);
}

// Writes a block after the newest stored samples, wrapping at the end of the line.
void appendToLine (float* line, int writePosition, const float* block, int count) noexcept
{
    const int first = std::min (count, lineLength - writePosition);
    std::memcpy (line + writePosition, block, (size_t) first * sizeof (float));
    std::memcpy (line, block + first, (size_t) (count - first) * sizeof (float));
}

// Position in the line of the sample `delay` samples before the block's sample i, once the
// block has been written. In line order (0 oldest, lineLength - 1 newest) that sample sits at
// lineLength - count + i - delay; a delay reaching beyond the oldest stored sample (very high
// rates with long blocks) reads the oldest one instead.
int readPosition (int oldestPosition, int count, int i, int delay) noexcept
{
    const int inLineOrder = std::clamp (lineLength - count + i - delay, 0, lineLength - 1);
    const int position = oldestPosition + inLineOrder;
    return position >= lineLength ? position - lineLength : position;
}
} // namespace

Reverb::Reverb() noexcept
{
    clear();
}

void Reverb::clear() noexcept
{
    for (auto& comb : combs)
    {
        comb.smoothedDelay = 0.0f;
        std::fill (std::begin (comb.line), std::end (comb.line), 0.0f);
        std::fill (std::begin (comb.output), std::end (comb.output), 0.0f);
        std::fill (std::begin (comb.input), std::end (comb.input), 0.0f);
    }

    for (auto& allPass : allPasses)
    {
        allPass.smoothedDelay = 0.0f;
        std::fill (std::begin (allPass.line), std::end (allPass.line), 0.0f);
        std::fill (std::begin (allPass.delayed), std::end (allPass.delayed), 0.0f);
        std::fill (std::begin (allPass.output), std::end (allPass.output), 0.0f);
        std::fill (std::begin (allPass.input), std::end (allPass.input), 0.0f);
    }

    writePosition = 0;
}

void Reverb::process (float* samples, int count, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept
{
    if (samples == nullptr)
        return;

    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, kMaxBlock);
        processSlice (samples + done, n, roomSizeCode, mix, tail, sampleRate, reflection);
        done += n;
    }
}

void Reverb::processSlice (float* x, int n, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept
{
    // A negative code would ask for delays into the future; the instrument passes 10..100.
    const float roomScale = std::clamp ((float) ((double) roomSizeCode * 0.00294), 0.0f, 0.3f);
    const float fs = wholeSampleRate (sampleRate);

    // After this block's samples are appended, the oldest stored sample sits here.
    const int oldest = (writePosition + n) % lineLength;

    for (int k = 0; k < numCombs; ++k)
    {
        auto& comb = combs[k];
        comb.delayTime = (float) combLengths[k] * roomScale / 1618.0f;
        comb.feedbackGain = (float) ((double) (combGains[k] * reflection) / 0.828);
        const float target = fs * comb.delayTime;

        for (int i = 0; i < n; ++i)
            comb.input[i] = comb.output[i] * comb.feedbackGain + x[i];

        appendToLine (comb.line, writePosition, comb.input, n);

        float smoothed = comb.smoothedDelay;

        for (int i = 0; i < n; ++i)
        {
            smoothed = smoothDelay (smoothed, target);
            comb.output[i] = comb.line[readPosition (oldest, n, i, (int) smoothed)];
        }

        comb.smoothedDelay = smoothed;
    }

    // Every comb reads the block as it came in; only now does the buffer change.
    const float combWeight = 1.0f - tail;

    for (const auto& comb : combs)
        for (int i = 0; i < n; ++i)
            x[i] = ((comb.output[i] * 0.25f) * mix) * combWeight + x[i];

    for (int k = 0; k < numAllPasses; ++k)
    {
        auto& allPass = allPasses[k];
        allPass.delayTime = (float) allPassLengths[k] * roomScale / 1618.0f;
        allPass.feedbackGain = (float) ((double) (allPassGain * reflection) / 0.828);
        allPass.feedForwardGain = allPass.feedbackGain;
        const float target = fs * allPass.delayTime;

        for (int i = 0; i < n; ++i)
            allPass.input[i] = allPass.delayed[i] * allPass.feedbackGain + x[i];

        appendToLine (allPass.line, writePosition, allPass.input, n);

        float smoothed = allPass.smoothedDelay;

        for (int i = 0; i < n; ++i)
        {
            smoothed = smoothDelay (smoothed, target);
            const float v = allPass.line[readPosition (oldest, n, i, (int) smoothed)];
            allPass.delayed[i] = v;
            allPass.output[i] = allPass.input[i] * allPass.feedForwardGain + v;
        }

        allPass.smoothedDelay = smoothed;

        for (int i = 0; i < n; ++i)
            x[i] = ((allPass.output[i] * 0.25f) * mix) * tail + x[i];
    }

    writePosition = oldest;
}
} // namespace cantoria
