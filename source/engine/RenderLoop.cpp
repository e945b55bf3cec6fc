#include "engine/OrganEngine.h"

#include "engine/Denormals.h"
#include "engine/RksDecoder.h"
#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The render loop: MIDI at the block's start, the voice mix in slices of the working buffers,
// the mix scale, the effect chain, output gain and tremolo. Below it reset and the banks.
namespace cantoria
{
namespace
{
// Full scale of a 16-bit frame at gain 0.5 to the working buffers' level.
constexpr float mixScale = 1.5130093e-5f;
// 2 pi rounded to single precision: the tremolo's phase factor.
constexpr double tremoloTwoPi = 6.2831854820251465;

void fillSilence (float* left, float* right, int count) noexcept
{
    for (float* out : { left, right })
        if (out != nullptr && count > 0)
            std::fill (out, out + count, 0.0f);
}
} // namespace

void OrganEngine::render (std::span<const MidiEvent> events, const EngineSettings& blockSettings, float* left,
                          float* right, int count) noexcept CANTORIA_NONBLOCKING
{
    const ScopedFlushDenormals noDenormals;
    count = std::max (count, 0);

    // The events may change parameters (controller map, split learn): the rest of the block
    // follows those changes.
    EngineSettings settings = blockSettings;

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        releaseAllVoicesFast();

    learnArmed = splitLearnPending.load (std::memory_order_acquire);
    handleMidi (events, settings);
    learnArmed = false;

    const double sampleRate = settings.sampleRate;
    const int rate = usableSampleRate (sampleRate);

    if (rate > 0)
        effects.switchOnCheck (settings.effects.eqOn, sampleRate);

    if (rate != storedSampleRate)
        reset (sampleRate);

    if (storedSampleRate <= 0)
    {
        fillSilence (left, right, count); // an unusable rate plays silence
        return;
    }

    const float exponent = (settings.mainOut * 40.0f - 30.0f) * 0.05f;
    const auto outputGain = (float) std::pow (10.0, (double) exponent);

    // Longer blocks than the working buffers go in slices; MIDI was taken up once above.
    for (int offset = 0; offset < count; offset += kMaxBlock)
        renderSlice (settings, left != nullptr ? left + offset : nullptr, right != nullptr ? right + offset : nullptr,
                     std::min (kMaxBlock, count - offset), outputGain);
}

void OrganEngine::renderSlice (const EngineSettings& settings, float* left, float* right, int count,
                               float outputGain) noexcept
{
    const double sampleRate = settings.sampleRate;
    renderVoices (settings, mixRight, mixLeft, count);

    for (int i = 0; i < count; ++i)
    {
        mixLeft[i] *= mixScale;
        mixRight[i] *= mixScale;
    }

    effects.process (mixLeft, mixRight, count, settings.effects, sampleRate);

    for (int i = 0; i < count; ++i)
        mixLeft[i] *= outputGain;

    for (int i = 0; i < count; ++i)
        mixRight[i] *= outputGain;

    for (int i = 0; i < count; ++i)
    {
        double gainLeft = 1.0;
        double gainRight = 1.0;

        if (settings.tremOn)
        {
            tremoloPhase += (float) (settings.tremSpeed / sampleRate);

            if (tremoloPhase > 1.0)
                tremoloPhase -= std::floor (tremoloPhase); // one cycle for every ordinary speed

            const double a = (std::sin (tremoloPhase * tremoloTwoPi) + 1.0) * 0.5;
            const float depth = settings.tremAmplitude;
            gainLeft = 1.0 - depth * a;
            gainRight = settings.tremStereo ? 1.0 - (1.0 - a) * depth : gainLeft; // right dips where left peaks
        }

        mixLeft[i] = (float) (mixLeft[i] * gainLeft);
        mixRight[i] = (float) (mixRight[i] * gainRight);
    }

    if (left != nullptr)
        std::memcpy (left, mixLeft, sizeof (float) * (size_t) count);

    if (right != nullptr)
        std::memcpy (right, mixRight, sizeof (float) * (size_t) count);
}

//==============================================================================
OrganEngine::OrganEngine() : wideLanes (kernels::cpuHasWideLanes())
{
}

int OrganEngine::usableSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate >= (double) kMinSampleRate && sampleRate < (double) kMaxSampleRate + 1.0))
        return 0;

    return (int) sampleRate;
}

void OrganEngine::reset (double sampleRate)
{
    clearVoices (melodyVoices);
    clearVoices (chordVoices);
    sustainPedal = false;
    tremoloPhase = 0.0;
    storedSampleRate = usableSampleRate (sampleRate);
    effects.reset (storedSampleRate);
}

bool OrganEngine::loadSampleBanks (const BankStreams& streams)
{
    clearVoices (melodyVoices);
    clearVoices (chordVoices);

    // A missing stream leaves its bank as it was; an empty bank plays silence.
    if (streams.right != nullptr && streams.rightSize > 0)
        decodeRks (streams.right, streams.rightSize, rightBank);

    if (streams.left != nullptr && streams.leftSize > 0)
        decodeRks (streams.left, streams.leftSize, leftBank);

    return true;
}
} // namespace cantoria
