#pragma once

#include "effects/EffectLimits.h"
#include "effects/Glide.h"

#include <vector>

namespace cantoria
{
// Block-based reverberator: four parallel combs, then three all-passes in series. Every stage
// glides its delay towards a target set by the room size, takes its feedback from the previous
// block, and adds its weighted output to the dry signal in place. Mono.
//
// The seven delay lines are circular: each block writes its samples after the newest ones
// instead of moving the whole line, which gives the same output at a cost that no longer
// depends on the host's block size.
class Reverb
{
public:
    // Lines long enough for every rate (kReverbLine), until prepare() sizes them.
    Reverb();

    // Host thread, never while process runs: sizes the lines for this rate (allocates) and
    // clears. They then hold the longest delay at that rate behind the longest slice, so the
    // output is the same as with lines for every rate; a higher rate arriving without a new
    // prepare reads the oldest stored sample for delays that reach beyond.
    void prepare (double sampleRate);

    // Silent lines and blocks; every smoothed delay back to 0; the next mix, tail and
    // reflection are taken at once.
    void clear() noexcept;

    int getLineLength() const noexcept { return lineLength; }

    // roomSizeCode is the room size times ten (10..100). Blocks longer than kMaxBlock are
    // taken in slices. The room size glides through the smoothed delays; a new mix, tail or
    // reflection glides there over 20 ms.
    void process (float* samples, int count, int roomSizeCode, float mix, float tail, double sampleRate, float reflection) noexcept;

    // Seconds for the reverb's own sound to fall 60 dB once its input stops, for these
    // settings, estimated from the stages' feedback gains and loop delays (each loop also
    // waits one host block, so give the longest block expected), capped at kMaxTailSeconds.
    // 0 when nothing of the reverb is heard (mix 0). Pure: any thread.
    static double tailSeconds (int roomSizeCode, float mix, float tail, float reflection, double sampleRate,
                               int blockLength) noexcept;

    static constexpr double kMaxTailSeconds = 60.0;

    static constexpr int numCombs = 4;
    static constexpr int numAllPasses = 3;
    static constexpr int combLengths[numCombs] { 1116, 1356, 1422, 1617 };
    static constexpr float combGains[numCombs] { 0.805f, 0.827f, 0.783f, 0.764f };
    static constexpr int allPassLengths[numAllPasses] { 225, 341, 441 };
    static constexpr float allPassGain = 0.7f;

private:
    struct Comb
    {
        float delayTime = 0.0f;
        float feedbackGain = 0.0f;
        float smoothedDelay = 0.0f;
        std::vector<float> line;
        float output[kMaxBlock] {}; // this block's output; the next block's feedback
        float input[kMaxBlock] {};
    };

    struct AllPass
    {
        float delayTime = 0.0f;
        float feedbackGain = 0.0f;
        float feedForwardGain = 0.0f;
        float smoothedDelay = 0.0f;
        std::vector<float> line;
        float delayed[kMaxBlock] {}; // this block's delayed samples; the next block's feedback
        float output[kMaxBlock] {};
        float input[kMaxBlock] {};
    };

    void processSlice (float* samples, int count, int roomSizeCode, double sampleRate) noexcept;
    void resizeLines (int length);

    Comb combs[numCombs];
    AllPass allPasses[numAllPasses];

    // All seven lines advance together: this is where the next block's first sample goes,
    // which is also where the oldest stored sample sits.
    int writePosition = 0;
    int lineLength = kReverbLine;

    Glide mixGlide, tailGlide, reflectionGlide;
    // Per-sample values of the current slice while any of them glides.
    float mixes[kMaxBlock] {};
    float combWeights[kMaxBlock] {};
    float tails[kMaxBlock] {};
    float reflections[kMaxBlock] {};
};
} // namespace cantoria
