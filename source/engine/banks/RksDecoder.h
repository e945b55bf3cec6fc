#pragma once

#include "engine/banks/SampleBank.h"

#include <cstddef>
#include <cstdint>

namespace cantoria
{
// Reads an ".rks" stream: 32-bit little-endian words whose bits are taken from the least
// significant end, a field spilling over into the low end of the next word. That order is
// the same as reading the bytes one after another, low bit first, so the reader works on a
// bit position over the bytes. Only whole words belong to the stream; 1 to 3 trailing
// bytes are ignored. Reading past the end yields zeros and sets failed(), never touching
// memory outside the stream.
class RksBitReader
{
public:
    RksBitReader (const void* stream, std::size_t sizeBytes) noexcept;

    // numBits from 1 to 32; anything else fails.
    std::uint32_t read (int numBits) noexcept;
    void skip (std::uint64_t numBits) noexcept;

    bool failed() const noexcept { return hasFailed; }
    std::uint64_t position() const noexcept { return bitPosition; }
    std::uint64_t bitsLeft() const noexcept { return hasFailed ? 0 : endBit - bitPosition; }

    // Moves to an absolute bit position (at most the end); used to come back to a
    // sample's blocks after a first pass over the stream.
    void seek (std::uint64_t bit) noexcept;

    // Decodes one block of 64 values of `width` bits (1 to 16, else it fails) as differences added to
    // `running`, writing the 64 frames to `out` (or nowhere when `out` is null).
    // Returns false, leaving `out` untouched, when the stream ends inside the block.
    bool readBlock (int width, std::uint16_t& running, std::int16_t* out) noexcept;

private:
    std::uint64_t load64 (std::uint64_t byteIndex) const noexcept;

    const std::uint8_t* bytes;
    std::uint64_t sizeInBytes;
    std::uint64_t endBit;
    std::uint64_t bitPosition = 0;
    bool hasFailed = false;
};

// Expands an ".rks" stream into a bank. Call only while nothing plays from the bank.
//
// - Null stream: false, nothing written.
// - Sample count or total frames of 0: true, the bank left exactly as it was.
// - A stream that does not fit or does not hold together is rejected with false and the
//   bank left exactly as it was: a first pass walks every record and block boundary
//   without writing, and only a stream that passes is expanded. Rejected are a stream
//   that ends inside the header, a record or a block; more than 30 samples; a total-frames
//   field that differs from the sum of blocks x 64 or exceeds the bank's 2,000,000 frames;
//   a sample of zero rate or of fewer than one playable frame; a loop that is empty or
//   longer than its sample (playback would read before the sample's first frame).
// - Headers are written for the stream's samples only; a sample without loop fields keeps
//   the previous loopLength and decayFactor of its header. The padding frames of a last
//   block are stored, so sample i + 1 starts blocks x 64 frames after sample i.
// - Second-channel blocks of a stereo sample are walked over and dropped: the bank keeps
//   one channel and secondData stays null.
[[nodiscard]] bool decodeRks (const void* stream, std::size_t sizeBytes, SampleBank& bank) noexcept;
} // namespace cantoria
