#pragma once

#include <juce_graphics/juce_graphics.h>

// The side panel's warm colours. Every control keeps at least 3:1 against what lies
// behind it (relative luminance, as the editor tests measure it).
namespace cantoria::palette
{
inline constexpr juce::uint32 panel = 0xff3e3937;      // window and side panel
inline constexpr juce::uint32 well = 0xff2c2827;       // recessed slots, the tab bar
inline constexpr juce::uint32 darkBrown = 0xff271813;  // plaques, glyphs on light controls
inline constexpr juce::uint32 hoverBrown = 0xff645a56;
inline constexpr juce::uint32 rim = 0xffa89480;        // outlines: 3.9:1 on the panel
inline constexpr juce::uint32 sand = 0xffc9b49a;       // stepper arrows: 5.7:1 on the panel
inline constexpr juce::uint32 amber = 0xffebba7f;      // envelope bars, ticks: 8.2:1 in a well
inline constexpr juce::uint32 paleAmber = 0xfff5ce93;  // hover on light controls
inline constexpr juce::uint32 cream = 0xfff0e6d8;      // text on dark
inline constexpr juce::uint32 faderTrack = 0xff8a7462; // the organ's faders, on the dark grille
} // namespace cantoria::palette
