/*
 * Tests the RKS decoder, first on bit streams built here by an independent writer, then on the two
 * banks shipped as binary data. makeStream lays out the header, the per-sample records and the
 * 64-frame delta blocks, and it can misstate the count, total or blocks fields to build invalid
 * streams. decodeRks fills a SampleBank, and sameBank compares the result with a marked reference
 * to show that every failed decode left the bank untouched. The shipped-bank tests check each
 * record's layout and measure each loop's pitch by autocorrelation.
 */
#include "engine/banks/RksDecoder.h"
#include "engine/banks/RksFormat.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace cantoria;

namespace
{
// A deliberately naive writer, independent of the encoder in tools/: low bits first into
// 32-bit little-endian words, so the tests also pin the bit order down.
struct BitWriter
{
    std::vector<std::uint8_t> bytes;
    std::uint64_t bitCount = 0;

    // Whenever the bit count reaches a multiple of 32, a zeroed 4-byte word is appended first, so
    // the output is always whole words. Bit n lands in byte n / 8 at bit n % 8, which makes each
    // word little-endian with its lowest bits written first.
    void write (std::uint64_t value, int numBits)
    {
        for (int i = 0; i < numBits; ++i, ++bitCount)
        {
            if (bitCount % 32 == 0)
                bytes.insert (bytes.end(), 4, 0);

            if ((value >> i) & 1)
                bytes[bitCount / 8] |= static_cast<std::uint8_t> (1u << (bitCount % 8));
        }
    }
};

struct Block
{
    int code = 0;                       // width - 1
    std::vector<std::uint32_t> raw;     // the first values; the rest of the 64 are raw 0
};

// The defaults make a valid looped mono record: one all-zero block of 64 frames with a loop of 32.
struct Sample
{
    bool looped = true;
    int rootNote = 60;
    int velocity = 70;
    int rate = 48000;
    bool stereo = false;
    int loopLength = 32;
    int decay = 0;
    int padding = 0;
    std::vector<Block> blocks { Block {} };
    std::vector<Block> second;          // second-channel blocks of a stereo sample
    int blocksField = -1;               // overrides the blocks field when >= 0
};

struct StreamLayout
{
    std::vector<Sample> samples;
    long long countField = -1;          // overrides the sample count when >= 0
    long long totalField = -1;          // overrides the total frames when >= 0
};

// A block is a 4-bit width code followed by exactly 64 values of code + 1 bits each. Missing raw
// values are written as 0, so a 16-bit block takes 4 + 1024 bits.
void writeBlock (BitWriter& w, const Block& b)
{
    w.write (static_cast<std::uint64_t> (b.code), 4);

    for (int i = 0; i < rksFormat::kBlockFrames; ++i)
        w.write (i < static_cast<int> (b.raw.size()) ? b.raw[static_cast<std::size_t> (i)] : 0u, b.code + 1);
}

// Returns the stream and, through `boundaries`, the bit position after every field.
std::vector<std::uint8_t> makeStream (const StreamLayout& layout, std::vector<std::uint64_t>* boundaries = nullptr)
{
    BitWriter w;
    auto field = [&] (std::uint64_t value, int bits)
    {
        w.write (value, bits);
        if (boundaries != nullptr)
            boundaries->push_back (w.bitCount);
    };

    // The total-frames field counts 64 frames per block and uses the overridden blocks field when
    // one is given, so a false blocks field still gets a matching total unless totalField
    // overrides that too.
    long long total = 0;
    for (auto& s : layout.samples)
        total += 64LL * (s.blocksField >= 0 ? s.blocksField : static_cast<long long> (s.blocks.size()));

    field (static_cast<std::uint64_t> (layout.countField >= 0 ? layout.countField : static_cast<long long> (layout.samples.size())), 8);
    field (static_cast<std::uint64_t> (layout.totalField >= 0 ? layout.totalField : total), 32);
    // Three fixed header fields, written with the same values in every stream.
    field (3, 8);
    field (1, 24);
    field (1, 30);

    for (auto& s : layout.samples)
    {
        field (s.looped ? 1 : 0, 1);
        field (static_cast<std::uint64_t> (s.rootNote), 8);
        field (static_cast<std::uint64_t> (s.velocity), 8);
        field (static_cast<std::uint64_t> (s.rate), 17);
        // Only this field follows blocksField; the blocks written below are always s.blocks.
        field (static_cast<std::uint64_t> (s.blocksField >= 0 ? s.blocksField : static_cast<int> (s.blocks.size())), 20);
        field (s.stereo ? 1 : 0, 1);

        // Loop length, decay and padding are written only for looped samples, so an unlooped
        // record has none of them.
        if (s.looped)
        {
            field (static_cast<std::uint64_t> (s.loopLength), 19);
            field (static_cast<std::uint64_t> (s.decay), 20);
            field (static_cast<std::uint64_t> (s.padding), 7);
        }

        for (std::size_t b = 0; b < s.blocks.size(); ++b)
        {
            writeBlock (w, s.blocks[b]);
            if (boundaries != nullptr)
                boundaries->push_back (w.bitCount);

            // In a stereo record, each first-channel block is followed by its second-channel
            // block; where no second block is given, a default all-zero width-1 block is written.
            if (s.stereo)
            {
                writeBlock (w, b < s.second.size() ? s.second[b] : Block {});
                if (boundaries != nullptr)
                    boundaries->push_back (w.bitCount);
            }
        }
    }

    return w.bytes;
}

Block constantStep (int code, std::uint32_t raw)
{
    return { code, std::vector<std::uint32_t> (64, raw) };
}

// A bank filled with recognisable contents, to see that a call left it alone.
std::unique_ptr<SampleBank> makeMarkedBank()
{
    // Memory holds i × 7 truncated to 16 bits, and each header gets values tied to its index, so
    // any write by a failed decode shows up in sameBank.
    auto bank = std::make_unique<SampleBank>();
    for (int i = 0; i < kBankFrames; ++i)
        bank->memory[i] = static_cast<std::int16_t> (i * 7);

    for (int i = 0; i < kMaxSamples; ++i)
    {
        auto& h = bank->headers[i];
        h.rootNote = static_cast<std::uint8_t> (i + 1);
        h.layerVelocity = 99;
        h.looped = true;
        h.loopLength = 1234 + i;
        h.decayFactor = 0.5;
        h.samplePeriod = 0.25;
        h.length = 5000 + i;
        h.data = bank->memory + 100 * i;
    }

    // A count of 7 lets the empty-stream cases show that the count was not reset.
    bank->count = 7;
    return bank;
}

// Field by field: the headers' padding bytes are not part of the comparison. Pointers are
// compared as offsets because the two banks live at different addresses.
bool sameBank (const SampleBank& a, const SampleBank& b)
{
    if (a.count != b.count || std::memcmp (a.memory, b.memory, sizeof (a.memory)) != 0)
        return false;

    for (int i = 0; i < kMaxSamples; ++i)
    {
        const auto& x = a.headers[i];
        const auto& y = b.headers[i];

        if (x.rootNote != y.rootNote || x.layerVelocity != y.layerVelocity || x.looped != y.looped
            || x.loopLength != y.loopLength || x.decayFactor != y.decayFactor || x.samplePeriod != y.samplePeriod
            || x.length != y.length || x.stereo != y.stereo || (x.data - a.memory) != (y.data - b.memory)
            || (x.data == nullptr) != (y.data == nullptr) || x.secondData != y.secondData)
            return false;
    }

    return true;
}

std::vector<std::int16_t> framesOf (const SampleBank& bank, int index)
{
    const auto& h = bank.headers[index];
    return { h.data, h.data + h.length };
}
} // namespace

