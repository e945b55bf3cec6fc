// Round trips through the instrument's own decoder: whatever the encoder writes must come
// back frame for frame.
#include "RksEncoder.h"

#include "engine/banks/RksDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

using namespace cantoria;
using cantoria::rks::EncoderSample;

namespace
{
// Builds a mono sample that keeps the struct defaults (root 60, velocity 70, 48000 Hz, looped,
// decay 0) and sets only the frames and the loop length.
EncoderSample sampleOf (std::vector<std::int16_t> frames, int loopLength)
{
    EncoderSample s;
    s.frames = std::move (frames);
    s.loopLength = loopLength;
    return s;
}

// Starts at 0 and adds a uniform step in [-maxStep, maxStep] each frame, clamped to the int16
// range, so maxStep bounds the differences and with them the block widths the encoder has to
// choose.
std::vector<std::int16_t> randomWalk (std::mt19937& random, int count, int maxStep)
{
    std::vector<std::int16_t> out;
    std::uniform_int_distribution<int> step (-maxStep, maxStep);
    int value = 0;

    for (int i = 0; i < count; ++i)
    {
        value = std::clamp (value + step (random), -32768, 32767);
        out.push_back (static_cast<std::int16_t> (value));
    }

    return out;
}

std::unique_ptr<SampleBank> decode (const std::vector<std::uint8_t>& stream)
{
    auto bank = std::make_unique<SampleBank>();
    // EXPECT rather than ASSERT, so a stream the decoder refuses still hands back a bank and the
    // checks that follow report what differs.
    EXPECT_TRUE (decodeRks (stream.data(), stream.size(), *bank));
    return bank;
}

// Compares only the first frames.size() frames, since the decoded length may be longer by the
// padding; the ASSERTs leave this helper at the first mismatch, not the whole test.
void expectSameFrames (const SampleBank& bank, int index, const std::vector<std::int16_t>& frames)
{
    const auto& h = bank.headers[index];
    ASSERT_GE (h.length, static_cast<int> (frames.size())) << "sample " << index;

    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ (h.data[i], frames[i]) << "sample " << index << ", frame " << i;
}
} // namespace

TEST (RksEncoder, ChoosesTheSmallestWidth)
{
    struct Case { int difference; int width; };
    // Pairs on either side of each width step, e.g. 128 fits in 8 bits but -128 needs 9, and 32768
    // (the same as -32768 modulo 2^16) still fits in 16.
    const Case cases[] {
        { 0, 1 }, { -1, 1 }, { 1, 2 }, { 2, 2 }, { -2, 3 }, { 3, 3 }, { 4, 3 }, { -3, 3 },
        { 5, 4 }, { 128, 8 }, { -127, 8 }, { -128, 9 }, { 16384, 15 }, { 16385, 16 },
        { -32767, 16 }, { 32768, 16 },
    };

    for (auto& c : cases)
        EXPECT_EQ (rks::widthForDifference (c.difference), c.width) << c.difference;

    // A silent block costs 4 + 64 bits; one full-scale jump makes its whole block 16 bits wide.
    std::vector<std::int16_t> silence (128, 0);
    const auto quiet = rks::encodeRks ({ sampleOf (silence, 64) });
    // Frame 70 lies in the second block (frames 64 to 127), so only that block widens; the jump
    // down and the jump back up both fall inside it.
    silence[70] = -32768;
    const auto loud = rks::encodeRks ({ sampleOf (silence, 64) });
    const auto headerBits = 102 + 1 + 8 + 8 + 17 + 20 + 1 + 19 + 20 + 7;
    // 203 header bits plus two 68-bit silent blocks make 339 bits, rounded up to 11 words of 32
    // bits, giving 44 bytes; the loud stream is 203 + 68 + 4 + 1024 = 1299 bits, which gives 41
    // words and 164 bytes.
    EXPECT_EQ (quiet.size(), static_cast<std::size_t> ((headerBits + 2 * 68 + 31) / 32 * 4));
    EXPECT_EQ (loud.size(), static_cast<std::size_t> ((headerBits + 68 + 4 + 64 * 16 + 31) / 32 * 4));
}

