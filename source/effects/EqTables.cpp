#include "effects/EqTables.h"

namespace cantoria
{
namespace
{
constexpr float lowB1 = 0.99998951f, lowB1b = 2.00001049f, lowB2b = 1.00001049f;

constexpr EqBandTable lowPass (float s1a1, float s2a1, float s2a2, float outputGain)
{
    return { { 1.0f, lowB1, 0.0f, 1.0f, s1a1, 0.0f,
               1.0f, lowB1b, lowB2b, 1.0f, s2a1, s2a2 },
             { 1.0f, 1.0f, outputGain } };
}

constexpr EqBandTable bandPass (float s1a1, float s1a2, float s2a1, float s2a2, float outputGain)
{
    return { { 1.0f, 2.0f, 1.0f, 1.0f, s1a1, s1a2,
               1.0f, -2.0f, 1.0f, 1.0f, s2a1, s2a2 },
             { 1.0f, 1.0f, outputGain } };
}

constexpr EqBandTable highPass (float s1a1, float s2a1, float s2a2, float outputGain,
                                float b1 = -0.99998951f, float b1b = -2.00001049f, float b2b = 1.00001049f)
{
    return { { 1.0f, b1, 0.0f, 1.0f, s1a1, 0.0f,
               1.0f, b1b, b2b, 1.0f, s2a1, s2a2 },
             { 1.0f, 1.0f, outputGain } };
}
} // namespace

const EqRateTables eqTables[kEqSupportedRates] = {
    { 44100,
      lowPass (-0.98230577f, -1.98139048f, 0.98230982f, 2.03e-6f),
      bandPass (-1.89541769f, 0.91573191f, -1.96378589f, 0.96683651f, 0.00246135f),
      highPass (-0.62736195f, -1.79085398f, 0.85654944f, 0.7419557f) },
    { 48000,
      lowPass (-0.98373187f, -1.98295844f, 0.98373502f, 1.58e-6f),
      bandPass (-1.90507615f, 0.92228675f, -1.96691465f, 0.96949327f, 0.00208782f),
      highPass (-0.65268189f, -1.81140852f, 0.86721796f, 0.75994992f) },
    { 88200,
      lowPass (-0.99111402f, -1.99088371f, 0.99111456f, 2.6e-7f),
      bandPass (-1.95169413f, 0.95688862f, -1.98251915f, 0.98328841f, 0.0006342f),
      highPass (-0.79547971f, -1.90792608f, 0.92501009f, 0.86024487f) },
    { 96000,
      lowPass (-0.99183309f, -1.99163854f, 0.99183345f, 2e-7f),
      bandPass (-1.95592594f, 0.96031857f, -1.9839865f, 0.98463625f, 0.00053665f),
      highPass (-0.81056803f, -1.91639698f, 0.9308638f, 0.87071592f) },
    { 176400,
      lowPass (-0.99554718f, -1.99548936f, 0.99554724f, 3e-8f),
      bandPass (-1.97688723f, 0.97820044f, -1.99141717f, 0.99161029f, 0.00016097f),
      // The zeros of this rate's high-pass round differently from the others.
      highPass (-0.89235902f, -1.95735526f, 0.96171117f, 0.92703509f,
                -0.99999237f, -2.00000763f, 1.00000763f) },
    { 192000,
      lowPass (-0.9959082f, -1.99585938f, 0.99590826f, 2e-8f),
      bandPass (-1.97884405f, 0.97995347f, -1.99212623f, 0.99228936f, 0.00013605f),
      highPass (-0.90067673f, -1.96108091f, 0.96476358f, 0.93272018f) },
};

const EqRateTables* findEqTables (int sampleRate) noexcept
{
    for (const auto& tables : eqTables)
        if (tables.sampleRate == sampleRate)
            return &tables;

    return nullptr;
}
} // namespace cantoria
