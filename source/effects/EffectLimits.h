#pragma once

// The fixed sizes of the effects. The effects keep all their state in arrays of these sizes,
// so they never allocate; the engine sizes its working buffers by kMaxBlock too.
namespace cantoria
{
// Longest stretch one process call handles at once; longer calls are taken in slices.
inline constexpr int kMaxBlock = 8192;

inline constexpr int kEqMaxSections = 25;
inline constexpr int kChorusHistory = 19201;
inline constexpr int kReverbLine = 57601; // 0.3 s at 192 kHz plus one sample
} // namespace cantoria
