#include "TestSupport.h"

namespace cantoria::test
{
TemporaryFolder::TemporaryFolder()
    // ctest runs several test programs at once: a fresh UUID keeps their folders apart,
    // where "first name not taken yet" would let two of them pick the same one.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("cantoria-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::File buildDirectory()
{
    return juce::File (CANTORIA_TEST_BINARY_DIR);
}
} // namespace cantoria::test
