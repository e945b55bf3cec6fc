#include "RenderOptions.h"
#include "Renderer.h"
#include "plugin/TesselAudioProcessor.h"
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>

using namespace cantoria::render;

namespace
{
// A Standard MIDI File at 480 ticks per quarter note. Track 0 carries the tempo map.
juce::MemoryBlock makeMidiFile (const std::vector<juce::MidiMessageSequence>& tracks)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    for (const auto& track : tracks)
        file.addTrack (track);
    juce::MemoryOutputStream stream;
    file.writeTo (stream);
    return stream.getMemoryBlock();
}

juce::MidiMessage at (juce::MidiMessage message, double ticks)
{
    message.setTimeStamp (ticks);
    return message;
}

juce::MidiMessageSequence tempoTrack (std::initializer_list<std::pair<double, double>> ticksAndBpm)
{
    juce::MidiMessageSequence track;
    for (auto [ticks, bpm] : ticksAndBpm)
        track.addEvent (at (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60'000'000.0 / bpm)), ticks));
    return track;
}

Performance load (const juce::MemoryBlock& data)
{
    Performance performance;
    const auto result = loadPerformance (data.getData(), data.getSize(), "test data", performance);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return performance;
}

// Records what a host-like caller hands it: block lengths and each event's absolute position.
class ProbeProcessor : public juce::AudioProcessor
{
public:
    ProbeProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())) {}

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double rate, int block) override { prepared.emplace_back (rate, block); }
    void releaseResources() override { ++released; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto event : midi)
            events.push_back ({ position + event.samplePosition, event.getMessage() });
        blockLengths.push_back (buffer.getNumSamples());
        channels = buffer.getNumChannels();
        position += buffer.getNumSamples();
        buffer.clear();
        buffer.setSample (0, 0, 0.25f); // marks each block's start in the output
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };
    std::vector<std::pair<double, int>> prepared;
    std::vector<int> blockLengths;
    std::vector<Event> events;
    juce::int64 position = 0;
    int channels = 0;
    int released = 0;
};
} // namespace

TEST (RenderPerformance, TracksAreMergedAndTheTempoMapIsHonoured)
{
    // 120 bpm for the first two beats, then 60 bpm: beat 2 falls at 1 s, beat 3 at 2 s, beat 4 at 3 s.
    juce::MidiMessageSequence melody, chords;
    melody.addEvent (at (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0));
    melody.addEvent (at (juce::MidiMessage::noteOff (1, 72), 960));
    melody.addEvent (at (juce::MidiMessage::noteOn (1, 74, (juce::uint8) 100), 960));
    melody.addEvent (at (juce::MidiMessage::noteOff (1, 74), 1920));
    chords.addEvent (at (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90), 480));
    chords.addEvent (at (juce::MidiMessage::noteOff (1, 48), 1440));

    const auto performance = load (makeMidiFile ({ tempoTrack ({ { 0, 120 }, { 960, 60 } }), melody, chords }));

    std::vector<std::tuple<double, int, bool>> notes; // time, key, on
    for (const auto* holder : performance.events)
        if (holder->message.isNoteOnOrOff())
            notes.emplace_back (holder->message.getTimeStamp(), holder->message.getNoteNumber(), holder->message.isNoteOn());

    const std::vector<std::tuple<double, int, bool>> expected {
        { 0.0, 72, true }, { 0.5, 48, true }, { 1.0, 72, false }, { 1.0, 74, true }, { 2.0, 48, false }, { 3.0, 74, false },
    };
    ASSERT_EQ (notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_NEAR (std::get<0> (notes[i]), std::get<0> (expected[i]), 1.0e-9) << i;
        EXPECT_EQ (std::get<1> (notes[i]), std::get<1> (expected[i])) << i;
        EXPECT_EQ (std::get<2> (notes[i]), std::get<2> (expected[i])) << i;
    }
    EXPECT_NEAR (performance.lengthSeconds, 3.0, 1.0e-9);
}