//==============================================================================
TEST (RksBitReader, ReadsLowBitsFirstAcrossWordsAndStopsAtTheEnd)
{
    // Words 0x89abcdef and 0x01234567, little-endian.
    const std::uint8_t words[] { 0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01, 0xff, 0xff, 0xff };

    // Given 8 of the 11 bytes, the reader sees exactly two words. The first read takes the low
    // nibble of 0xef, and the next 8 bits are bits 4 to 11 of 0x89abcdef, which is 0xde.
    RksBitReader reader (words, 8);
    EXPECT_EQ (reader.read (4), 0xfu);
    EXPECT_EQ (reader.read (8), 0xdeu);
    EXPECT_EQ (reader.read (24), 0x789abcu); // 20 bits from the first word, 4 from the second
    EXPECT_EQ (reader.bitsLeft(), 28u);
    EXPECT_EQ (reader.read (28), 0x0123456u);
    EXPECT_FALSE (reader.failed());
    // Reading past the end returns 0, sets the failed flag and leaves no bits.
    EXPECT_EQ (reader.read (1), 0u);
    EXPECT_TRUE (reader.failed());
    EXPECT_EQ (reader.bitsLeft(), 0u);

    // A partial last word is not part of the stream.
    RksBitReader partial (words, sizeof (words));
    EXPECT_EQ (partial.bitsLeft(), 64u);
    // Eleven bytes give 64 bits. After skipping 60, a read of 8 would reach bit 68, so it fails.
    partial.skip (60);
    EXPECT_EQ (partial.read (8), 0u);
    EXPECT_TRUE (partial.failed());

    RksBitReader full (words, 8);
    EXPECT_EQ (full.read (32), 0x89abcdefu);
    // With nothing left, even a read of 0 bits must report failure.
    EXPECT_EQ (full.read (0), 0u);
    EXPECT_TRUE (full.failed());
}

