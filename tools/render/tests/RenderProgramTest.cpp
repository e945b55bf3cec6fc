// Runs the finished cantoria-render as a person would, with good and bad command lines.

#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// `environment`: assignments put in front of the program, such as XDG_CONFIG_HOME=...; the
// program runs on a 1 MiB stack, as a Windows host's main thread has, and is stopped after
// `timeLimit` seconds (a hang then shows as a crash instead of holding up the test run).
Outcome run (const juce::StringArray& arguments, const juce::File& workingDirectory,
             const juce::StringArray& environment = {}, int timeLimit = 300)
{
    const auto errFile = workingDirectory.getNonexistentChildFile ("stderr", ".txt");
    auto command = "cd " + quoted (workingDirectory.getFullPathName()) + " && ulimit -s 1024 && exec timeout -s KILL "
                   + juce::String (timeLimit) + " env";
    for (const auto& e : environment)
        command << " " << quoted (e);
    command << " " << quoted (CANTORIA_RENDER_BINARY);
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

    // The same version every plug-in format reports.
    const auto version = run ({ "--version" }, folder.get());
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.stdOut.trim(), juce::String ("cantoria-render ") + JucePlugin_VersionString);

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

namespace
{
// A format-0 MIDI file whose one track holds `count` note-ons at tick 0 (running status), then
// its end: three bytes an event.
juce::MemoryBlock noteOnsAtOneTick (int count)
{
    juce::MemoryOutputStream track;
    track.writeByte (0);
    track.writeByte ((char) 0x90);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            track.writeByte (0);
        track.writeByte ((char) (36 + i % 60));
        track.writeByte ((char) (1 + i % 126));
    }
    for (const int b : { 0x00, 0xff, 0x2f, 0x00 })
        track.writeByte ((char) b);

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    file.writeIntBigEndian (6);
    file.writeShortBigEndian (0);
    file.writeShortBigEndian (1);
    file.writeShortBigEndian (480);
    file.write ("MTrk", 4);
    file.writeIntBigEndian ((int) track.getDataSize());
    file << track.getMemoryBlock();
    return file.getMemoryBlock();
}
} // namespace

// Files that are no files: a device is refused at once instead of being read until memory runs
// out, a FIFO instead of blocking for ever; so is a FIFO in the controller map's place.
TEST (RenderProgram, DevicesAndFifosAreNeverRead)
{
    cantoria::test::TemporaryFolder folder;
    const auto& dir = folder.get();
    const auto fifo = dir.getChildFile ("pipe.mid");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::String input;
        const char* expected;
    };
    const Case cases[] = {
        { "/dev/zero", "MIDI file is not a regular file (a FIFO or a device): /dev/zero" },
        { "/dev/urandom", "MIDI file is not a regular file (a FIFO or a device): /dev/urandom" },
        { fifo.getFullPathName(), "MIDI file is not a regular file (a FIFO or a device): " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto outcome = run ({ c.input, "-o", "x.wav" }, dir, {}, 60);
        EXPECT_EQ (outcome.exitCode, 1) << outcome.stdErr;
        EXPECT_TRUE (outcome.stdErr.contains (c.expected)) << outcome.stdErr;
    }

    // The controller map as a FIFO: the render goes ahead with the default map.
    const auto config = dir.getChildFile ("config");
    const auto map = config.getChildFile ("Brasswick/Cantoria/MIDIMAP");
    ASSERT_TRUE (map.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (map.getFullPathName().toRawUTF8(), 0600), 0);
    const auto outcome = run ({ "--rate", "8000", "--tail", "0", "-o", "demo.wav" }, dir,
                              { "XDG_CONFIG_HOME=" + config.getFullPathName() }, 120);
    EXPECT_EQ (outcome.exitCode, 0) << outcome.stdErr;
    EXPECT_TRUE (dir.getChildFile ("demo.wav").existsAsFile());
    EXPECT_TRUE (outcome.stdErr.contains ("could not be used")) << outcome.stdErr;
}

