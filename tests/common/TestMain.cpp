#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // Anything that asks for the user's folders (the controller map, plug-in caches) gets a
    // home inside the build tree: tests never write into the real user's folders.
    const std::string home = std::string (CANTORIA_TEST_BINARY_DIR) + "/test-home";
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    // The message thread must exist before any processor, editor or plug-in format is made.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