//==============================================================================
TEST (RksDecoder, NullStreamAndEmptyStreamsLeaveTheBankAlone)
{
    auto reference = makeMarkedBank();
    auto bank = makeMarkedBank();

    // A null pointer is rejected, and nothing in the bank changes.
    EXPECT_FALSE (decodeRks (nullptr, 1000, *bank));
    EXPECT_TRUE (sameBank (*bank, *reference));

    struct Case { const char* name; StreamLayout layout; };
    // A count of 0 or a total of 0 is accepted: decodeRks returns true, yet the bank, count 7
    // included, stays as it was.
    const Case cases[] {
        { "count 0", { { Sample {} }, 0, -1 } },
        { "total frames 0", { { Sample {} }, -1, 0 } },
        { "count 0 without records", { {}, 0, 0 } },
    };

    for (auto& c : cases)
    {
        const auto stream = makeStream (c.layout);
        EXPECT_TRUE (decodeRks (stream.data(), stream.size(), *bank)) << c.name;
        EXPECT_TRUE (sameBank (*bank, *reference)) << c.name;
    }
}

TEST (RksDecoder, FoldsRawValuesAndWrapsTheRunningValue)
{
    struct Case
    {
        const char* name;
        int code;
        std::vector<std::uint32_t> raw;
        std::vector<int> frames;
    };

    // At width 1, raw 1 is -1. For widths above 1, the traced cases take raw values up to 2^(w-1)
    // as positive and larger ones as raw - 2^w (for example, 9 at width 4 is -7). Each step is
    // added to a running 16-bit value, so 32767 + 1 wraps to -32768.
    const Case cases[] {
        { "width 1: 0 is 0, 1 is -1", 0, { 0, 1, 1, 0, 1 }, { 0, -1, -2, -2, -3 } },
        { "width 2: 2 is +2, 3 is -1", 1, { 2, 3, 1, 0 }, { 2, 1, 2, 2 } },
        { "width 4: 8 is +8, 9 is -7, 15 is -1", 3, { 8, 9, 15, 7 }, { 8, 1, 0, 7 } },
        { "width 16: 32768 is +32768 and wraps", 15, { 32768, 1, 65535 }, { -32768, -32767, -32768 } },
        { "width 16: 32767 + 1 wraps to -32768", 15, { 32767, 1, 32769 }, { 32767, -32768, 1 } },
        { "width 16: both extremes", 15, { 32769, 32767 }, { -32767, 0 } },
        { "width 13 straddles words", 12, { 4096, 4097, 8191, 1 }, { 4096, 1, 0, 1 } },
    };

    auto bank = std::make_unique<SampleBank>();

    for (auto& c : cases)
    {
        Sample s;
        s.blocks = { { c.code, c.raw } };
        // A default looped record with a loop of 32 wraps the one block under test.
        const auto stream = makeStream ({ { s } });

        ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *bank)) << c.name;
        ASSERT_EQ (bank->count, 1) << c.name;

        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ (bank->headers[0].data[i], c.frames[i]) << c.name << ", frame " << i;

        // The rest of the block is raw 0: the value holds.
        EXPECT_EQ (bank->headers[0].data[63], c.frames.back()) << c.name;
    }
}