TEST (RksEncoder, RoundTripsEveryFrame)
{
    // A fixed seed keeps every random walk, and with it any failure, repeatable.
    std::mt19937 random (99);

    std::vector<EncoderSample> samples;
    // Widths 1 and 16 side by side, and the wrap both ways.
    samples.push_back (sampleOf ({ 0, -1, -2, -2, -3, 32767, -32768, 32767, -32768, 0, -32768, 0, 32767, -32767, 5 }, 3));
    // Every width from quiet to full-scale noise, an odd length with padding.
    for (int maxStep : { 1, 3, 100, 5000, 32767 })
        samples.push_back (sampleOf (randomWalk (random, 1000 + maxStep % 63, maxStep), 500));
    // Unlooped, whole blocks.
    auto unlooped = sampleOf (randomWalk (random, 640, 300), 0);
    unlooped.looped = false;
    unlooped.rootNote = 84;
    unlooped.layerVelocity = 90;
    unlooped.rate = 44100;
    samples.push_back (unlooped);
    // Stereo: the second channel is different and wider, and must not put the first out of step.
    auto stereo = sampleOf (randomWalk (random, 300, 20), 100);
    stereo.secondFrames = randomWalk (random, 300, 30000);
    stereo.decay = 12345;
    samples.push_back (stereo);
    samples.push_back (sampleOf (randomWalk (random, 200, 7), 199));

    const auto stream = rks::encodeRks (samples);
    const auto bank = decode (stream);
    ASSERT_EQ (bank->count, static_cast<int> (samples.size()));

    std::int16_t* expectedStart = bank->memory;

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const auto& s = samples[i];
        const auto& h = bank->headers[i];
        const int index = static_cast<int> (i);
        // Blocks of 64 rounded up, e.g. 1001 frames take 16 blocks and so 1024 frames of bank
        // memory.
        const int blocks = static_cast<int> ((s.frames.size() + 63) / 64);

        expectSameFrames (*bank, index, s.frames);
        // Samples sit back to back in bank memory, each taking its whole padded blocks, so each
        // one must start where the previous one's blocks ended.
        EXPECT_EQ (h.data, expectedStart) << index;
        EXPECT_EQ (h.looped, s.looped) << index;
        // A looped sample reports its own length, while an unlooped one also reports its padding
        // frames.
        EXPECT_EQ (h.length, s.looped ? static_cast<int> (s.frames.size()) : blocks * 64) << index;
        EXPECT_EQ (h.rootNote, s.rootNote) << index;
        EXPECT_EQ (h.layerVelocity, s.layerVelocity) << index;
        EXPECT_EQ (h.samplePeriod, 1.0 / s.rate) << index;
        EXPECT_EQ (h.stereo, ! s.secondFrames.empty()) << index;
        if (s.looped)
        {
            EXPECT_EQ (h.loopLength, s.loopLength) << index;
            // The expected value is worked in float and then widened, e.g. decay 12345 gives 1 -
            // 0.012345f, so exact equality holds.
            EXPECT_EQ (h.decayFactor, static_cast<double> (1.0f - static_cast<float> (s.decay) / 1000000.0f)) << index;
        }

        expectedStart += blocks * 64;
    }
}

TEST (RksEncoder, PadsUnloopedSamplesWithTheirLastFrame)
{
    auto s = sampleOf ({ 10, 20, 30 }, 0);
    s.looped = false;
    const auto bank = decode (rks::encodeRks ({ s }));
    // Three frames become one whole block; frames 3 to 63 repeat the last frame, 30.
    EXPECT_EQ (bank->headers[0].length, 64);
    EXPECT_EQ (bank->headers[0].data[2], 30);
    EXPECT_EQ (bank->headers[0].data[63], 30);
}

TEST (RksEncoder, RefusesWhatTheFormatCannotCarry)
{
    auto tooLongLoop = sampleOf ({ 1, 2, 3 }, 4);
    auto empty = sampleOf ({}, 0);
    empty.looped = false;
    auto badRate = sampleOf ({ 1 }, 1);
    // 131072 Hz is one past what 17 bits can carry.
    badRate.rate = 1 << 17;
    auto oddStereo = sampleOf ({ 1, 2 }, 1);
    oddStereo.secondFrames = { 1 };

    for (auto& s : { tooLongLoop, empty, badRate, oddStereo })
        EXPECT_THROW (rks::encodeRks ({ s }), std::invalid_argument);

    // 256 copies of a valid sample fail on the count alone.
    EXPECT_THROW (rks::encodeRks (std::vector<EncoderSample> (256, sampleOf ({ 1 }, 1))), std::invalid_argument);
}

// Inputs named in a manifest are regular files of bounded size: a device or a FIFO is refused
// before it is read (one never ends, the other blocks), and a file past the limit is refused
// after reading no more than the limit and one byte.
TEST (RksEncoder, ReadsOnlyRegularFilesOfBoundedSize)
{
    // A random suffix keeps separate test runs out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("rks-inputs-" + std::to_string (std::random_device {}()));
    std::filesystem::create_directories (folder);
    const auto fifo = (folder / "pipe.wav").string();
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto small = (folder / "small.wav").string();
    std::ofstream (small) << "0123456789";

    const auto refusal = [] (const std::string& path, std::size_t limit)
    {
        try
        {
            rks::readInputFile (path, limit);
            return std::string ("read");
        }
        catch (const std::runtime_error& e)
        {
            return std::string (e.what());
        }
    };

    EXPECT_EQ (refusal ("/dev/zero", 1 << 20), "/dev/zero: not a regular file");
    EXPECT_EQ (refusal (fifo, 1 << 20), fifo + ": not a regular file");
    // A file of exactly the limit (10 bytes) is read, while a limit of 9 makes the same file fail
    // with "larger than".
    EXPECT_EQ (refusal (small, 10), "read");
    EXPECT_NE (refusal (small, 9).find ("larger than"), std::string::npos);
    EXPECT_NE (refusal ((folder / "missing.wav").string(), 10).find ("cannot open"), std::string::npos);

    std::filesystem::remove_all (folder);
}
