// Runs the finished cantoria-render as a person would, with good and bad command lines.

#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace
{
struct Outcome
{
    int exitCode = -1; // -1: did not exit normally (a crash)
    juce::String stdErr;
    juce::String stdOut;
};

juce::String quoted (const juce::String& argument)
{
    return "'" + argument.replace ("'", "'\\''") + "'";
}

Outcome run (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    const auto errFile = workingDirectory.getNonexistentChildFile ("stderr", ".txt");
    auto command = "cd " + quoted (workingDirectory.getFullPathName()) + " && exec " + quoted (CANTORIA_RENDER_BINARY);
    for (const auto& a : arguments)
        command << " " << quoted (a);
    command << " 2>" << quoted (errFile.getFullPathName());

    Outcome outcome;
    if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
    {
        char buffer[4096];
        while (const auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
            outcome.stdOut += juce::String::fromUTF8 (buffer, (int) n);
        const auto status = ::pclose (pipe);
        if (WIFEXITED (status))
            outcome.exitCode = WEXITSTATUS (status);
    }
    outcome.stdErr = errFile.loadFileAsString();
    errFile.deleteFile();
    return outcome;
}
} // namespace

TEST (RenderProgram, BadInputGivesOneLineNamingTheProblemAndExitCodeOne)
{
    cantoria::test::TemporaryFolder folder;
    const auto& dir = folder.get();
    ASSERT_TRUE (dir.getChildFile ("notes.mid").replaceWithText ("not music"));
    ASSERT_TRUE (dir.getChildFile ("empty.mid").create());
    // A header and a track that claims 2 GB and holds one note-on.
    const unsigned char claims[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0,
                                     'M', 'T', 'r', 'k', 0x80, 0, 0, 0, 0x00, 0x90, 0x3c, 0x64 };
    ASSERT_TRUE (dir.getChildFile ("claims.mid").replaceWithData (claims, sizeof (claims)));

    struct Case
    {
        juce::StringArray arguments;
        const char* expected;
    };
    const Case cases[] = {
        { { "missing.mid" }, "MIDI file not found: " },
        { { "--input", "notes.mid" }, "not a Standard MIDI File: " },
        { { "empty.mid" }, "not a Standard MIDI File: " },
        { { "claims.mid" }, "not a Standard MIDI File (track 1 claims 2147483648 bytes, only 4 follow): " },
        { { "--param", "Volume=1", "-o", "x.wav" }, "unknown parameter ID 'Volume'" },
        { { "--param", "Transpose=30", "-o", "x.wav" }, "value 30 out of range for Transpose" },
        { { "--rate", "1000" }, "sample rate '1000' out of range" },
        { { "--block", "0" }, "block size '0' out of range" },
        { { "--tail", "-2" }, "tail '-2' out of range" },
        { { "--output", "no/such/folder/x.wav" }, "output folder does not exist: " },
        { { "--output", "." }, "output is a folder: " },
        { { "--loud" }, "unknown option '--loud'" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = run (c.arguments, dir);
        const auto line = outcome.stdErr.trimEnd();
        SCOPED_TRACE (c.arguments.joinIntoString (" ") + " -> " + line);
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_TRUE (line.startsWith ("cantoria-render: "));
        EXPECT_TRUE (line.contains (c.expected));
        EXPECT_FALSE (line.containsChar ('\n'));
        EXPECT_TRUE (outcome.stdOut.isEmpty());
    }

    // Nothing was written for any of them.
    EXPECT_FALSE (dir.getChildFile ("x.wav").exists());
    EXPECT_FALSE (dir.getChildFile ("cantoria-demo.wav").exists());
}

TEST (RenderProgram, HelpAndTheDemoRender)
{
    cantoria::test::TemporaryFolder folder;

    const auto help = run ({ "--help" }, folder.get());
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.stdOut.startsWith ("Usage: cantoria-render"));

    // The default output lands in the current folder.
    const auto demo = run ({ "--rate", "8000", "--tail", "0.5" }, folder.get());
    EXPECT_EQ (demo.exitCode, 0) << demo.stdErr;
    EXPECT_TRUE (demo.stdErr.isEmpty()) << demo.stdErr;
    const auto wav = folder.get().getChildFile ("cantoria-demo.wav");
    EXPECT_TRUE (demo.stdOut.contains (wav.getFullPathName())) << demo.stdOut;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 8000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_GT (reader->lengthInSamples, 30 * 8000);
    EXPECT_LT (reader->lengthInSamples, 61 * 8000);
}