TEST (RksDecoder, RunningValueCarriesAcrossBlocksAndRestartsPerSample)
{
    Sample first;
    // Width 3 with step +1 ends the first block at 64, and width 3 with step +2 ends the second at
    // 64 + 128 = 192. A width-1 block whose first raw value 1 means -1 then holds 191.
    first.blocks = { constantStep (2, 1), constantStep (2, 2), { 0, { 1 } } };
    first.loopLength = 64;
    Sample second;
    // Width 4 with raw 15 is -1 per frame. The second sample starts again from 0, so it reads -1
    // down to -64.
    second.blocks = { constantStep (3, 15) };
    second.loopLength = 64;

    auto bank = std::make_unique<SampleBank>();
    const auto stream = makeStream ({ { first, second } });
    ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *bank));
    ASSERT_EQ (bank->count, 2);

    const auto a = framesOf (*bank, 0);
    ASSERT_EQ (a.size(), 192u);
    EXPECT_EQ (a[0], 1);
    EXPECT_EQ (a[63], 64);
    EXPECT_EQ (a[64], 66);
    EXPECT_EQ (a[127], 192);
    EXPECT_EQ (a[128], 191);
    EXPECT_EQ (a[191], 191);

    const auto b = framesOf (*bank, 1);
    EXPECT_EQ (b[0], -1);
    EXPECT_EQ (b[63], -64);
    // Samples are packed back to back: the second starts 192 frames after the first.
    EXPECT_EQ (bank->headers[1].data, bank->headers[0].data + 192);
}

TEST (RksDecoder, FillsHeadersAndStoresPaddingFrames)
{
    Sample big;
    // 683 blocks make 43712 frames, and 24 padding frames leave a length of 43688. Only the last
    // block moves, +1 per frame from 0, so playable frame 43687 is that block's 40th value, 40.
    big.blocks.assign (683, constantStep (0, 0));
    big.blocks[682] = constantStep (1, 1);
    big.padding = 24;
    big.loopLength = 20000;
    // A decay field of 250000 gives 1 - 0.25 computed in float, which is 0.75.
    big.decay = 250000;
    big.rootNote = 77;
    big.velocity = 90;
    big.rate = 44100;
    Sample next;
    next.blocks = { constantStep (0, 1) };
    next.loopLength = 64;

    auto bank = std::make_unique<SampleBank>();
    const auto stream = makeStream ({ { big, next } });
    ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *bank));

    const auto& h = bank->headers[0];
    EXPECT_EQ (h.data, bank->memory);
    EXPECT_EQ (h.length, 43688);
    EXPECT_TRUE (h.looped);
    EXPECT_EQ (h.loopLength, 20000);
    EXPECT_EQ (h.decayFactor, static_cast<double> (1.0f - 250000.0f / 1000000.0f));
    EXPECT_EQ (h.samplePeriod, 1.0 / 44100.0);
    EXPECT_EQ (h.rootNote, 77);
    EXPECT_EQ (h.layerVelocity, 90);
    EXPECT_FALSE (h.stereo);
    EXPECT_EQ (h.secondData, nullptr);

    // The padding frames are stored: the last block runs on to 64 past its 40 playable frames.
    EXPECT_EQ (bank->memory[43687], 40);
    EXPECT_EQ (bank->memory[43711], 64);
    // The next sample starts after the padding, on the 64-frame boundary at 43712.
    EXPECT_EQ (bank->headers[1].data, bank->memory + 43712);
    EXPECT_EQ (bank->headers[1].data[0], -1);
}

