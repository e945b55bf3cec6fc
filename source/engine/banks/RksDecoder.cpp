/*
 * Decodes an ".rks" stream into a SampleBank. RksBitReader keeps one bit position over the
 * stream's whole 32-bit words, and any read past the end sets a sticky failure flag. decodeRks
 * makes two passes with one reader. The first pass reads the header and every record, checks them,
 * and skips over each block by its width code without writing anything. The second pass seeks back
 * to each sample's first block, decodes its first-channel blocks into contiguous bank memory and
 * fills that sample's header.
 */
#include "engine/banks/RksDecoder.h"

#include "engine/banks/RksFormat.h"

namespace cantoria
{
using namespace rksFormat;

namespace
{
// Little-endian 8-byte load; compilers turn this into one unaligned load.
inline std::uint64_t loadLittleEndian64 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint64_t> (p[0])
         | static_cast<std::uint64_t> (p[1]) << 8
         | static_cast<std::uint64_t> (p[2]) << 16
         | static_cast<std::uint64_t> (p[3]) << 24
         | static_cast<std::uint64_t> (p[4]) << 32
         | static_cast<std::uint64_t> (p[5]) << 40
         | static_cast<std::uint64_t> (p[6]) << 48
         | static_cast<std::uint64_t> (p[7]) << 56;
}

// Raw w-bit value to a signed difference, kept modulo 2^16 because the running value wraps.
// For w >= 2 values above 2^(w-1) are negative; for w = 1 the raw 1 means -1.
inline std::uint16_t foldedDifference (std::uint32_t raw, std::uint32_t threshold, int width) noexcept
{
    // With width 4 the threshold is 8, so raw 9 gives 9 - 16 = -7 (stored as 65529) and raw 8
    // stays +8, which makes the range -7 to +8. With width 1 the threshold is 0, so raw 1 gives
    // -1.
    return static_cast<std::uint16_t> (raw - (raw > threshold ? (1u << width) : 0u));
}

inline std::uint32_t foldThreshold (int width) noexcept
{
    // A threshold of 0 at width 1 means every nonzero raw value is negative.
    return width == 1 ? 0u : 1u << (width - 1);
}
} // namespace

// The size is rounded down to whole 4-byte words: 10 bytes become 8 bytes and endBit becomes 64. A
// null stream gets size 0, so every read fails.
RksBitReader::RksBitReader (const void* stream, std::size_t sizeBytes) noexcept
    : bytes (static_cast<const std::uint8_t*> (stream)),
      sizeInBytes (stream == nullptr ? 0 : (static_cast<std::uint64_t> (sizeBytes) / 4) * 4),
      endBit (sizeInBytes * 8)
{
}

std::uint64_t RksBitReader::load64 (std::uint64_t byteIndex) const noexcept
{
    // The fast path runs only when all 8 bytes lie inside the stream. Otherwise bytes are gathered
    // one at a time and the missing high bytes stay zero.
    if (byteIndex + 8 <= sizeInBytes)
        return loadLittleEndian64 (bytes + byteIndex);

    std::uint64_t value = 0;

    for (std::uint64_t i = 0; i < 8 && byteIndex + i < sizeInBytes; ++i)
        value |= static_cast<std::uint64_t> (bytes[byteIndex + i]) << (8 * i);

    return value;
}

std::uint32_t RksBitReader::read (int numBits) noexcept
{
    // bitPosition never exceeds endBit, so the subtraction cannot wrap. Failure is sticky and pins
    // the position to the end, which makes later reads fail too and return 0.
    if (hasFailed || numBits < 1 || numBits > 32 || static_cast<std::uint64_t> (numBits) > endBit - bitPosition)
    {
        hasFailed = true;
        bitPosition = endBit;
        return 0;
    }

    // At most 7 + 32 bits are needed, so one 64-bit load always covers the field.
    const auto word = load64 (bitPosition >> 3) >> (bitPosition & 7);
    bitPosition += static_cast<std::uint64_t> (numBits);
    // The mask is built in 64 bits, so numBits = 32 gives 2^32 - 1 without an undefined shift.
    return static_cast<std::uint32_t> (word & ((std::uint64_t { 1 } << numBits) - 1));
}

