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

// The two banks of a voice's per-bank arrays: the left bank feeds the left output, the right
// bank the right one.
inline constexpr int kLeftBank = 0;
inline constexpr int kRightBank = 1;

// The two outputs of the voice render, named so that a call cannot swap them unseen:
// `{ .left = ..., .right = ... }`.
struct StereoOut
{
    float* left = nullptr;
    float* right = nullptr;
};

// One voice slot. Each per-bank array is indexed by kLeftBank and kRightBank.
struct Voice
{
    bool active = false;
    std::int16_t note = 0;             // transposition already applied
    double gain = 0.0;                 // 0.5 * velocity / 127
    std::uint32_t loopLength[2] {};    // 0: the sample has no usable loop and plays once
    const std::int16_t* start[2] {};   // null: nothing to read on that channel
    const std::int16_t* last[2] {};    // last playable frame
    bool windowed[2] {};               // the bank holds SampleBanks::kFramePadding frames past the sample's end:
                                       // the kernels may load whole windows there
    bool twinChannels = false;         // both channels play samples of the same length and loop (and windows):
                                       // while their read points are equal, they stay equal
    double pitchRatio = 0.0;
    double rateRatio = 0.0;            // recording rate over host rate
    // Each channel's read point in frames, fixed point with kReadPointFraction fraction bits:
    // the read point of the k-th next sample is exactly position + k * step.
    std::uint64_t position[2] {};
    // How the render in pieces with register sums (AVX-512, AVX2) reads the voice, worked out
    // again whenever the bend changes: its step, how its reads are made at each lane width
    // (AVX-512, AVX2; 0: that render never takes the voice inline) and the read point of the
    // last frame. A negative bend: not yet worked out.
    struct PieceReading
    {
        float bend = -1.0f;
        std::uint8_t windows[2] {};
        std::uint64_t step = 0;
        std::uint64_t lastReadPoint = 0;
    };
    PieceReading pieceReading;
    EnvelopeStage stage = EnvelopeStage::Attack;
    double envelope = 0.0;
    std::int32_t age = 0;              // samples since start or since last marked; saturates
    bool fastRelease = false;          // release over 0.01 s, ignoring the pedal
    bool changeover = false;           // leaving a chord change: release over at least kChangeoverSeconds
    bool retaken = false;              // taken back while releasing: an attack of 0 rises over 0.01 s
};

inline constexpr int kReadPointFraction = 32;
inline constexpr double kReadPointUnit = 4294967296.0; // 2^kReadPointFraction

// Read points in frames, for whoever looks at them from outside (tests, tools).
inline double framesOf (std::uint64_t readPoint) noexcept
{
    return (double) readPoint / kReadPointUnit;
}

inline std::uint64_t readPointOf (double frames) noexcept
{
    return (std::uint64_t) (frames * kReadPointUnit + 0.5);
}

using VoicePool = std::array<Voice, kVoicesPerPool>;
} // namespace cantoria