TEST (RksDecoder, UnloopedSamplesKeepThePreviousLoopFields)
{
    auto bank = makeMarkedBank();

    Sample unlooped;
    unlooped.looped = false;
    unlooped.blocks = { constantStep (0, 0), constantStep (0, 0), constantStep (0, 0) };
    unlooped.padding = 50; // not in the stream without loop fields
    Sample looped;
    looped.loopLength = 10;
    looped.decay = 1000000;

    const auto stream = makeStream ({ { unlooped, looped } });
    ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *bank));
    ASSERT_EQ (bank->count, 2);

    EXPECT_FALSE (bank->headers[0].looped);
    EXPECT_EQ (bank->headers[0].length, 192);
    // Header 0 keeps the marked loop length 1234 and decay 0.5 from makeMarkedBank, because an
    // unlooped record carries no loop fields.
    EXPECT_EQ (bank->headers[0].loopLength, 1234);
    EXPECT_EQ (bank->headers[0].decayFactor, 0.5);

    EXPECT_TRUE (bank->headers[1].looped);
    EXPECT_EQ (bank->headers[1].loopLength, 10);
    // A decay field of 1000000 gives a factor of 0.
    EXPECT_EQ (bank->headers[1].decayFactor, 0.0);

    // Headers past the new count are not the stream's business.
    EXPECT_EQ (bank->headers[2].loopLength, 1236);
}

TEST (RksDecoder, SecondChannelBlocksAreReadAndDropped)
{
    Sample stereo;
    stereo.stereo = true;
    // On the first channel, width 2 with step +1 reaches 64, then width 5 with step +3 adds 192.
    // The second channel's 16-bit and 1-bit blocks must still be read so that the next record
    // lines up, yet no second data is kept.
    stereo.blocks = { constantStep (1, 1), constantStep (4, 3) };
    stereo.second = { constantStep (15, 65535), constantStep (0, 1) };
    stereo.loopLength = 100;
    Sample mono;
    mono.blocks = { constantStep (7, 5) };
    mono.loopLength = 64;

    auto bank = std::make_unique<SampleBank>();
    const auto stream = makeStream ({ { stereo, mono } });
    ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *bank));

    EXPECT_TRUE (bank->headers[0].stereo);
    EXPECT_EQ (bank->headers[0].secondData, nullptr);
    EXPECT_EQ (bank->headers[0].data[63], 64);
    EXPECT_EQ (bank->headers[0].data[127], 64 + 64 * 3);
    // The mono sample starts at frame 128, right after the first channel's two blocks; width 8
    // with step 5 reaches 320.
    EXPECT_EQ (bank->headers[1].data, bank->memory + 128);
    EXPECT_EQ (bank->headers[1].data[63], 64 * 5);
}

TEST (RksDecoder, IgnoresBytesThatDoNotMakeAWholeWord)
{
    Sample s;
    s.blocks = { constantStep (15, 300) };
    s.loopLength = 64;
    auto stream = makeStream ({ { s } });
    // Three trailing bytes are less than a word, and they are ignored rather than rejected.
    stream.insert (stream.end(), { 0xff, 0xff, 0xff });

    auto bank = std::make_unique<SampleBank>();
    ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *bank));
    EXPECT_EQ (bank->headers[0].data[63], static_cast<std::int16_t> (64 * 300));
}

//==============================================================================
TEST (RksDecoder, RejectsEveryTruncationAndLeavesTheBankAlone)
{
    Sample looped;
    looped.blocks = { constantStep (9, 3), constantStep (15, 40000) };
    looped.loopLength = 100;
    looped.padding = 5;
    Sample stereo;
    stereo.looped = false;
    stereo.stereo = true;
    stereo.blocks = { constantStep (2, 1) };
    stereo.second = { constantStep (12, 77) };

    std::vector<std::uint64_t> boundaries;
    const auto stream = makeStream ({ { looped, stereo } }, &boundaries);

    auto reference = makeMarkedBank();
    auto bank = makeMarkedBank();

    {
        auto copy = makeMarkedBank();
        // The uncut stream decodes on a separate bank, so each failure below comes from the cut
        // alone.
        ASSERT_TRUE (decodeRks (stream.data(), stream.size(), *copy));
    }

    // Cut just before every field boundary and at every shorter whole-word length.
    std::vector<std::size_t> sizes;
    for (auto bit : boundaries)
        sizes.push_back (static_cast<std::size_t> ((bit - 1) / 32) * 4);
    // Every shorter byte length is tried too, including lengths that are not whole words.
    for (std::size_t size = 0; size < stream.size(); ++size)
        sizes.push_back (size);

    for (auto size : sizes)
    {
        const std::vector<std::uint8_t> cut (stream.begin(), stream.begin() + static_cast<std::ptrdiff_t> (size));
        EXPECT_FALSE (decodeRks (cut.data(), cut.size(), *bank)) << size << " bytes";
        // No decode in this loop may succeed, so the bank must still equal the reference after
        // every attempt.
        ASSERT_TRUE (sameBank (*bank, *reference)) << size << " bytes";
    }
}

