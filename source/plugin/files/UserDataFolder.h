#pragma once

#include <juce_core/juce_core.h>

namespace cantoria
{
// The user's application-data folder as the system reports it: on Windows the roaming
// AppData folder, elsewhere the XDG config folder. An empty File when there is none (the shell
// cannot tell, or neither XDG_CONFIG_HOME nor HOME is an absolute path other than the root).
juce::File userApplicationDataFolder();

// Our folder inside `base`: base/Brasswick/Cantoria. The controller map lives here. An empty
// File for an empty `base`: a path formed from nothing would land at the root or wherever the
// host happens to run.
juce::File userDataFolder (const juce::File& base);

// The controller map's file name; it has no extension.
inline constexpr const char* midiMapFileName = "MIDIMAP";
} // namespace cantoria
