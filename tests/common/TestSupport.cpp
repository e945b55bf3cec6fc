#include "TestSupport.h"

namespace cantoria::test
{
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("cantoria-test", {}, false))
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