TEST (RksDecoder, RejectsStreamsThatDoNotFitOrDoNotHoldTogether)
{
    auto manyBlocks = [] (int blocks)
    {
        Sample s;
        s.blocks.assign (static_cast<std::size_t> (blocks), constantStep (0, 0));
        s.loopLength = 64;
        return s;
    };

    Sample huge;
    huge.blocksField = (1 << 20) - 1; // claims 67 million frames, carries one block
    Sample loopTooLong;
    // 65 is one more than the single block's 64 frames.
    loopTooLong.loopLength = 65;
    Sample loopEmpty;
    loopEmpty.loopLength = 0;
    Sample allPadding;
    // Padding of 64 leaves none of the block's 64 frames playable.
    allPadding.padding = 64;
    Sample zeroRate;
    zeroRate.rate = 0;
    Sample noBlocks;
    noBlocks.looped = false;
    noBlocks.blocks.clear();

    struct Case { const char* name; StreamLayout layout; };
    // The case with a huge blocks field but a total inside the bank makes the decoder check the
    // blocks against the bank on their own. 20000 + 12000 blocks make 2048000 frames.
    const std::vector<Case> cases {
        { "31 samples", { std::vector<Sample> (31, Sample {}) } },
        { "count 255, one record", { { Sample {} }, 255, -1 } },
        { "count larger than the records", { { Sample {}, Sample {} }, 3, -1 } },
        { "blocks far too large", { { huge } } },
        { "blocks far too large, total within the bank", { { huge }, -1, 1999936 } },
        { "total frames below the blocks", { { Sample {}, Sample {} }, -1, 64 } },
        { "total frames above the blocks", { { Sample {} }, -1, 128 } },
        { "total frames above the bank", { { Sample {} }, -1, 2000064 } },
        { "frames beyond the bank", { { manyBlocks (20000), manyBlocks (12000) } } },
        { "loop longer than the sample", { { loopTooLong } } },
        { "empty loop", { { loopEmpty } } },
        { "no playable frame", { { allPadding } } },
        { "zero rate", { { zeroRate } } },
        { "a sample without blocks", { { Sample {}, noBlocks } } },
    };

    auto reference = makeMarkedBank();
    auto bank = makeMarkedBank();

    for (auto& c : cases)
    {
        const auto stream = makeStream (c.layout);
        EXPECT_FALSE (decodeRks (stream.data(), stream.size(), *bank)) << c.name;
        ASSERT_TRUE (sameBank (*bank, *reference)) << c.name;
    }

    // Exactly full is fine.
    const auto full = makeStream ({ { manyBlocks (20000), manyBlocks (11250) } });
    EXPECT_TRUE (decodeRks (full.data(), full.size(), *bank));
    // The second sample must end exactly at the bank's last frame, after 31250 blocks of 64
    // frames.
    EXPECT_EQ (bank->headers[1].data + bank->headers[1].length, bank->memory + kBankFrames);
}

