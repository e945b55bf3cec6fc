#pragma once

#include "engine/banks/SampleBank.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

// How one bank's stream fared when it was expanded.
enum class BankLoad : std::uint8_t
{
    loaded,  // decoded, with samples
    missing, // no stream was given
    damaged, // the decoder rejected the stream: the bank is empty
    empty    // a well-formed stream without samples
};

// Both banks, expanded and then only read. Engines share one object through a reference
// count that only host threads touch: the audio thread reads through a plain pointer, so it
// never takes or drops the last reference.
struct SampleBanks
{
    SampleBank leftBank;
    SampleBank rightBank; // its headers choose the recording for both
    BankLoad leftLoad = BankLoad::missing;
    BankLoad rightLoad = BankLoad::missing;

    // Frames after each bank's last sample that expandSampleBanks writes as zeros (as far as the
    // bank reaches): a kernel that loads a whole window past a sample's end may touch them but
    // never uses them. A voice whose sample leaves less room before the bank's end reads
    // without windows.
    static constexpr int kFramePadding = 128;
};

// Host thread. Expands both streams into a new object; a missing or damaged stream leaves that
// bank empty, and its BankLoad says why.
[[nodiscard]] std::unique_ptr<SampleBanks> expandSampleBanks (const BankStreams& streams);

// What failed, in a sentence for the log and the editor, naming each bank that did not load
// and why; empty when both loaded.
std::string describeBankLoads (BankLoad left, BankLoad right);

// Host thread. The banks of these streams, expanded on the first call and handed to every
// later call with the same streams for as long as anyone holds them: a process with dozens of
// instances keeps one copy. The streams must stay unchanged while the process runs (compiled-in
// resources). Null when both streams are missing.
[[nodiscard]] std::shared_ptr<const SampleBanks> sharedSampleBanks (const BankStreams& streams);
} // namespace cantoria