void RksBitReader::skip (std::uint64_t numBits) noexcept
{
    if (hasFailed || numBits > endBit - bitPosition)
    {
        hasFailed = true;
        bitPosition = endBit;
        return;
    }

    bitPosition += numBits;
}

void RksBitReader::seek (std::uint64_t bit) noexcept
{
    // Clamps only; a failed reader stays failed.
    bitPosition = bit < endBit ? bit : endBit;
}

bool RksBitReader::readBlock (int width, std::uint16_t& running, std::int16_t* out) noexcept
{
    // An invalid width yields all-ones bits, which always exceeds the bits left and so forces
    // failure. Width 16 needs 64 x 16 = 1024 bits.
    const auto blockBits = width >= 1 && width <= kMaxWidth ? static_cast<std::uint64_t> (kBlockFrames * width) : ~std::uint64_t { 0 };

    if (hasFailed || blockBits > endBit - bitPosition)
    {
        hasFailed = true;
        bitPosition = endBit;
        return false;
    }

    const auto mask = (std::uint64_t { 1 } << width) - 1;
    const auto threshold = foldThreshold (width);
    auto value = running;
    auto bit = bitPosition;

    // The hot loop: once the block's last 64-bit load is known to lie inside the stream,
    // the values are read without further checks.
    if (((bit + blockBits) >> 3) + 8 <= sizeInBytes)
    {
        if (out != nullptr)
        {
            // The fast-path condition tests the block's end position, which is past the last
            // value's start, so it is a conservative bound on the last load.
            for (int i = 0; i < kBlockFrames; ++i, bit += static_cast<std::uint64_t> (width))
            {
                const auto raw = static_cast<std::uint32_t> ((loadLittleEndian64 (bytes + (bit >> 3)) >> (bit & 7)) & mask);
                value = static_cast<std::uint16_t> (value + foldedDifference (raw, threshold, width));
                out[i] = static_cast<std::int16_t> (value);
            }
        }
        else
        {
            for (int i = 0; i < kBlockFrames; ++i, bit += static_cast<std::uint64_t> (width))
            {
                const auto raw = static_cast<std::uint32_t> ((loadLittleEndian64 (bytes + (bit >> 3)) >> (bit & 7)) & mask);
                value = static_cast<std::uint16_t> (value + foldedDifference (raw, threshold, width));
            }
        }
    }
    else
    {
        for (int i = 0; i < kBlockFrames; ++i, bit += static_cast<std::uint64_t> (width))
        {
            // load64 zero-fills past sizeInBytes, so near the end a value is assembled from the
            // bytes that remain.
            const auto raw = static_cast<std::uint32_t> ((load64 (bit >> 3) >> (bit & 7)) & mask);
            value = static_cast<std::uint16_t> (value + foldedDifference (raw, threshold, width));

            if (out != nullptr)
                out[i] = static_cast<std::int16_t> (value);
        }
    }

    // Position and running value are committed only after the whole block is read, so a failed
    // call leaves both unchanged.
    bitPosition = bit;
    running = value;
    return true;
}

