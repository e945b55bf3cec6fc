#pragma once

#include "engine/Config.h"

#include <cstdint>

namespace cantoria
{
// One recording inside a bank. Field order is part of the format's contract; see RksDecoder.
struct SampleHeader
{
    std::uint8_t rootNote = 0;
    std::uint8_t layerVelocity = 0;
    bool looped = false;
    std::int32_t loopLength = 0;   // written only for looped samples
    double decayFactor = 0.0;      // written only for looped samples; playback ignores it
    double samplePeriod = 0.0;     // seconds per frame
    std::int32_t length = 0;       // playable frames: blocks * 64 - padding
    bool stereo = false;           // playback ignores the second channel
    std::int16_t* data = nullptr;  // first frame inside the bank's memory
    std::int16_t* secondData = nullptr; // never points to storage
};

// An expanded bank: fixed storage, no heap.
struct SampleBank
{
    // Not cleared on creation: a bank created with `new SampleBank` (or inside such an object)
    // leaves the frames its samples do not use untouched, so their pages never become resident.
    // Value-initialised (`SampleBank {}`, make_unique) it is all zeros.
    std::int16_t memory[kBankFrames];
    SampleHeader headers[kMaxSamples] {};
    std::int16_t count = 0;
};
} // namespace cantoria
