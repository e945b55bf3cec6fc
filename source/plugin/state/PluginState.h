#pragma once

#include "plugin/parameters/ParameterSet.h"

#include <array>
#include <cstddef>
#include <optional>

namespace cantoria
{
// What an instance remembers beside its parameters: settings of the window, which no host
// automates. A state without them (an older one) gives these defaults, today's behaviour.
struct InstanceSettings
{
    bool computerKeyboardPlays = true; // the editor's letter keys play the organ
};

// The saved project state: the normalised parameter values as attributes of one
// "Cantoria" element, in the framework's binary XML container (magic "VC2!", length,
// single-line UTF-8 text, zero byte), and the instance settings as further attributes.
void writeState (const ParameterSet& parameters, juce::MemoryBlock& destination, const InstanceSettings& = {});

// The instance settings of a state; the defaults for whatever it does not hold.
InstanceSettings readInstanceSettings (const void* data, int sizeInBytes);

// Applies a saved state to the parameters, every one of them notifying once. Returns true
// when the blob held an XML element at all (whatever its name): the engine must then be
// reset and its banks expanded again. Damaged values never leave a parameter out of range.
// A state larger than `maxStateTextBytes`, with any child element or outside the plain XML
// that readPlainXml accepts is refused.
[[nodiscard]] bool restoreParameters (ParameterSet& parameters, const void* data, int sizeInBytes);

// The normalised values a state would give the parameters, in host order, without applying
// them: a parameter the state leaves out keeps its current value. Empty when the blob is no
// state of ours (refused by restoreParameters, or a root element other than "Cantoria").
std::optional<std::array<float, kParameterCount>> readStateValues (const ParameterSet& parameters, const void* data, int sizeInBytes);

// A state we write is about 800 bytes; anything far beyond is no state of ours.
inline constexpr std::size_t maxStateTextBytes = 32 * 1024;

} // namespace cantoria