bool decodeRks (const void* stream, std::size_t sizeBytes, SampleBank& bank) noexcept
{
    if (stream == nullptr)
        return false;

    RksBitReader reader (stream, sizeBytes);

    // Failure is sticky, so a single check after the header reads is enough.
    const auto count = reader.read (kSampleCountBits);
    const auto totalFrames = reader.read (kTotalFramesBits);
    reader.skip (kReservedBitsInAll);

    if (reader.failed())
        return false;

    // Returns true without touching the bank, so bank.count keeps its previous value.
    if (count == 0 || totalFrames == 0)
        return true;

    if (count > static_cast<std::uint32_t> (kMaxSamples) || totalFrames > static_cast<std::uint32_t> (kBankFrames))
        return false;

    struct Record
    {
        std::uint32_t looped, rootNote, layerVelocity, rate, blocks, stereo;
        std::uint32_t loopLength, decay, padding;
        std::uint64_t firstBlockBit;
    };

    // Holds up to kMaxSamples records; the check above keeps i within range.
    Record records[kMaxSamples];
    std::uint64_t framesSoFar = 0;

    // First pass: read every record and walk its blocks by their width codes without
    // decoding, so nothing is written unless the whole stream fits the bank. Checking the
    // running frame sum against the declared total first also bounds the walk.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto& r = records[i];
        r.looped = reader.read (kLoopedBits);
        r.rootNote = reader.read (kRootNoteBits);
        r.layerVelocity = reader.read (kVelocityBits);
        r.rate = reader.read (kRateBits);
        r.blocks = reader.read (kBlocksBits);
        r.stereo = reader.read (kStereoBits);
        // The loop fields exist only in a looped record; an unlooped one reads no bits for them.
        r.loopLength = r.looped != 0 ? reader.read (kLoopLengthBits) : 0;
        r.decay = r.looped != 0 ? reader.read (kDecayBits) : 0;
        r.padding = r.looped != 0 ? reader.read (kPaddingBits) : 0;
        r.firstBlockBit = reader.position();

        if (reader.failed())
            return false;

        // Three blocks store 192 frames; with padding 10 the playable length is 182.
        const auto storedFrames = static_cast<std::uint64_t> (r.blocks) * kBlockFrames;
        framesSoFar += storedFrames;

        // Checking the frame sum before walking bounds the block walk, since the total is at most
        // kBankFrames.
        if (framesSoFar > totalFrames)
            return false;

        const auto length = static_cast<std::int64_t> (storedFrames) - static_cast<std::int64_t> (r.padding);

        if (r.rate == 0 || length < 1)
            return false;

        if (r.looped != 0 && (r.loopLength == 0 || static_cast<std::int64_t> (r.loopLength) > length))
            return false;

        // A stereo sample's second-channel blocks are interleaved with its first-channel blocks,
        // so twice as many are walked.
        const auto blocksToWalk = r.blocks * (r.stereo != 0 ? 2u : 1u);

        // A width code from 0 to 15 means a width of 1 to 16 bits. For example, code 3 skips 64 x
        // 4 = 256 bits.
        for (std::uint32_t b = 0; b < blocksToWalk && ! reader.failed(); ++b)
            reader.skip (static_cast<std::uint64_t> (kBlockFrames) * (reader.read (kWidthCodeBits) + 1));

        if (reader.failed())
            return false;
    }

    // A total larger than the sum would leave declared frames undecoded, so only exact equality is
    // accepted.
    if (framesSoFar != totalFrames)
        return false;

    // Second pass: the stream is known to fit, so this cannot fail part-way.
    std::int16_t* write = bank.memory;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto& r = records[i];
        auto& header = bank.headers[i];
        // Samples are packed back to back, so each one's data starts where the previous one's
        // stored blocks ended.
        header.data = write;

        reader.seek (r.firstBlockBit);
        // Each sample's running value starts at 0 and carries across its first-channel blocks.
        // Skipped second-channel blocks never change it.
        std::uint16_t running = 0;

        for (std::uint32_t b = 0; b < r.blocks; ++b)
        {
            // The return value is ignored because the first pass already walked these same bits.
            // The width code must be read immediately before its block.
            reader.readBlock (static_cast<int> (reader.read (kWidthCodeBits)) + 1, running, write);
            write += kBlockFrames;

            if (r.stereo != 0)
                reader.skip (static_cast<std::uint64_t> (kBlockFrames) * (reader.read (kWidthCodeBits) + 1));
        }

        header.rootNote = static_cast<std::uint8_t> (r.rootNote);
        header.layerVelocity = static_cast<std::uint8_t> (r.layerVelocity);
        header.samplePeriod = 1.0 / static_cast<double> (r.rate);
        // The first pass guaranteed this value is at least 1.
        header.length = static_cast<std::int32_t> (r.blocks * kBlockFrames - r.padding);
        header.stereo = r.stereo != 0;
        header.secondData = nullptr;
        header.looped = r.looped != 0;

        if (header.looped)
        {
            // The decay factor is 1 - decay / 1000000, so decay 500 gives 0.9995.
            header.loopLength = static_cast<std::int32_t> (r.loopLength);
            // Single precision on purpose: that is how the factor has always been computed.
            header.decayFactor = static_cast<double> (1.0f - static_cast<float> (r.decay) / 1000000.0f);
        }
    }

    // Set last, after every header is written; count is at most kMaxSamples, so it fits int16.
    bank.count = static_cast<std::int16_t> (count);
    return true;
}
} // namespace cantoria
