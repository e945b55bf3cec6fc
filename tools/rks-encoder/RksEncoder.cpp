/*
 * Turns 16-bit PCM recordings into a packed bit stream, and reads WAV files to supply them.
 * encodeRks checks each sample, then writes a file header and per-sample headers through one
 * BitSink. It then delta-codes each channel in fixed-size blocks, each block carrying its own bit
 * width, and finish() closes the stream. readWav loads a size-bounded file through readInputFile
 * and walks its RIFF chunks to pull out interleaved 16-bit samples and the format fields.
 * widthForDifference and totalBlockFrames share encodeRks's block and width rules.
 */
#include "RksEncoder.h"

#include "engine/banks/RksFormat.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cantoria::rks
{
using namespace rksFormat;

namespace
{
constexpr int blockFrames = kBlockFrames;

// Low bits first into 32-bit little-endian words.
class BitSink
{
public:
    // The value is masked to its low `bits` bits and placed above the pending bits. Each full 32
    // bits leaves as one word, so at most 31 bits stay pending between calls. Example: put (5, 3)
    // then put (1, 30) gives 33 pending bits, flushes the word 13 and keeps the 30-bit field's top
    // bit, a zero.
    void put (std::uint32_t value, int bits)
    {
        accumulator |= static_cast<std::uint64_t> (value & static_cast<std::uint32_t> ((std::uint64_t { 1 } << bits) - 1)) << used;
        used += bits;

        while (used >= 32)
        {
            flushWord();
            accumulator >>= 32;
            used -= 32;
        }
    }

    // A partial last word is written whole, with zero high bits, since only shifted-in bits ever
    // reach the accumulator. The buffer is moved out, so one sink serves one stream.
    std::vector<std::uint8_t> finish()
    {
        if (used > 0)
            flushWord();

        accumulator = 0;
        used = 0;
        return std::move (bytes);
    }

private:
    void flushWord()
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<std::uint8_t> (accumulator >> (8 * i)));
    }

    std::vector<std::uint8_t> bytes;
    // Pending bits sit from bit 0 upward; used counts them.
    std::uint64_t accumulator = 0;
    int used = 0;
};

// Difference as the format carries it: modulo 2^16, in -32767 .. +32768.
int wrappedDifference (std::int16_t from, std::int16_t to)
{
    // Subtraction happens in int and is then truncated to 16 bits, so it wraps. From 32767 to
    // -32768 gives -65535, which becomes 1.
    auto d = static_cast<int> (static_cast<std::int16_t> (static_cast<std::uint16_t> (to - from)));
    // Only -32768 has no positive counterpart; it is sent as +32768, the same value modulo 2^16.
    return d == -32768 ? 32768 : d;
}

std::uint32_t rawFor (int difference, int width)
{
    // Negative differences become two's complement in width bits; for example, -3 at width 3 is 5.
    return static_cast<std::uint32_t> (difference >= 0 ? difference : difference + (1 << width));
}

void require (bool condition, const std::string& what)
{
    if (! condition)
        throw std::invalid_argument (what);
}

int blocksFor (const EncoderSample& s)
{
    // Ceiling division, so a partial last block counts as a whole one.
    return static_cast<int> ((s.frames.size() + blockFrames - 1) / blockFrames);
}

// One channel's frames padded to whole blocks with the last frame.
std::vector<std::int16_t> padded (const std::vector<std::int16_t>& frames, int blocks)
{
    auto out = frames;
    // Repeating the last frame makes the padding's differences zero; an empty channel pads with
    // zero.
    out.resize (static_cast<std::size_t> (blocks) * blockFrames, frames.empty() ? std::int16_t { 0 } : frames.back());
    return out;
}

// running carries the previous frame across the blocks of one channel, so a block's first
// difference is taken from the prior block's last frame.
void putBlock (BitSink& sink, const std::int16_t* frames, std::int16_t& running)
{
    int differences[blockFrames];
    // Starts at 1, so an all-zero block still uses width 1; the width code stores width minus one.
    int width = 1;

    for (int i = 0; i < blockFrames; ++i)
    {
        differences[i] = wrappedDifference (running, frames[i]);
        running = frames[i];
        width = std::max (width, widthForDifference (differences[i]));
    }

    sink.put (static_cast<std::uint32_t> (width - 1), kWidthCodeBits);

    for (int d : differences)
        sink.put (rawFor (d, width), width);
}