TEST (RenderPerformance, BrokenMidiDataIsRefusedWithAReason)
{
    auto header = [] (juce::uint16 type, juce::uint16 tracks, juce::uint16 division)
    {
        juce::MemoryOutputStream s;
        s.write ("MThd", 4);
        s.writeIntBigEndian (6);
        s.writeShortBigEndian ((short) type);
        s.writeShortBigEndian ((short) tracks);
        s.writeShortBigEndian ((short) division);
        return s.getMemoryBlock();
    };
    auto withEmptyTrack = [] (juce::MemoryBlock block)
    {
        const unsigned char track[] = { 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xff, 0x2f, 0x00 };
        block.append (track, sizeof (track));
        return block;
    };
    auto truncated = makeMidiFile ({ tempoTrack ({ { 0, 120 } }) });
    truncated.setSize (truncated.getSize() - 3);

    // One quarter note of 16.7 s, 300 quarter notes later: more than an hour.
    juce::MidiMessageSequence slow;
    slow.addEvent (at (juce::MidiMessage::tempoMetaEvent (0xffffff), 0));
    slow.addEvent (at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 480.0 * 300));

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        const char* expected;
    };
    const Case cases[] = {
        { "empty", {}, "not a Standard MIDI File" },
        { "text", juce::MemoryBlock ("hello, world", 12), "not a Standard MIDI File" },
        { "header only", header (1, 1, 480), "not a Standard MIDI File" },
        { "truncated track", truncated, "not a Standard MIDI File" },
        { "type 3", withEmptyTrack (header (3, 1, 480)), "not a Standard MIDI File" },
        { "division 0", withEmptyTrack (header (0, 1, 0)), "invalid time division" },
        { "SMPTE without subframes", withEmptyTrack (header (0, 1, 0xe700)), "invalid time division" },
        { "longer than an hour", makeMidiFile ({ slow }), "more than the 3600 s" },
    };

    for (const auto& c : cases)
    {
        Performance performance;
        const auto result = loadPerformance (c.data.getData(), c.data.getSize(), "test data", performance);
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << c.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("test data")) << c.name;
    }

    // SMPTE timing itself is fine: 25 frames of 40 subframes make a millisecond per tick.
    juce::MidiFile smpte;
    smpte.setSmpteTimeFormat (25, 40);
    juce::MidiMessageSequence track;
    track.addEvent (at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1500));
    smpte.addTrack (track);
    juce::MemoryOutputStream stream;
    smpte.writeTo (stream);
    EXPECT_NEAR (load (stream.getMemoryBlock()).lengthSeconds, 1.5, 1.0e-9);
}