TEST (RksDecoder, SurvivesRandomBytes)
{
    // A fixed seed makes every run try the same 1000 inputs.
    std::mt19937 random (1234);
    auto reference = makeMarkedBank();
    auto bank = makeMarkedBank();

    Sample s;
    s.blocks = { constantStep (5, 17), constantStep (11, 999) };
    s.loopLength = 100;
    const auto valid = makeStream ({ { s, s } });

    for (int round = 0; round < 1000; ++round)
    {
        std::vector<std::uint8_t> bytes;

        if (round % 2 == 0)
        {
            // Even rounds use up to 399 random bytes. The first byte is the 8-bit count field,
            // because fields start at the lowest bits of the first word.
            bytes.resize (random() % 400);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t> (random());

            // Plausible small counts reach the records more often.
            if (bytes.size() > 5)
                bytes[0] = static_cast<std::uint8_t> (random() % 4);
        }
        else
        {
            bytes = valid; // a valid stream with a few bits flipped
            for (int flips = 1 + static_cast<int> (random() % 3); flips > 0; --flips)
                bytes[random() % bytes.size()] ^= static_cast<std::uint8_t> (1u << (random() % 8));
        }

        if (decodeRks (bytes.data(), bytes.size(), *bank))
        {
            // On success, the bank must hold together: the count is in range, each sample lies
            // inside the bank memory with at least one frame, and any loop is no longer than its
            // sample.
            ASSERT_GE (bank->count, 0);
            ASSERT_LE (bank->count, kMaxSamples);

            for (int i = 0; i < bank->count; ++i)
            {
                const auto& h = bank->headers[i];
                ASSERT_GE (h.data, bank->memory);
                ASSERT_GE (h.length, 1);
                ASSERT_LE (h.data + h.length, bank->memory + kBankFrames);
                if (h.looped)
                {
                    ASSERT_TRUE (h.loopLength >= 1 && h.loopLength <= h.length);
                }
            }

            *bank = *reference;
            // Every data pointer is rebased by its offset from reference->memory, so it points
            // into this bank's own memory and the next sameBank comparison stays meaningful.
            for (auto& h : bank->headers)
                h.data = bank->memory + (h.data - reference->memory);
        }
        else
        {
            ASSERT_TRUE (sameBank (*bank, *reference)) << "round " << round;
        }
    }
}

//==============================================================================
namespace
{
struct ShippedBank
{
    const char* name;
    const char* data;
    int size;
};

const ShippedBank shippedBanks[] {
    { "1_tsl_full_1.rks", BinaryData::_1_tsl_full_1_rks, BinaryData::_1_tsl_full_1_rksSize },
    { "2_tsl_full_2.rks", BinaryData::_2_tsl_full_2_rks, BinaryData::_2_tsl_full_2_rksSize },
};

// Fifteen root notes, four semitones apart; records 0 to 14 and 15 to 29 use them in the same
// order.
constexpr int shippedNotes[] { 38, 42, 46, 50, 54, 58, 62, 66, 70, 74, 78, 82, 86, 90, 94 };

std::unique_ptr<SampleBank> decodeShipped (const ShippedBank& shipped)
{
    auto bank = std::make_unique<SampleBank>();
    EXPECT_TRUE (decodeRks (shipped.data, static_cast<std::size_t> (shipped.size), *bank)) << shipped.name;
    return bank;
}

// Normalised correlation between x and x shifted by lag, taken over the overlapping frames only; 1
// means the two stretches match up to scale.
double autocorrelation (const std::vector<double>& x, int lag)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i + static_cast<std::size_t> (lag) < x.size(); ++i)
    {
        const auto a = x[i], b = x[i + static_cast<std::size_t> (lag)];
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    return ab / std::sqrt (aa * bb);
}

// Highest autocorrelation within `reach` frames of `around`, to a fraction of a frame.
double peakLag (const std::vector<double>& x, double around, int reach)
{
    const int centre = static_cast<int> (std::lround (around));
    std::vector<double> c;
    for (int lag = centre - reach; lag <= centre + reach; ++lag)
        c.push_back (autocorrelation (x, lag));

    // The best index is clamped off both ends, so it always has two neighbours for the parabola.
    const auto best = std::clamp<std::ptrdiff_t> (std::max_element (c.begin(), c.end()) - c.begin(), 1, static_cast<std::ptrdiff_t> (c.size()) - 2);
    const auto i = static_cast<std::size_t> (best);
    // Vertex of the parabola through the three values. For 0.8, 1.0 and 0.9, the shift is 0.5 ×
    // (-0.1) / (-0.3) ≈ 0.17 of a frame towards the higher neighbour.
    const auto shift = 0.5 * (c[i - 1] - c[i + 1]) / (c[i - 1] - 2 * c[i] + c[i + 1]);
    return centre - reach + static_cast<double> (best) + shift;
}

// Period in frames near the expected one (within 8 %, so never an octave off), refined over
// 4, 16, 64... periods while the estimate is still good to a fraction of a period, and only
// over the first 1/32 of the loop (a beat): further out, the beating ranks drift apart.
double measurePeriod (const std::int16_t* frames, int count, double expected)
{
    // The mean is removed so that a constant offset does not raise the correlation at every lag.
    std::vector<double> x (frames, frames + count);
    double mean = 0;
    for (auto v : x)
        mean += v / count;
    for (auto& v : x)
        v -= mean;

    auto period = peakLag (x, expected, static_cast<int> (expected * 0.08) + 1);
    // Each pass looks 4 times further out, within ±3 frames, where an error of 3 frames is only
    // 3/k of one period.
    for (int k = 4; k * period < count / 32.0; k *= 4)
        period = peakLag (x, k * period, 3) / k;

    return period;
}
} // namespace