// No bounds check; callers keep at + bytes within b.
std::uint32_t readLe (const std::vector<char>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t> (static_cast<unsigned char> (b[at + static_cast<std::size_t> (i)])) << (8 * i);
    return v;
}
} // namespace

int widthForDifference (int difference)
{
    // Width 1 holds only 0 and -1. Each wider width w holds -(2^(w-1)-1) .. 2^(w-1), which matches
    // the range wrappedDifference yields. Example: 2 needs width 2; -2 and 3 need width 3.
    if (difference == 0 || difference == -1)
        return 1;

    for (int width = 2; width <= kMaxWidth; ++width)
    {
        const int half = 1 << (width - 1);
        if (difference >= -(half - 1) && difference <= half)
            return width;
    }

    throw std::invalid_argument ("difference outside the 16-bit range: " + std::to_string (difference));
}

// Counts padded frames once per sample, whether mono or stereo.
std::uint64_t totalBlockFrames (const std::vector<EncoderSample>& samples)
{
    std::uint64_t total = 0;
    for (auto& s : samples)
        total += static_cast<std::uint64_t> (blocksFor (s)) * blockFrames;
    return total;
}

std::vector<std::uint8_t> encodeRks (const std::vector<EncoderSample>& samples)
{
    require (samples.size() < (1u << kSampleCountBits), "more than 255 samples");
    // The total must fit in 32 bits before it is cast into the header.
    const auto total = totalBlockFrames (samples);
    require (total <= 0xffffffffu, "too many frames in all");

    BitSink sink;
    sink.put (static_cast<std::uint32_t> (samples.size()), kSampleCountBits);
    sink.put (static_cast<std::uint32_t> (total), kTotalFramesBits);
    // Three reserved fields carry fixed values taken from the format definition.
    for (int i = 0; i < 3; ++i)
        sink.put (kReservedValues[i], kReservedBits[i]);

    for (std::size_t index = 0; index < samples.size(); ++index)
    {
        const auto& s = samples[index];
        const auto name = "sample " + std::to_string (index) + ": ";
        const auto frames = static_cast<long long> (s.frames.size());
        const int blocks = blocksFor (s);
        // The number of repeated last frames that fill out the final block.
        const int padding = blocks * blockFrames - static_cast<int> (frames);

        require (frames > 0, name + "no frames");
        require (blocks < (1 << kBlocksBits), name + "too long");
        require (s.rootNote >= 0 && s.rootNote < (1 << kRootNoteBits), name + "root note out of range");
        require (s.layerVelocity >= 0 && s.layerVelocity < (1 << kVelocityBits), name + "velocity out of range");
        require (s.rate > 0 && s.rate < (1 << kRateBits), name + "rate out of range");
        // The second channel is either absent (mono) or exactly as long as the first.
        require (s.secondFrames.empty() || s.secondFrames.size() == s.frames.size(), name + "channels differ in length");

        if (s.looped)
        {
            // The loop length is checked against the unpadded frame count.
            require (s.loopLength >= 1 && s.loopLength <= frames && s.loopLength < (1 << kLoopLengthBits), name + "loop length out of range");
            require (s.decay >= 0 && s.decay < (1 << kDecayBits), name + "decay out of range");
        }

        const bool stereo = ! s.secondFrames.empty();
        sink.put (s.looped ? 1 : 0, kLoopedBits);
        sink.put (static_cast<std::uint32_t> (s.rootNote), kRootNoteBits);
        sink.put (static_cast<std::uint32_t> (s.layerVelocity), kVelocityBits);
        sink.put (static_cast<std::uint32_t> (s.rate), kRateBits);
        sink.put (static_cast<std::uint32_t> (blocks), kBlocksBits);
        sink.put (stereo ? 1 : 0, kStereoBits);

        // These three fields are written only for looped samples, so the bit layout depends on the
        // looped flag.
        if (s.looped)
        {
            sink.put (static_cast<std::uint32_t> (s.loopLength), kLoopLengthBits);
            sink.put (static_cast<std::uint32_t> (s.decay), kDecayBits);
            sink.put (static_cast<std::uint32_t> (padding), kPaddingBits);
        }

        const auto first = padded (s.frames, blocks);
        const auto second = stereo ? padded (s.secondFrames, blocks) : std::vector<std::int16_t> {};
        // Each channel's delta chain restarts from zero for every sample.
        std::int16_t running = 0, secondRunning = 0;

        // The channels alternate block by block: block b of the first, then block b of the second.
        for (int b = 0; b < blocks; ++b)
        {
            putBlock (sink, first.data() + b * blockFrames, running);

            if (stereo)
                putBlock (sink, second.data() + b * blockFrames, secondRunning);
        }
    }

    return sink.finish();
}

