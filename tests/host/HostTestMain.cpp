#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // The loaded plug-in writes its controller map into the user's folders, and the LV2 host
    // reads ~/.lv2: both must see a home inside the build tree, never the real one.
    const std::string home = std::string (CANTORIA_TEST_BINARY_DIR) + "/test-home-host";
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    unsetenv ("LV2_PATH");

    // Hosts create plug-ins on a message thread; JUCE's formats expect it to exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
