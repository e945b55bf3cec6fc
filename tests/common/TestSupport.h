#pragma once

#include <juce_core/juce_core.h>

namespace cantoria::test
{
// A fresh folder under the system's temporary folder, removed again at the end of the test.
// Tests put every file they write here, never into the user's real folders.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

// Where the build puts its outputs (plug-in bundles, snapshots for people to look at).
juce::File buildDirectory();
} // namespace cantoria::test
