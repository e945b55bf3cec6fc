// The standalone's "Load a saved state..." and "Save current state...": a FIFO, a device or a
// link to one is refused at once with a sentence for the window, never waited on or read without
// end; a good file is loaded; saving writes only a regular file.

#include "plugin/state/StateFile.h"
#include "plugin/TesselAudioProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace cantoria;

TEST (StandaloneStateFile, ASavedStateLoadsAndAnythingElseIsRefusedAtOnce)
{
    test::TemporaryFolder folder;
    TesselAudioProcessor processor (folder.get());
    const auto file = [&folder] (const char* name) { return folder.get().getChildFile (name); };

    *processor.getParameterSet().mainOut = 0.25f;
    ASSERT_TRUE (saveStateFile (file ("good.state"), processor).wasOk());
    *processor.getParameterSet().mainOut = 0.75f;
    ASSERT_TRUE (loadStateFile (file ("good.state"), processor).wasOk());
    EXPECT_FLOAT_EQ (processor.getParameterSet().mainOut->get(), 0.25f);

    ASSERT_TRUE (file ("text.state").replaceWithText ("hello"));
    ASSERT_TRUE (file ("large.state").replaceWithData (juce::MemoryBlock (maxStateFileBytes + 1, true).getData(), maxStateFileBytes + 1));
    ASSERT_TRUE (file ("a folder").createDirectory());

    struct Case
    {
        juce::File file;
        const char* reason;
    };
    std::vector<Case> cases {
        { file ("missing.state"), "it does not exist" },
        { file ("a folder"), "it is a folder" },
        { file ("text.state"), "it is not a saved Cantoria state" },
        { file ("large.state"), "it is larger than 1 MB" },
    };
   #if JUCE_LINUX || JUCE_MAC
    ASSERT_EQ (::mkfifo (file ("fifo.state").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file ("zero.state"), true));
    cases.push_back ({ file ("fifo.state"), "it is not a regular file" });
    cases.push_back ({ file ("zero.state"), "it is not a regular file" });
    cases.push_back ({ juce::File ("/dev/zero"), "it is not a regular file" });
   #endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        const auto start = std::chrono::steady_clock::now();
        const auto result = loadStateFile (c.file, processor);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_LT (seconds, 1.0) << "never waits on the file";
        EXPECT_FLOAT_EQ (processor.getParameterSet().mainOut->get(), 0.25f) << "nothing changed";
    }

   #if JUCE_LINUX || JUCE_MAC
    // Saving over a FIFO or a link to a device is refused too, and leaves them as they were.
    for (const char* name : { "fifo.state", "zero.state" })
    {
        const auto saved = saveStateFile (file (name), processor);
        EXPECT_TRUE (saved.failed()) << name;
        EXPECT_TRUE (saved.getErrorMessage().contains ("not a regular file")) << saved.getErrorMessage();
        struct stat info {};
        ASSERT_EQ (::lstat (file (name).getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_FALSE (S_ISREG (info.st_mode)) << name;
    }
   #endif
}