std::vector<char> readInputFile (const std::string& path, std::size_t maxBytes)
{
    // The error_code overload turns a missing or unreadable path into a runtime_error carrying the
    // system message.
    std::error_code error;
    const auto status = std::filesystem::status (path, error);
    if (error)
        throw std::runtime_error (path + ": cannot open (" + error.message() + ")");
    // Directories and other non-regular files are rejected before opening.
    if (! std::filesystem::is_regular_file (status))
        throw std::runtime_error (path + ": not a regular file");

    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error (path + ": cannot open");

    // Never more than the limit and one byte, whatever the file has become meanwhile.
    std::vector<char> bytes;
    char chunk[65536];
    // Each read asks only for what is left up to maxBytes + 1. That single extra byte proves a
    // file oversized without reading the rest, and a gcount of zero marks end of file.
    while (bytes.size() <= maxBytes)
    {
        in.read (chunk, (std::streamsize) std::min (sizeof (chunk), maxBytes + 1 - bytes.size()));
        if (in.gcount() <= 0)
            break;
        bytes.insert (bytes.end(), chunk, chunk + in.gcount());
    }
    if (bytes.size() > maxBytes)
        throw std::runtime_error (path + ": larger than " + std::to_string (maxBytes >> 20) + " MB");
    return bytes;
}

WavData readWav (const std::string& path)
{
    // A recording for a bank is a few megabytes; a quarter of a gigabyte is no recording.
    const std::vector<char> b = readInputFile (path, std::size_t (256) << 20);

    // Needs the RIFF header with the WAVE form type; the RIFF size field is not checked.
    if (b.size() < 12 || std::string (b.data(), 4) != "RIFF" || std::string (b.data() + 8, 4) != "WAVE")
        throw std::runtime_error (path + ": not a WAV file");

    WavData wav;
    bool haveFormat = false;

    // Chunks are walked in order from byte 12, and each header needs 8 bytes.
    for (std::size_t at = 12; at + 8 <= b.size();)
    {
        const std::string id (b.data() + at, 4);
        const std::size_t size = readLe (b, at + 4, 4);
        const std::size_t body = at + 8;

        // Compared by subtraction; the loop condition keeps body within b, so nothing overflows.
        if (size > b.size() - body)
            throw std::runtime_error (path + ": chunk '" + id + "' runs past the end");

        if (id == "fmt ")
        {
            if (size < 16)
                throw std::runtime_error (path + ": short format chunk");

            const auto format = readLe (b, body, 2);
            wav.channels = static_cast<int> (readLe (b, body + 2, 2));
            wav.rate = static_cast<int> (readLe (b, body + 4, 4));
            const auto bits = readLe (b, body + 14, 2);

            // Accepts format tag 1 (PCM) or 0xfffe (extensible), 16 bits, one or two channels. The
            // rate is left to encodeRks to check.
            if ((format != 1 && format != 0xfffe) || bits != 16 || wav.channels < 1 || wav.channels > 2)
                throw std::runtime_error (path + ": only 16-bit PCM with one or two channels is supported");

            haveFormat = true;
        }
        else if (id == "data")
        {
            if (! haveFormat)
                throw std::runtime_error (path + ": data before format");

            // An odd trailing byte is dropped by the division.
            wav.interleaved.resize (size / 2);
            for (std::size_t i = 0; i < wav.interleaved.size(); ++i)
                wav.interleaved[i] = static_cast<std::int16_t> (readLe (b, body + 2 * i, 2));

            // Trims to whole frames; for example, five stereo values keep four.
            wav.interleaved.resize (wav.interleaved.size() - wav.interleaved.size() % static_cast<std::size_t> (wav.channels));
            // Returns at the first data chunk; later chunks are ignored.
            return wav;
        }

        // Chunk bodies are padded to even length, so the pad byte is skipped. A pad past the end
        // simply ends the walk.
        at = body + size + (size & 1);
    }

    throw std::runtime_error (path + ": no data chunk");
}
} // namespace cantoria::rks
