#pragma once

#include "effects/EffectLimits.h"

#include <cstdint>

// Every fixed size of the engine lives here, so limits are changed in one place. The working
// buffers hold one slice of a host block: the effects' kMaxBlock.
namespace cantoria
{
// Sample banks: capacity of one expanded bank.
inline constexpr int kBankFrames = 2'000'000;
inline constexpr int kMaxSamples = 30;

// Voices.
inline constexpr int kVoicesPerPool = 100;
inline constexpr int kStealThreshold = 80; // more sounding voices than this marks the oldest for fast release

// Held chord keys: reserved up front so playing never allocates; extra keys beyond this are dropped.
inline constexpr int kMaxHeldChordKeys = 128;

// Chords: one, two or three keys give four notes; the panel's seventh gives five.
inline constexpr int kMaxChordNotes = 5;

// The editor's chord buttons play as a chord key would, from this received key (plus the
// root's pitch class) at this velocity; presses wait in a queue of this many requests.
inline constexpr int kPanelChordBaseKey = 48;
inline constexpr int kPanelChordVelocity = 100;
inline constexpr int kPanelRequestQueue = 16;

// A released voice marked for fast release (note struck again, crowded pool, panic,
// All Sound Off) falls from full level in this time, whatever the pedal.
inline constexpr float kFastReleaseSeconds = 0.01f;

// A chord voice that leaves at a chord change falls from full level in at least this time, so
// that the old chord still sounds while the new notes' recordings rise through their onset
// (40 to 70 ms for the shipped banks): a legato change leaves no hole, and even a change
// that shares no note hands over smoothly.
inline constexpr float kChangeoverSeconds = 0.16f;

// Controllers the engine answers itself; every other one goes to the controller map.
inline constexpr int kSustainPedalController = 64;
inline constexpr int kAllSoundOffController = 120;
inline constexpr int kAllNotesOffController = 123;
inline constexpr int kResetAllControllers = 121;
// Parts of other messages, never parameter moves: the bank select's second half (32 right
// after 0) and data entry (6, 38) after an RPN or NRPN number (98 to 101).
inline constexpr int kBankSelect = 0;
inline constexpr int kBankSelectLsb = 32;
inline constexpr int kDataEntry = 6;
inline constexpr int kDataEntryLsb = 38;
inline constexpr int kFirstParameterNumber = 98;
inline constexpr int kLastParameterNumber = 101;

// Host rates the engine plays at (whole hertz). Every real interface rate lies inside; at
// any other rate (0, NaN, 1 Hz, ...) the arithmetic of voices and envelope loses its meaning,
// so the engine renders silence until a usable rate arrives.
inline constexpr int kMinSampleRate = 8'000;
inline constexpr int kMaxSampleRate = 768'000;
} // namespace cantoria

// The render entry is marked non-blocking so that clang's RealtimeSanitizer watches every call
// made beneath it; other compilers see nothing.
#if defined(__has_cpp_attribute)
 #if __has_cpp_attribute(clang::nonblocking)
  #define CANTORIA_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif
#ifndef CANTORIA_NONBLOCKING
 #define CANTORIA_NONBLOCKING
#endif

// Exempts one scope from the RealtimeSanitizer: only for framework calls that the design
// itself needs on the audio thread. Empty in normal builds.
#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #include <sanitizer/rtsan_interface.h>
  #define CANTORIA_REALTIME_EXEMPT __rtsan::ScopedDisabler cantoriaRealtimeExemption
 #endif
#endif
#ifndef CANTORIA_REALTIME_EXEMPT
 #define CANTORIA_REALTIME_EXEMPT do {} while (false)
#endif
