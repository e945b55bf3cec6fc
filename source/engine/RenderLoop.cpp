#include "engine/OrganEngine.h"

#include "engine/Denormals.h"
#include "engine/RksDecoder.h"
#include "engine/VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The render loop: the voice mix in slices of the working buffers, in segments between the
// MIDI events, then over each whole slice the mix scale, the effect chain, output gain and
// tremolo. Below it reset and the banks.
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

    // A new host rate resets before the events, so that notes starting in this block play.
    const double sampleRate = settings.sampleRate;
    const int rate = usableSampleRate (sampleRate);

    if (rate != storedSampleRate)
        reset (sampleRate);

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        releaseAllVoicesFast();

    takePanelRequests (settings);
    learnArmed = splitLearnPending.load (std::memory_order_acquire);

    if (storedSampleRate <= 0)
    {
        handleMidi (events, settings); // keys and controllers still count
        learnArmed = false;
        fillSilence (left, right, count); // an unusable rate plays silence
        return;
    }

    // Working-buffer slices; each takes the events that fall inside it, and the effects,
    // gain and tremolo then run over the whole slice.
    EventCursor cursor;
    int offset = 0;

    do
    {
        const int sliceLength = std::min (kMaxBlock, count - offset);
        mixSlice (events, cursor, settings, offset, sliceLength, count);

        effects.switchOnCheck (settings.effects.eqOn, sampleRate);
        const float exponent = (settings.mainOut * 40.0f - 30.0f) * 0.05f;
        const auto outputGain = (float) std::pow (10.0, (double) exponent);

        renderSlice (settings, left != nullptr ? left + offset : nullptr, right != nullptr ? right + offset : nullptr,
                     sliceLength, outputGain);
        offset += sliceLength;
    } while (offset < count);

    learnArmed = false;
}

// The voices of one slice into mixRight and mixLeft, rendered up to each event's sample; the
// event then takes effect and the render goes on from there. Events at or past the block's
// end take effect after its last sample.
void OrganEngine::mixSlice (std::span<const MidiEvent> events, EventCursor& cursor, EngineSettings& settings,
                            int sliceStart, int count, int blockLength) noexcept
{
    const bool lastSlice = sliceStart + count >= blockLength;
    const auto dueAt = [&] (const MidiEvent& e) { return std::max (cursor.lastAt, std::clamp (e.sampleOffset, 0, blockLength)); };
    int done = 0;

    for (;;)
    {
        const bool eventDue = cursor.next < events.size() && (lastSlice || dueAt (events[cursor.next]) < sliceStart + count);
        const int until = eventDue ? dueAt (events[cursor.next]) - sliceStart : count;

        if (until > done)
        {
            renderVoices (settings, mixRight + done, mixLeft + done, until - done);
            done = until;
        }

        if (! eventDue)
            break;

        // Every event of that sample, in order.
        const int at = dueAt (events[cursor.next]);
        std::size_t end = cursor.next + 1;

        while (end < events.size() && dueAt (events[end]) == at)
            ++end;

        cursor.lastAt = at;
        handleMidi (events.subspan (cursor.next, end - cursor.next), settings);
        cursor.next = end;
    }
}

void OrganEngine::renderSlice (const EngineSettings& settings, float* left, float* right, int count,
                               float outputGain) noexcept
{
    const double sampleRate = settings.sampleRate;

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
    std::fill (std::begin (lastController), std::end (lastController), (std::uint8_t) 0xff);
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
    forgetHeldKeys();
    std::fill (std::begin (lastController), std::end (lastController), (std::uint8_t) 0xff);
    std::fill (std::begin (parameterNumberSelected), std::end (parameterNumberSelected), false);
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