TEST (ShippedBanks, HoldThirtyLoopedRecordingsInTheSameLayout)
{
    for (auto& shipped : shippedBanks)
    {
        SCOPED_TRACE (shipped.name);
        const auto bank = decodeShipped (shipped);
        ASSERT_EQ (bank->count, 30);

        const std::int16_t* expectedStart = bank->memory;
        int peak = 0;

        for (int i = 0; i < 30; ++i)
        {
            SCOPED_TRACE (i);
            const auto& h = bank->headers[i];
            // Records 0 to 14 are layer 70 and records 15 to 29 are layer 90, both over the same
            // fifteen notes.
            EXPECT_EQ (h.rootNote, shippedNotes[i % 15]);
            EXPECT_EQ (h.layerVelocity, i < 15 ? 70 : 90);
            EXPECT_TRUE (h.looped);
            EXPECT_FALSE (h.stereo);
            EXPECT_EQ (h.samplePeriod, 1.0 / 48000.0);
            // Records are contiguous apart from padding: each starts at the previous start plus
            // that record's length rounded up to 64.
            EXPECT_EQ (h.data, expectedStart);
            EXPECT_GE (h.length, 30000);
            EXPECT_LE (h.length, 125000);
            EXPECT_GE (h.loopLength, 10000);
            EXPECT_LE (h.loopLength, 50000); // a whole beat of the reed ranks: up to about a second
            EXPECT_LE (h.loopLength, h.length);
            // The loop must cover at least a tenth of the sample.
            EXPECT_GE (h.loopLength * 10, h.length);

            // No click: the jump from the last frame back to the loop's first is an ordinary step.
            const auto* loop = h.data + h.length - h.loopLength;
            int largestStep = 0;
            for (int f = 1; f < h.loopLength; ++f)
                largestStep = std::max (largestStep, std::abs (loop[f] - loop[f - 1]));
            // The wrap from the loop's last frame back to its first may be no larger than the
            // largest step inside the loop.
            EXPECT_LE (std::abs (loop[0] - loop[h.loopLength - 1]), largestStep);

            for (int f = 0; f < h.length; ++f)
                peak = std::max (peak, std::abs (static_cast<int> (h.data[f])));

            // (length + 63) / 64 × 64 rounds up to whole blocks; for example, 43688 becomes 43712.
            expectedStart += (h.length + 63) / 64 * 64;
        }

        EXPECT_LT (expectedStart - bank->memory, 1950000);
        EXPECT_GT (peak, 28000) << "normalised near full scale (both banks share one scale)";
    }
}

TEST (ShippedBanks, SoundAtConcertPitchAtTheirRootNotes)
{
    constexpr double playbackRatio = 440.0 / 454.0;

    for (auto& shipped : shippedBanks)
    {
        const auto bank = decodeShipped (shipped);
        ASSERT_EQ (bank->count, 30);

        for (int i = 0; i < bank->count; ++i)
        {
            const auto& h = bank->headers[i];
            const double concert = 440.0 * std::pow (2.0, (h.rootNote - 69) / 12.0);
            const double rate = 1.0 / h.samplePeriod;
            // The search starts near the root note's concert period, corrected by the playback
            // ratio: for root 69 at 48000 Hz it is 48000 × (440/454) / 440 ≈ 105.7 frames.
            const double period = measurePeriod (h.data + h.length - h.loopLength, h.loopLength, rate * playbackRatio / concert);
            const double played = rate / period * playbackRatio;

            // The pitch must be within 5 cents of concert pitch, measured as 1200 × log2 of the
            // frequency ratio.
            EXPECT_NEAR (1200.0 * std::log2 (played / concert), 0.0, 5.0)
                << shipped.name << ", sample " << i << ", note " << int { h.rootNote } << ": " << played << " Hz";
        }
    }
}
