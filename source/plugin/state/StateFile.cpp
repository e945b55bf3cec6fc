#include "plugin/state/StateFile.h"

#include "plugin/files/SafeFiles.h"

namespace cantoria
{
juce::Result loadStateFile (const juce::File& file, juce::AudioProcessor& processor)
{
    const auto contents = readRegularFile (file, maxStateFileBytes);
    if (! contents.wasRead())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" was not loaded: " + contents.problem (maxStateFileBytes) + ".");

    // Every state the instrument saves starts with its container's magic (see writeState).
    if (contents.bytes.rfind ("VC2!", 0) != 0)
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" was not loaded: it is not a saved Cantoria state.");

    processor.setStateInformation (contents.bytes.data(), (int) contents.bytes.size());
    return juce::Result::ok();
}

juce::Result saveStateFile (const juce::File& file, juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (auto written = writeFileAtomically (file, state.getData(), state.getSize()); written.failed())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" was not saved: " + written.getErrorMessage() + ".");
    return juce::Result::ok();
}
} // namespace cantoria