namespace
{
// Standard MIDI File pieces written byte by byte, so that a file can claim what it does not hold.
std::string variableLength (juce::uint32 value)
{
    std::string bytes (1, (char) (value & 0x7f));
    while ((value >>= 7) != 0)
        bytes.insert (bytes.begin(), (char) (0x80 | (value & 0x7f)));
    return bytes;
}

std::string bigEndian (juce::uint32 value, int numBytes)
{
    std::string bytes;
    for (int i = numBytes; --i >= 0;)
        bytes += (char) ((value >> (8 * i)) & 0xff);
    return bytes;
}

std::string chunk (const char* type, const std::string& body, std::optional<juce::uint32> claimed = {})
{
    return type + bigEndian (claimed.value_or ((juce::uint32) body.size()), 4) + body;
}

std::string smf (const std::vector<std::string>& trackBodies, std::optional<int> claimedTracks = {}, int format = 1)
{
    std::string file = chunk ("MThd", bigEndian ((juce::uint32) format, 2)
                                          + bigEndian ((juce::uint32) claimedTracks.value_or ((int) trackBodies.size()), 2)
                                          + bigEndian (480, 2));
    for (const auto& body : trackBodies)
        file += chunk ("MTrk", body);
    return file;
}

const std::string endOfTrack = std::string ("\x00\xff\x2f\x00", 4);

std::string repeated (const std::string& s, size_t times)
{
    std::string result;
    result.reserve (s.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += s;
    return result;
}
} // namespace

TEST (RenderPerformance, HostileFilesAreRefusedWithAReasonOrReadInBoundedTime)
{
    const std::string noteOn ("\x90\x3c\x64", 3);
    // A note-on then a million running-status pairs: one event more than the renderer reads.
    const auto tooMany = smf ({ std::string ("\x00", 1) + noteOn + repeated (std::string ("\x00\x3c\x64", 3), (size_t) kMaxMidiEvents) + endOfTrack });

    struct Case
    {
        const char* name;
        std::string data;
        const char* expected; // nullptr: read
    };
    const Case cases[] = {
        { "a track claiming 2^31 bytes", "MThd" + bigEndian (6, 4) + bigEndian (1, 2) + bigEndian (1, 2) + bigEndian (480, 2)
                                             + chunk ("MTrk", std::string ("\x00", 1) + noteOn, 0x80000000u),
          "claims 2147483648 bytes, only 4 follow" },
        { "65,535 tracks claimed, one there", smf ({ endOfTrack }, 0xffff), "ends before track 2" },
        { "a chunk of another kind claiming more than there is", smf ({ endOfTrack }, 2) + chunk ("XFIH", "", 1000), "a chunk claims 1000" },
        { "running status at the start", smf ({ std::string ("\x00\x3c\x64", 3) + endOfTrack }), "data byte where its first status byte belongs" },
        { "cut inside a note", smf ({ std::string ("\x00\x90\x3c", 3) }), "ends inside an event" },
        { "cut inside a time", smf ({ std::string ("\x00\x90\x3c\x64\x81", 5) }), "ends inside an event's time" },
        { "five-byte time", smf ({ std::string ("\x81\x81\x81\x81\x01\x90\x3c\x64", 8) }), "time of more than four bytes" },
        { "meta event longer than its track", smf ({ std::string ("\x00\xff\x01", 3) + variableLength (0x0fffffff) + "abc" }), "inside a meta event" },
        { "system exclusive longer than its track", smf ({ std::string ("\x00\xf0", 2) + variableLength (1000) + "abc" }), "inside a system exclusive" },
        { "data byte above 127", smf ({ std::string ("\x00\x90\x3c\xe4", 4) + endOfTrack }), "data byte above 127" },
        { "a real-time status", smf ({ std::string ("\x00\xf8", 2) + endOfTrack }), "status byte 0xF8" },
        { "short tempo event", smf ({ std::string ("\x00\xff\x51\x01\x07", 5) + endOfTrack }), "tempo event of 1 bytes" },
        { "format 0 with two tracks", smf ({ endOfTrack, endOfTrack }, {}, 0), "format 0 with 2 tracks" },
        { "more than a million events", tooMany, "more than 1000000 events" },
        { "larger than 16 MB", std::string (kMaxMidiFileBytes + 1, '\0'), "larger than 16 MB" },
        // The largest file the renderer reads, and one whose every tick changes the tempo.
        { "a million events", smf ({ std::string ("\x00", 1) + noteOn + repeated (std::string ("\x00\x3c\x64", 3), (size_t) kMaxMidiEvents - 2) + endOfTrack }), nullptr },
        { "200,000 tempo changes", smf ({ repeated (std::string ("\x01\xff\x51\x03\x07\xa1\x20", 7), 200'000) + endOfTrack,
                                         std::string ("\x00", 1) + noteOn + variableLength (200'000) + std::string ("\x3c\x00", 2) + endOfTrack }), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Performance performance;
        const auto start = std::chrono::steady_clock::now();
        const auto result = loadPerformance (c.data.data(), c.data.size(), "test data", performance);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::cout << "  " << c.name << ": " << juce::String (ms, 1) << " ms" << std::endl;
        RecordProperty (c.name, juce::String (ms, 1).toStdString());

        if (c.expected == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            continue;
        }
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith ("not a Standard MIDI File (")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (": test data")) << result.getErrorMessage();
    }

    // 200,000 ticks of 0.5 s at 480 ticks a quarter: the note ends 208.3 s in.
    Performance tempi;
    const auto manyTempi = cases[std::size (cases) - 1].data;
    ASSERT_TRUE (loadPerformance (manyTempi.data(), manyTempi.size(), "test data", tempi).wasOk());
    EXPECT_NEAR (tempi.lengthSeconds, 200'000 * 0.5 / 480.0, 1.0e-6);
}

TEST (RenderPerformance, EventsAtOneInstantKeepTrackOrderWithNoteOffsFirst)
{
    // Track 1 repeats key 60 at tick 480 (its note-on stored before the note-off), track 2
    // plays key 64 at the same tick; running status and a program change in between.
    const auto data = smf ({ std::string ("\x00\x90\x3c\x64\x83\x60\x3c\x64\x00\x3c\x00\x00\xc0\x05", 14) + endOfTrack,
                             std::string ("\x83\x60\x90\x40\x64", 5) + endOfTrack });
    Performance performance;
    ASSERT_TRUE (loadPerformance (data.data(), data.size(), "test data", performance).wasOk());

    std::vector<std::pair<double, juce::String>> seen;
    for (const auto* holder : performance.events)
        if (! holder->message.isMetaEvent())
            seen.emplace_back (holder->message.getTimeStamp(), holder->message.getDescription());

    const std::vector<std::pair<double, juce::String>> expected {
        { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() },
        { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0).getDescription() },
        { 0.5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() },
        { 0.5, juce::MidiMessage::programChange (1, 5).getDescription() },
        { 0.5, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100).getDescription() },
    };
    EXPECT_EQ (seen, expected);
}

TEST (RenderPerformance, FilesThatCannotBeReadAreNamed)
{
    cantoria::test::TemporaryFolder folder;
    Performance performance;

    const auto missing = folder.get().getChildFile ("missing.mid");
    auto result = loadPerformance (missing, performance);
    EXPECT_TRUE (result.getErrorMessage().startsWith ("MIDI file not found: ")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains (missing.getFullPathName()));

    result = loadPerformance (folder.get(), performance);
    EXPECT_TRUE (result.getErrorMessage().startsWith ("MIDI file is a folder: ")) << result.getErrorMessage();

    const auto text = folder.get().getChildFile ("notes.mid");
    ASSERT_TRUE (text.replaceWithText ("C D E F G"));
    result = loadPerformance (text, performance);
    EXPECT_TRUE (result.getErrorMessage().startsWith ("not a Standard MIDI File: ")) << result.getErrorMessage();

    if (geteuid() != 0) // the superuser reads anything
    {
        const auto locked = folder.get().getChildFile ("locked.mid");
        const auto data = makeMidiFile ({ tempoTrack ({ { 0, 120 } }) });
        ASSERT_TRUE (locked.replaceWithData (data.getData(), data.getSize()));
        ASSERT_TRUE (locked.setReadOnly (true));
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        result = loadPerformance (locked, performance);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("cannot read MIDI file: ")) << result.getErrorMessage();
    }
}

TEST (RenderPerformance, TheDemoIsAChordOrganPieceOfHalfAMinute)
{
    Performance demo;
    const auto result = loadDemoPerformance (demo);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_GE (demo.lengthSeconds, 30.0);
    EXPECT_LE (demo.lengthSeconds, 60.0);

    // Played with the split at 65: chords below, one melody note at a time above, and the
    // chord hand holds one key (major) or a root and its minor third (minor).
    std::vector<int> chordKeys, melodyKeys;
    int chordNotes = 0, melodyNotes = 0;
    for (int i = 0; i < demo.events.getNumEvents(); ++i)
    {
        const auto& m = demo.events.getEventPointer (i)->message;
        if (! m.isNoteOnOrOff())
            continue;
        EXPECT_EQ (m.getChannel(), 1);
        auto& held = m.getNoteNumber() < 65 ? chordKeys : melodyKeys;
        if (m.isNoteOn())
        {
            held.push_back (m.getNoteNumber());
            (m.getNoteNumber() < 65 ? chordNotes : melodyNotes)++;
        }
        else
        {
            std::erase (held, m.getNoteNumber());
        }

        EXPECT_LE (melodyKeys.size(), 1u) << "at " << m.getTimeStamp();
        // Within one instant the organist changes hands: judge the chord once the instant is over.
        if (i + 1 == demo.events.getNumEvents() || demo.events.getEventTime (i + 1) > m.getTimeStamp())
        {
            EXPECT_LE (chordKeys.size(), 2u) << "at " << m.getTimeStamp();
            if (chordKeys.size() == 2)
            {
                EXPECT_EQ (std::abs (chordKeys[1] - chordKeys[0]), 3) << "at " << m.getTimeStamp();
            }
        }
    }
    EXPECT_GT (chordNotes, 20);
    EXPECT_GT (melodyNotes, 60);
    EXPECT_TRUE (chordKeys.empty());
    EXPECT_TRUE (melodyKeys.empty());
}

// The built-in demo at default settings, as the render tool plays it: loud enough to hear at
// once, never over full scale; and played with each factory preset, never clipped either.
TEST (RenderPerformance, TheDemoPlaysAtAUsableLevelWithoutClipping)
{
    Performance demo;
    ASSERT_TRUE (loadDemoPerformance (demo).wasOk());
    cantoria::test::TemporaryFolder folder;

    const auto peakOf = [&] (const juce::String& preset, juce::int64& over)
    {
        TesselAudioProcessor processor (folder.get());

        if (preset.isNotEmpty())
        {
            EXPECT_TRUE (applyPreset (processor, preset).wasOk()) << preset;
        }

        float peak = 0.0f;
        over = 0;
        const auto result = renderPerformance (processor, demo, 48000, 512, 2.0,
                                               [&] (const juce::AudioBuffer<float>& block)
                                               {
                                                   for (int ch = 0; ch < block.getNumChannels(); ++ch)
                                                       for (int i = 0; i < block.getNumSamples(); ++i)
                                                       {
                                                           const float x = std::abs (block.getSample (ch, i));
                                                           peak = std::max (peak, x);
                                                           over += x > 1.0f ? 1 : 0;
                                                       }
                                                   return true;
                                               });
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return juce::Decibels::gainToDecibels (peak);
    };

    juce::int64 over = 0;
    const float peakDb = peakOf ({}, over);
    std::cout << "demo peak " << peakDb << " dBFS" << std::endl;
    EXPECT_EQ (over, 0) << "clipped";
    EXPECT_LE (peakDb, -1.0f);
    EXPECT_GE (peakDb, -6.0f) << "too quiet to judge the sound by";

    const auto presets = presetNames (folder.get()); // the factory presets only
    ASSERT_FALSE (presets.isEmpty());

    for (const auto& preset : presets)
    {
        const float presetPeakDb = peakOf (preset, over);
        std::cout << preset << " peak " << presetPeakDb << " dBFS" << std::endl;
        EXPECT_EQ (over, 0) << preset << " clipped";
    }
}

TEST (RenderPerformance, EventsArriveAtTheirSamplePositionsInsideBlocks)
{
    juce::MidiMessageSequence track;
    track.addEvent (at (juce::MidiMessage::textMetaEvent (1, "title"), 0));
    track.addEvent (at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0));
    track.addEvent (at (juce::MidiMessage::controllerEvent (1, 64, 127), 240));  // 0.25 s
    track.addEvent (at (juce::MidiMessage::noteOff (1, 60), 960));               // 1 s
    const auto performance = load (makeMidiFile ({ tempoTrack ({ { 0, 120 } }), track }));

    ProbeProcessor probe;
    int consumed = 0;
    juce::int64 consumedSamples = 0;
    const auto result = renderPerformance (probe, performance, 8000, 300, 0.5,
                                           [&] (const juce::AudioBuffer<float>& block)
                                           {
                                               EXPECT_EQ (block.getNumChannels(), 2);
                                               EXPECT_EQ (block.getSample (0, 0), 0.25f);
                                               ++consumed;
                                               consumedSamples += block.getNumSamples();
                                               return true;
                                           });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    ASSERT_EQ (probe.prepared.size(), 1u);
    EXPECT_EQ (probe.prepared[0], std::make_pair (8000.0, 300));
    EXPECT_EQ (probe.getTotalNumInputChannels(), 0);
    EXPECT_EQ (probe.channels, 2);
    EXPECT_EQ (probe.released, 1);

    // 1 s of performance and 0.5 s of tail at 8 kHz: 12,000 samples, the last block partial.
    EXPECT_EQ (probe.position, 12'000);
    EXPECT_EQ (consumedSamples, 12'000);
    EXPECT_EQ (consumed, 40);
    EXPECT_EQ (probe.blockLengths.front(), 300);

    // Meta events stay in the file; the instrument hears notes and controllers where they fall.
    ASSERT_EQ (probe.events.size(), 3u);
    EXPECT_EQ (probe.events[0].sample, 0);
    EXPECT_TRUE (probe.events[0].message.isNoteOn());
    EXPECT_EQ (probe.events[1].sample, 2'000);
    EXPECT_TRUE (probe.events[1].message.isSustainPedalOn());
    EXPECT_EQ (probe.events[2].sample, 8'000);
    EXPECT_TRUE (probe.events[2].message.isNoteOff());

    // A consumer that fails stops the render.
    ProbeProcessor stopped;
    int calls = 0;
    EXPECT_TRUE (renderPerformance (stopped, performance, 8000, 300, 0.5, [&] (const auto&) { return ++calls < 3; }).failed());
    EXPECT_EQ (calls, 3);
}

TEST (RenderParameters, RealValuesAreSetAndBadOnesRefused)
{
    cantoria::test::TemporaryFolder folder;
    TesselAudioProcessor processor (folder.get());

    auto parameter = [&processor] (const juce::String& id) -> juce::RangedAudioParameter&
    {
        for (auto* p : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->getParameterID() == id)
                return *r;
        throw std::runtime_error ("no parameter " + id.toStdString());
    };
    auto realValue = [&] (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    };

    const auto ok = applyParameters (processor, { { "MAIN_mainout", "0.5" }, { "Transpose", "-12" }, { "split_active", "off" },
                                                  { "EQ_low", "0.1778" }, { "CHORUS_chorusdelay", "8" }, { "split_note", "48" },
                                                  { "REVERB_reverbon", "1" }, { "REVERB_roomsize", "+4.5" } });
    ASSERT_TRUE (ok.wasOk()) << ok.getErrorMessage();
    EXPECT_FLOAT_EQ (realValue ("MAIN_mainout"), 0.5f);
    EXPECT_FLOAT_EQ (realValue ("Transpose"), -12.0f);
    EXPECT_FLOAT_EQ (parameter ("split_active").getValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameter ("EQ_low").getValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameter ("CHORUS_chorusdelay").getValue(), 1.0f);
    EXPECT_FLOAT_EQ (realValue ("split_note"), 48.0f);
    EXPECT_FLOAT_EQ (parameter ("REVERB_reverbon").getValue(), 1.0f);
    EXPECT_FLOAT_EQ (realValue ("REVERB_roomsize"), 4.5f);

    struct Case
    {
        ParameterSetting setting;
        const char* expected;
    };
    const Case cases[] = {
        { { "volume", "1" }, "unknown parameter ID 'volume'" },
        { { "transpose", "1" }, "unknown parameter ID 'transpose' (did you mean 'Transpose'?)" },
        { { "Transpose", "25" }, "value 25 out of range for Transpose (-24 to 24)" },
        { { "MAIN_mainout", "1.01" }, "value 1.01 out of range for MAIN_mainout (0 to 1)" },
        { { "REVERB_roomsize", "0.5" }, "value 0.5 out of range for REVERB_roomsize (1 to 10)" },
        { { "EQ_high", "5.7" }, "value 5.7 out of range for EQ_high" },
        { { "MAIN_mainout", "loud" }, "value 'loud' for MAIN_mainout is not a number" },
        { { "split_note", "60.5" }, "value 60.5 for split_note is not a whole number (0 to 127)" },
        { { "split_active", "2" }, "value '2' out of range for split_active (a switch" },
        { { "split_active", "0.5" }, "value '0.5' out of range for split_active" },
    };

    for (const auto& c : cases)
    {
        // A valid setting before the bad one must not slip through either.
        const auto result = applyParameters (processor, { { "MAIN_mainout", "0.9" }, c.setting });
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.expected)) << c.setting.id << "=" << c.setting.value << " -> " << result.getErrorMessage();
        EXPECT_FLOAT_EQ (realValue ("MAIN_mainout"), 0.5f) << "changed by a refused command line";
    }
}

TEST (RenderRun, WritesACompleteWavAndReplacesTheOldOneOnlyOnSuccess)
{
    cantoria::test::TemporaryFolder folder;
    juce::MidiMessageSequence track;
    track.addEvent (at (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0));
    track.addEvent (at (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0));
    track.addEvent (at (juce::MidiMessage::noteOff (1, 48), 480));
    track.addEvent (at (juce::MidiMessage::noteOff (1, 72), 480));
    const auto data = makeMidiFile ({ tempoTrack ({ { 0, 120 } }), track });
    const auto midiFile = folder.get().getChildFile ("short.mid");
    ASSERT_TRUE (midiFile.replaceWithData (data.getData(), data.getSize()));

    const auto output = folder.get().getChildFile ("out.wav");
    ASSERT_TRUE (output.replaceWithText ("an older render"));

    RenderOptions options;
    options.input = midiFile;
    options.output = output;
    options.sampleRate = 22050;
    options.blockSize = 100;
    options.tailSeconds = 0.25;
    options.bitsPerSample = 16;

    // A refused parameter leaves the old file as it was, and no temporary file behind.
    options.parameters = { { "MAIN_mainout", "2" } };
    RenderSummary summary;
    EXPECT_TRUE (runRender (options, summary, folder.get()).failed());
    EXPECT_EQ (output.loadFileAsString(), "an older render");

    options.parameters = { { "MAIN_mainout", "0.5" } };
    const auto result = runRender (options, summary, folder.get());
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (output), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 22050.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    // Half a second at 120 bpm plus a quarter second of tail.
    EXPECT_EQ (reader->lengthInSamples, 16'538);
    EXPECT_EQ (summary.samples, 16'538);

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (channel, i)));
    reader.reset();

    const auto leftovers = folder.get().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (leftovers.size(), 2) << "only the MIDI file and the WAV file stay";
}

TEST (RenderRun, PeaksAboveFullScaleAreCountedAndKeptInFloatFiles)
{
    // Eleven notes at full velocity and full volume go well above full scale: an integer file
    // clips them and the advice says how many and what to do; a float file keeps them.
    cantoria::test::TemporaryFolder folder;
    juce::MidiMessageSequence track;
    for (int k = 0; k < 11; ++k)
    {
        track.addEvent (at (juce::MidiMessage::noteOn (1, 60 + 2 * k, (juce::uint8) 127), 0));
        track.addEvent (at (juce::MidiMessage::noteOff (1, 60 + 2 * k), 480));
    }
    const auto data = makeMidiFile ({ tempoTrack ({ { 0, 120 } }), track });
    const auto midiFile = folder.get().getChildFile ("loud.mid");
    ASSERT_TRUE (midiFile.replaceWithData (data.getData(), data.getSize()));

    struct Case { int bits; float mainOut; bool expectOver; const char* advice; };
    const Case cases[] {
        { 16, 1.0f, true, "clipped in the file; use --bits 32f to keep them, or lower MAIN_mainout to 0." },
        { 24, 1.0f, true, "clipped in the file; use --bits 32f" },
        { 32, 1.0f, true, "above full scale, kept in the float file" },
        { 16, 0.3f, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, MAIN_mainout " + juce::String (c.mainOut));
        RenderOptions options;
        options.input = midiFile;
        options.output = folder.get().getChildFile ("loud.wav");
        options.tailSeconds = 0.1;
        options.bitsPerSample = c.bits;
        options.parameters = { { "MAIN_mainout", juce::String (c.mainOut) } };
        RenderSummary summary;
        const auto result = runRender (options, summary, folder.get());
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        EXPECT_EQ (summary.overFullScale > 0, c.expectOver) << summary.overFullScale;
        const auto advice = clippingAdvice (summary);
        EXPECT_TRUE (advice.contains (c.advice)) << advice;
        if (c.expectOver)
        {
            EXPECT_TRUE (advice.startsWith (juce::String (summary.overFullScale) + " samples")) << advice;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (options.output), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.bits == 32);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        const float filePeak = std::max (audio.getMagnitude (0, 0, audio.getNumSamples()), audio.getMagnitude (1, 0, audio.getNumSamples()));
        if (c.bits == 32)
            EXPECT_EQ (filePeak, summary.peak);
        else
            EXPECT_LE (filePeak, 1.0f);
    }

    // The suggestion brings the peak just under full scale: 6 dB over at 0.7 asks for 0.54.
    RenderSummary loud;
    loud.overFullScale = 5;
    loud.peak = juce::Decibels::decibelsToGain (6.0f);
    loud.mainOut = 0.7f;
    EXPECT_TRUE (clippingAdvice (loud).contains ("lower MAIN_mainout to 0.54 or less (now 0.70)")) << clippingAdvice (loud);
}

TEST (RenderRun, UnusableOutputsAreRefusedBeforeRendering)
{
    cantoria::test::TemporaryFolder folder;
    RenderSummary summary;
    RenderOptions options;
    options.tailSeconds = 0.0;

    struct Case
    {
        juce::File output;
        juce::File input;
        const char* expected;
    };
    const auto midiFile = folder.get().getChildFile ("song.mid");
    const auto data = makeMidiFile ({ tempoTrack ({ { 0, 120 } }) });
    ASSERT_TRUE (midiFile.replaceWithData (data.getData(), data.getSize()));

    const Case cases[] = {
        { folder.get(), {}, "output is a folder: " },
        { folder.get().getChildFile ("no/such/folder/out.wav"), {}, "output folder does not exist: " },
        { midiFile, midiFile, "output would overwrite the MIDI file: " },
    };
    for (const auto& c : cases)
    {
        options.output = c.output;
        options.input = c.input;
        const auto result = runRender (options, summary, folder.get());
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.expected)) << result.getErrorMessage();
    }
    juce::MemoryBlock after;
    ASSERT_TRUE (midiFile.loadFileAsData (after));
    EXPECT_TRUE (after == data);
}
