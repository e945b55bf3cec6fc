// MIDI through the processor: the controller map and split learning write parameters, and
// streams that once misplayed, with octave and transpose set as parameters.

#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cantoria;
using namespace cantoria::test;

// Each case renders one block holding controller 1 on channel 1, then reads mainOut in its real
// range: 127 must give 1.0, 0 must give 0.0, and 64 must give 0.5 within a few float steps rather
// than 64/127, about 0.504. The cases share one rig, so each render overwrites the value the
// previous case left.
TEST (Midi, ModulationWheelDrivesTheOutputVolume)
{
    ProcessorRig rig;
    auto& p = rig.params();

    struct Case { int value; float expected; };

    for (const auto c : { Case { 127, 1.0f }, Case { 0, 0.0f }, Case { 64, 0.5f } })
    {
        rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 1, c.value) }), 1);
        EXPECT_FLOAT_EQ (p.mainOut->get(), c.expected) << c.value;
    }

    // Every parameter answers to its default controller: 12 + host index.
    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 12 + 16, 127) }), 1);
    EXPECT_TRUE (ParameterSet::isOn (p.eqOn));
    // Controller 20 is 12 + 8, the default controller of lowChannel at host index 8; 127, the top
    // of the controller's range, must give the channel's top value of 16.
    rig.render (midiOf ({ juce::MidiMessage::controllerEvent (1, 20, 127) }), 1);
    EXPECT_EQ (p.lowChannel->get(), 16);
}

TEST (Midi, SplitLearnTakesTheNextNoteOn)
{
    ProcessorRig rig;
    auto& e = rig.engine();
    auto& p = rig.params();

    // The request stays pending until a rendered block holds a note-on, and isSplitLearnPending
    // reports that state.
    rig.processor->requestSplitLearn (true);
    EXPECT_TRUE (rig.processor->isSplitLearnPending());

    // The note-off for 30 comes first and is not taken; 72 is the first note-on, so it becomes the
    // split and routes with it, while 50 in the same block falls below it and is expected among
    // the held chord keys.
    rig.render (midiOf ({ noteOff (1, 30), noteOn (1, 72, 100), noteOn (1, 50, 100) }), 16);
    EXPECT_EQ (p.splitNote->get(), 72);
    EXPECT_FALSE (rig.processor->isSplitLearnPending());
    // Note 72 sits exactly on the new split and still goes to the melody voices, so the split note
    // itself counts as melody.
    EXPECT_EQ (heldNotes (e.getMelodyVoices()), (std::vector<int> { 72 })) << "routed with the new split";
    EXPECT_EQ ((int) e.getHeldChordKeys().size(), 1);

    // A cancelled request learns nothing.
    rig.processor->requestSplitLearn (true);
    // The second call withdraws the pending request before any block is rendered, so note 40 only
    // plays and splitNote keeps 72.
    rig.processor->requestSplitLearn (false);
    rig.render (midiOf ({ noteOn (1, 40, 100) }), 16);
    EXPECT_EQ (p.splitNote->get(), 72);
}

TEST (Midi, StreamsThatOnceMisplayedEndAndStaySilent)
{
    // When twice is set the key is struck again at sample 100 of the same block; only those cases
    // are expected to sound in the first 512 samples, while the single strikes at the extreme
    // octave and transpose settings must stay silent.
    struct Case { const char* name; int key; float octaveLow, octaveHigh, transpose; bool twice; };
    const Case cases[] = {
        { "chord key struck twice", 48, 0.0f, 0.0f, 0.0f, true },
        { "melody key struck twice", 72, 0.0f, 0.0f, 0.0f, true },
        { "chord key 40 at octave -5, transpose -24", 40, -5.0f, 0.0f, -24.0f, false },
        { "melody key 120 at octave +5, transpose +24", 120, 0.0f, 5.0f, 24.0f, false },
    };

    for (const auto& c : cases)
    {
        // A fresh rig per case keeps parameters and voices from one case out of the next.
        ProcessorRig rig;
        rig.setParameter (rig.params().octaveLow, c.octaveLow);
        rig.setParameter (rig.params().octaveHigh, c.octaveHigh);
        rig.setParameter (rig.params().transpose, c.transpose);

        juce::MidiBuffer midi;
        midi.addEvent (noteOn (1, c.key, 100), 0);
        if (c.twice)
            midi.addEvent (noteOn (1, c.key, 100), 100);
        auto& played = rig.render (midi, 512);
        const float loudest = played.getMagnitude (0, 512);
        EXPECT_EQ (loudest > 0.0f, c.twice) << c.name;

        // After the note-off and a long stretch of further rendering, one more block must be
        // exactly silent and neither voice pool may still hold an active voice.
        rig.render (midiOf ({ noteOff (1, c.key) }), 512);
        rig.render (48000); // past every release
        EXPECT_EQ (rig.render (512).getMagnitude (0, 512), 0.0f) << c.name;
        EXPECT_EQ (countActive (rig.engine().getChordVoices()) + countActive (rig.engine().getMelodyVoices()), 0) << c.name;
    }
}