// A million note-ons at one tick, a 3 MB file inside every limit: each block's events are
// gathered in linear time (the framework's own insertion made this quadratic: minutes).
TEST (RenderProgram, AMillionEventsAtOneTickRenderInLinearTime)
{
    cantoria::test::TemporaryFolder folder;
    const auto& dir = folder.get();

    for (const int count : { 100'000, 999'999 }) // with the end of the track, the limit of events
    {
        const auto data = noteOnsAtOneTick (count);
        const auto input = dir.getChildFile ("dense.mid");
        ASSERT_TRUE (input.replaceWithData (data.getData(), data.getSize()));

        const auto start = std::chrono::steady_clock::now();
        const auto outcome = run ({ input.getFullPathName(), "--rate", "8000", "--tail", "0.5", "-o", "dense.wav" }, dir, {}, 120);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::cout << "  " << count << " note-ons at one tick (" << data.getSize() << " bytes): " << juce::String (seconds, 2) << " s" << std::endl;
        RecordProperty ("seconds for " + std::to_string (count), juce::String (seconds, 2).toStdString());
        EXPECT_EQ (outcome.exitCode, 0) << outcome.stdErr;
        EXPECT_TRUE (dir.getChildFile ("dense.wav").existsAsFile());
    }
}

// Only regular files are ever replaced: a device node, a FIFO, a socket or a link to a device
// at the output path is refused before anything is rendered, and left as it was. Made inside
// the test's own folder, so that a fault replaces nothing of the system's.
TEST (RenderProgram, OutputsThatAreNoRegularFilesAreRefusedAndLeftAlone)
{
    cantoria::test::TemporaryFolder folder;
    const auto& dir = folder.get();
    const auto path = [&dir] (const char* name) { return dir.getChildFile (name).getFullPathName(); };

    ASSERT_EQ (::mkfifo (path ("fifo").toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/null", path ("null-link").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/dev/full", path ("full-link").toRawUTF8()), 0);

    const int socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (socketFd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = path ("socket");
    ASSERT_LT ((size_t) socketPath.getNumBytesAsUTF8(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.toRawUTF8());
    ASSERT_EQ (::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    juce::StringArray outputs { "fifo", "null-link", "full-link", "socket" };

    // A device node of our own (the null device's numbers) where the system lets us make one.
    if (::mknod (path ("null-device").toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) == 0)
        outputs.add ("null-device");
    else
        std::cout << "  no device node of our own (needs privileges): the links to devices stand in" << std::endl;

    const auto kindOf = [] (const juce::String& p)
    {
        struct stat info {};
        return ::lstat (p.toRawUTF8(), &info) == 0 ? (int) (info.st_mode & S_IFMT) : -1;
    };

    for (const auto& output : outputs)
    {
        SCOPED_TRACE (output);
        const auto kindBefore = kindOf (path (output.toRawUTF8()));
        const auto outcome = run ({ "--rate", "8000", "--tail", "0", "-o", output }, dir, {}, 60);
        EXPECT_EQ (outcome.exitCode, 1) << outcome.stdErr;
        EXPECT_TRUE (outcome.stdErr.contains ("output is not a regular file (a device, a FIFO or a socket): " + path (output.toRawUTF8())))
            << outcome.stdErr;
        EXPECT_EQ (kindOf (path (output.toRawUTF8())), kindBefore) << "left as it was";
    }
    ::close (socketFd);

    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*.wav"), 0);
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file is left behind";
}

// "-o -" sends the WAV down a pipe; the report goes to the error stream.
TEST (RenderProgram, ADashWritesTheWavToStandardOutput)
{
    cantoria::test::TemporaryFolder folder;
    const auto& dir = folder.get();
    const auto piped = dir.getChildFile ("piped.wav");

    const auto command = "cd " + quoted (dir.getFullPathName()) + " && timeout -s KILL 120 " + quoted (CANTORIA_RENDER_BINARY)
                         + " --rate 8000 --tail 0.5 -o - 2>report.txt | cat > piped.wav";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);

    const auto report = dir.getChildFile ("report.txt").loadFileAsString();
    EXPECT_TRUE (report.startsWith ("Rendered ")) << report;
    EXPECT_TRUE (report.contains ("standard output")) << report;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (piped), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 8000.0);
    EXPECT_GT (reader->lengthInSamples, 30 * 8000);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing else was written beside it";
}
