#pragma once

#include "engine/Config.h"

#include <array>
#include <cstdint>

namespace cantoria
{
enum class EnvelopeStage : std::int32_t
{
    Attack = 0,
    Decay = 1,
    Sustain = 2,
    Release = 3
};

// One voice slot. Channel index 0 reads rightBank, index 1 leftBank.
struct Voice
{
    bool active = false;
    std::int16_t note = 0;             // transposition already applied
    double gain = 0.0;                 // 0.5 * velocity / 127
    std::uint32_t loopLength[2] {};    // 0: the sample has no usable loop and plays once
    const std::int16_t* start[2] {};   // null: nothing to read on that channel
    const std::int16_t* last[2] {};    // last playable frame
    const double* wideStart[2] {};     // the same frames widened (SampleBanks), null when not widened
    double pitchRatio = 0.0;
    double rateRatio = 0.0;            // recording rate over host rate
    double position[2] {};             // fractional frame of each channel's read point
    EnvelopeStage stage = EnvelopeStage::Attack;
    double envelope = 0.0;
    std::int32_t age = 0;              // samples since start or since last marked; saturates
    bool fastRelease = false;          // release over 0.01 s, ignoring the pedal
};

using VoicePool = std::array<Voice, kVoicesPerPool>;
} // namespace cantoria
