#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes ".rks" streams. Kept apart from the instrument's decoder on purpose: the two meet
// only in the format, so a round trip checks one against the other.
namespace cantoria::rks
{
struct EncoderSample
{
    int rootNote = 60;
    int layerVelocity = 70;
    int rate = 48000;
    std::vector<std::int16_t> frames;
    std::vector<std::int16_t> secondFrames; // empty for mono; otherwise as many frames as `frames`
    bool looped = true;
    int loopLength = 0; // the loop is the last loopLength frames
    int decay = 0;      // stored as is; the decoder turns it into 1 - decay / 1,000,000
};

// Smallest width (1 to 16 bits) whose folding holds the difference, taken modulo 2^16.
int widthForDifference (int difference);

// The whole stream. A looped sample is padded to whole 64-frame blocks by repeating its
// last frame, and the padding is declared; an unlooped sample has no padding field, so
// its padding frames become part of it. Throws std::invalid_argument for input the
// format cannot carry (too many samples, fields out of range, a loop outside its sample).
std::vector<std::uint8_t> encodeRks (const std::vector<EncoderSample>& samples);

// Sum over all samples of blocks x 64, as the stream header declares it.
std::uint64_t totalBlockFrames (const std::vector<EncoderSample>& samples);

// 16-bit PCM WAV in, one or two channels. Throws std::runtime_error with a message.
struct WavData
{
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> interleaved;
};

WavData readWav (const std::string& path);

// The bytes of an input file (a manifest, a WAV file): a regular file of at most `maxBytes`,
// or an exception naming the problem. A device or a FIFO is never read from.
std::vector<char> readInputFile (const std::string& path, std::size_t maxBytes);
} // namespace cantoria::rks
