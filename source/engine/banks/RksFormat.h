#pragma once

#include <cstdint>

// The layout of an ".rks" stream, shared by the decoder (RksDecoder.cpp) and the encoder
// (tools/rks-encoder), so that the two cannot disagree on a field. Fields follow one another
// without alignment, low bits first (see RksBitReader).
namespace cantoria::rksFormat
{
// The stream's header: how many samples, the frames of all their blocks, then three fields
// that carry fixed values and are skipped when read.
inline constexpr int kSampleCountBits = 8;
inline constexpr int kTotalFramesBits = 32;
inline constexpr int kReservedBits[3] = { 8, 24, 30 };
inline constexpr std::uint32_t kReservedValues[3] = { 3, 1, 1 };
inline constexpr int kReservedBitsInAll = kReservedBits[0] + kReservedBits[1] + kReservedBits[2];

// One record per sample, before its blocks.
inline constexpr int kLoopedBits = 1;
inline constexpr int kRootNoteBits = 8;
inline constexpr int kVelocityBits = 8;
inline constexpr int kRateBits = 17;   // frames per second
inline constexpr int kBlocksBits = 20; // blocks of the first channel
inline constexpr int kStereoBits = 1;
// Only in a looped sample's record.
inline constexpr int kLoopLengthBits = 19;
inline constexpr int kDecayBits = 20;
inline constexpr int kPaddingBits = 7; // frames of the last block past the sample's end

// Each block: its width code (width - 1), then kBlockFrames differences of that width, each
// added to the running value (a second channel's blocks follow each of the first's).
inline constexpr int kWidthCodeBits = 4;
inline constexpr int kMaxWidth = 16;
inline constexpr int kBlockFrames = 64;
} // namespace cantoria::rksFormat
