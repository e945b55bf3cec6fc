#pragma once

#include "engine/SampleBank.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace cantoria
{
// One ".rks" stream, handed in by whoever owns it; null when missing.
struct BankStream
{
    const void* data = nullptr;
    std::size_t size = 0;

    bool operator== (const BankStream&) const = default;
};

// The streams of the two banks.
struct BankStreams
{
    BankStream left;  // "1_tsl_full_1.rks"
    BankStream right; // "2_tsl_full_2.rks"

    bool operator== (const BankStreams&) const = default;
};

// Both banks, expanded and then only read. Engines share one object through a reference
// count that only host threads touch: the audio thread reads through a plain pointer, so it
// never takes or drops the last reference.
struct SampleBanks
{
    SampleBank leftBank;
    SampleBank rightBank; // its headers choose the recording for both

    // Each bank's frames in the form the voice kernels read with no conversion: as floats (the
    // kernels form each slope from a frame and the next, as the careful read does from the
    // 16-bit ones), up to the end of the last sample and then kFramePadding zeros, which a
    // kernel that loads a whole window past a sample's end may touch but never uses. Filled by
    // widenFrames; empty before.
    struct Frames
    {
        std::vector<float> values;
    };
    Frames leftFrames;
    Frames rightFrames;
    static constexpr int kFramePadding = 128;
};

// Host thread, before the banks are shared: (re)fills the converted frames from the 16-bit ones.
void widenFrames (SampleBanks& banks);

// Host thread. Expands both streams into a new object; a missing stream leaves that bank
// empty.
std::unique_ptr<SampleBanks> expandSampleBanks (const BankStreams& streams);

// Host thread. The banks of these streams, expanded on the first call and handed to every
// later call with the same streams for as long as anyone holds them: a process with dozens of
// instances keeps one copy. The streams must stay unchanged while the process runs (compiled-in
// resources). Null when both streams are missing.
std::shared_ptr<const SampleBanks> sharedSampleBanks (const BankStreams& streams);
} // namespace cantoria
