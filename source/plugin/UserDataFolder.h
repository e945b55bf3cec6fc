#pragma once

#include <juce_core/juce_core.h>

namespace cantoria
{
// The user's application-data folder as the system reports it: on Windows the roaming
// AppData folder (an empty File when the shell cannot tell), elsewhere the XDG config folder.
juce::File userApplicationDataFolder();

// Our folder inside `base`: base/Brasswick/Cantoria. The controller map lives here.
juce::File userDataFolder (const juce::File& base);

// The controller map's file name; it has no extension.
inline constexpr const char* midiMapFileName = "MIDIMAP";
} // namespace cantoria
