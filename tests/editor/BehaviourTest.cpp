#include "editor/panels/ComponentEffects.h"
#include "editor/panels/ComponentTweak.h"
#include "EditorTestSupport.h"
#include "editor/panels/MainBoard.h"
#include "editor/controls/ParameterText.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace cantoria::test;

TEST (MainBoardFaders, DragWritesTheSnappedValueAndTheTimerShowsIt)
{
    EditorRig rig;
    MainBoard board (*rig.processor);
    board.setBounds (0, 0, 800, 524);
    HostNotifications host (*rig.processor);
    auto& fader = board.getMainVolumeSlider();

    // The value runs over x = 6 ... 134 of the 140-pixel fader.
    const juce::Point<float> from (6.0f + 0.7f * 128.0f, 30.0f), to (6.0f + 0.557f * 128.0f, 30.0f);
    Mouse::press (fader, from);
    Mouse::dragTo (fader, from, to);
    Mouse::release (fader, from, to);

    EXPECT_NEAR (fader.getValue(), 0.557, 1e-3);
    EXPECT_FLOAT_EQ (rig.params().mainOut->get(), 0.56f);
    EXPECT_GE (host.count, 1);
    EXPECT_EQ (host.lastIndex, 0);

    board.followAll();
    EXPECT_DOUBLE_EQ (fader.getValue(), (double) 0.56f);

    // Following the parameter never writes it back.
    host.count = 0;
    EditorRig::set (*rig.params().chordVolume, 0.25f);
    ASSERT_EQ (host.count, 1);
    board.followAll();
    board.followAll();
    EXPECT_DOUBLE_EQ (board.getChordVolumeSlider().getValue(), (double) 0.25f);
    EXPECT_EQ (host.count, 1);

    // Setting the fader to the value it already has writes nothing.
    fader.setValue ((double) 0.56f, juce::sendNotificationSync);
    EXPECT_EQ (host.count, 1);
}

TEST (Steppers, StepAndTypeWithinTheRange)
{
    EditorRig rig;
    ComponentTweak tweak (*rig.processor);
    tweak.setBounds (0, 0, 300, 471);
    auto& p = rig.params();

    struct Case
    {
        const char* what;
        ComponentPlusMoins& stepper;
        juce::AudioParameterInt& parameter;
        int start;
        const char* typed; // null: press the button named in `button`
        const char* button;
        int expected;
    };

    const Case cases[] {
        { "+ at the top", tweak.getSplitNote(), *p.splitNote, 127, nullptr, "+", 127 },
        { "- at the bottom", tweak.getSplitNote(), *p.splitNote, 0, nullptr, "-", 0 },
        { "+ in the middle", tweak.getSplitNote(), *p.splitNote, 65, nullptr, "+", 66 },
        { "- on a channel", tweak.getMelodyChannel(), *p.highChannel, 5, nullptr, "-", 4 },
        { "- at the lowest octave", tweak.getChordOctave(), *p.octaveLow, -5, nullptr, "-", -5 },
        { "200 into the split note", tweak.getSplitNote(), *p.splitNote, 65, "200", nullptr, 127 },
        { "-3 into a channel", tweak.getChordChannel(), *p.lowChannel, 2, "-3", nullptr, 1 },
        { "letters into a channel: refused", tweak.getChordChannel(), *p.lowChannel, 7, "abc", nullptr, 7 },
        { "letters into transpose: refused", tweak.getTranspose(), *p.transpose, 5, "abc", nullptr, 5 },
        { "-12 into transpose", tweak.getTranspose(), *p.transpose, 0, "-12", nullptr, -12 },
        { "number then letters: refused", tweak.getMelodyOctave(), *p.octaveHigh, 0, "3rd", nullptr, 0 },
        { "far too many digits", tweak.getSplitNote(), *p.splitNote, 10, "99999999999999999999999", nullptr, 127 },
        { "far too negative", tweak.getTranspose(), *p.transpose, 3, "-99999999999999999999999", nullptr, -24 },
        { "the current value again", tweak.getSplitNote(), *p.splitNote, 65, "065", nullptr, 65 },
    };

    for (const auto& c : cases)
    {
        EditorRig::set (c.parameter, (float) c.start);
        tweak.followAll();
        c.stepper.followParameters();
        ASSERT_EQ (c.stepper.getValueLabel().getText(), cantoria::valueText (c.parameter, c.start)) << c.what;

        HostNotifications host (*rig.processor);

        if (c.typed != nullptr)
        {
            auto& label = c.stepper.getValueLabel();
            label.showEditor();
            ASSERT_NE (label.getCurrentTextEditor(), nullptr) << c.what;
            label.getCurrentTextEditor()->setText (c.typed, false);
            label.hideEditor (false);
        }
        else
        {
            clickButton (juce::String (c.button) == "+" ? c.stepper.getPlusButton() : c.stepper.getMinusButton());
        }

        EXPECT_EQ (c.parameter.get(), c.expected) << c.what;
        EXPECT_EQ (host.count, c.expected != c.start ? 1 : 0) << c.what;

        c.stepper.followParameters();
        EXPECT_EQ (c.stepper.getValueLabel().getText(), cantoria::valueText (c.parameter, c.expected)) << c.what;
    }
}

TEST (Steppers, TimerLeavesTheValueAloneWhileItIsTyped)
{
    EditorRig rig;
    ComponentPlusMoins stepper (rig.params().splitNote);
    stepper.setBounds (0, 0, 280, 20);
    stepper.followParameters();
    auto& label = stepper.getValueLabel();
    EXPECT_EQ (label.getText(), "65 (F4)") << "the split note reads as a note too";

    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    label.getCurrentTextEditor()->setText ("7", false);
    EditorRig::set (*rig.params().splitNote, 80.0f);
    stepper.followParameters();
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "7");
    EXPECT_EQ (label.getText(), "65 (F4)");

    label.hideEditor (false);
    EXPECT_EQ (rig.params().splitNote->get(), 7);
    stepper.followParameters();
    EXPECT_EQ (label.getText(), "7 (G-1)");
}

TEST (Envelope, FaderWritesWhenTheDragEnds)
{
    EditorRig rig;
    auto& p = rig.params();
    ComponentADSR envelope (p.attack, p.decay, p.sustain, p.release, "ADSR High");
    envelope.setBounds (0, 0, 280, 220);
    HostNotifications host (*rig.processor);
    auto& fader = envelope.getAttackSlider();

    // 62 x 160; the bar runs over the fader's height less a pixel at each end.
    const juce::Point<float> from (31.0f, 150.0f), to (31.0f, 50.0f);
    Mouse::press (fader, from);
    Mouse::dragTo (fader, from, to);
    EXPECT_GT (fader.getValue(), 0.5);
    EXPECT_EQ (p.attack->get(), 0.0f) << "nothing written while dragging";
    EXPECT_EQ (host.count, 0);

    Mouse::release (fader, from, to);
    EXPECT_EQ (host.count, 1);
    EXPECT_NEAR (p.attack->get(), fader.getValue(), 0.005);
    EXPECT_FLOAT_EQ (p.attack->get(), std::round (p.attack->get() * 100.0f) / 100.0f) << "snapped to 0.01";

    envelope.followParameters();
    EXPECT_DOUBLE_EQ (fader.getValue(), (double) p.attack->get());
}

TEST (Envelope, ResetRestoresTheDefaultsAndTheFadersFollow)
{
    EditorRig rig;
    auto& p = rig.params();
    ComponentADSR envelope (p.attack, p.decay, p.sustain, p.release, "ADSR High");
    envelope.setBounds (0, 0, 280, 220);

    // At the defaults already: nothing to write.
    {
        HostNotifications host (*rig.processor);
        clickButton (envelope.getResetButton());
        EXPECT_EQ (host.count, 0);
    }

    EditorRig::set (*p.attack, 0.4f);
    EditorRig::set (*p.decay, 0.6f);
    EditorRig::set (*p.sustain, 0.2f);
    EditorRig::set (*p.release, 0.8f);
    envelope.followParameters();
    EXPECT_DOUBLE_EQ (envelope.getReleaseSlider().getValue(), (double) p.release->get());

    HostNotifications host (*rig.processor);
    clickButton (envelope.getResetButton());
    EXPECT_EQ (host.count, 4);
    EXPECT_FLOAT_EQ (p.attack->get(), 0.0f);
    EXPECT_FLOAT_EQ (p.decay->get(), 0.0f);
    EXPECT_FLOAT_EQ (p.sustain->get(), 1.0f);
    EXPECT_FLOAT_EQ (p.release->get(), 0.01f);

    envelope.followParameters();
    EXPECT_DOUBLE_EQ (envelope.getAttackSlider().getValue(), 0.0);
    EXPECT_DOUBLE_EQ (envelope.getDecaySlider().getValue(), 0.0);
    EXPECT_DOUBLE_EQ (envelope.getSustainSlider().getValue(), 1.0);
    EXPECT_DOUBLE_EQ (envelope.getReleaseSlider().getValue(), (double) 0.01f);
}

TEST (SidePanel, SplitSwitchAndSplitLearn)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    ComponentTweak tweak (*rig.processor);
    tweak.setBounds (0, 0, 300, 471);
    tweak.followAll();
    EXPECT_TRUE (tweak.getSplitToggle().getToggleState());

    {
        HostNotifications host (*rig.processor);
        clickButton (tweak.getSplitToggle());
        EXPECT_FALSE (rig.params().splitActive->get());
        EXPECT_EQ (host.count, 1);
        EditorRig::set (*rig.params().splitActive, 1.0f);
        tweak.followAll();
        EXPECT_TRUE (tweak.getSplitToggle().getToggleState());
    }

    clickButton (tweak.getSplitLearnToggle());
    EXPECT_TRUE (rig.processor->isSplitLearnPending());
    tweak.followAll();
    EXPECT_TRUE (tweak.getSplitLearnToggle().getToggleState()) << "stays ticked until a note comes";

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0);
    rig.render (1, midi);
    EXPECT_EQ (rig.params().splitNote->get(), 50);

    tweak.followAll();
    EXPECT_FALSE (tweak.getSplitLearnToggle().getToggleState()) << "un-ticks by itself";
    EXPECT_FALSE (rig.processor->isSplitLearnPending());

    // Un-ticking by hand withdraws the request.
    clickButton (tweak.getSplitLearnToggle());
    clickButton (tweak.getSplitLearnToggle());
    EXPECT_FALSE (rig.processor->isSplitLearnPending());
}

TEST (EffectPanels, SwitchFromOutsideLightsThePlaqueWithinOneTick)
{
    EditorRig rig;
    ComponentEffects effects (*rig.processor);
    effects.setBounds (0, 0, 800, 524);
    auto& reverb = effects.getPanel (2);
    auto& title = reverb.getTitle();

    EXPECT_EQ (title.findColour (juce::Label::backgroundColourId), juce::Colour (0xff271813));
    reverb.followParameters();
    EXPECT_FALSE (reverb.getSwitchButton().getToggleState());
    EXPECT_EQ (title.findColour (juce::Label::backgroundColourId), juce::Colour (0xff271813));

    EditorRig::set (*rig.params().reverbOn, 1.0f);
    reverb.followParameters();
    EXPECT_TRUE (reverb.getSwitchButton().getToggleState());
    EXPECT_EQ (title.findColour (juce::Label::backgroundColourId), juce::Colour (0xffeb1e1e));

    // A controller may leave a switch between 0 and 1: on from 0.5.
    rig.params().reverbOn->setValueNotifyingHost (0.4f);
    reverb.followParameters();
    EXPECT_FALSE (reverb.getSwitchButton().getToggleState());
    EXPECT_EQ (title.findColour (juce::Label::backgroundColourId), juce::Colour (0xff271813));

    // Tremolo: both switches write their own parameter, once.
    auto& tremolo = effects.getPanel (1);
    HostNotifications host (*rig.processor);
    clickButton (tremolo.getSwitchButton());
    clickButton (tremolo.getOptionButton());
    EXPECT_TRUE (rig.params().tremOn->get());
    EXPECT_TRUE (rig.params().tremStereo->get());
    EXPECT_EQ (host.count, 2);
    tremolo.followParameters();
    EXPECT_TRUE (tremolo.getSwitchButton().getToggleState());
    EXPECT_TRUE (tremolo.getOptionButton().getToggleState());
}

TEST (EffectPanels, KnobsWriteInTheirParametersStepsAndFollowThem)
{
    EditorRig rig;
    ComponentEffects effects (*rig.processor);
    effects.setBounds (0, 0, 800, 524);
    auto& chorus = effects.getPanel (3);
    auto& speed = chorus.getKnob (1);
    HostNotifications host (*rig.processor);

    chorus.followParameters();
    EXPECT_FLOAT_EQ ((float) speed.getValue(), 3.0f);
    EXPECT_EQ (host.count, 0);

    speed.setValue (5.437, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.params().chorusSpeed->get(), 5.44f);
    EXPECT_EQ (host.count, 1);
    EXPECT_EQ (host.lastIndex, 26);

    EditorRig::set (*rig.params().chorusSpeed, 0.3f);
    chorus.followParameters();
    EXPECT_FLOAT_EQ ((float) speed.getValue(), 0.3f);
    EXPECT_EQ (host.count, 2) << "following writes nothing back";

    // EQ knobs cover the gain factors for -15 to +15 dB.
    auto& low = effects.getPanel (0).getKnob (0);
    EXPECT_FLOAT_EQ ((float) low.getMinimum(), 0.1778f);
    EXPECT_FLOAT_EQ ((float) low.getMaximum(), 5.6234f);
}

TEST (OnScreenKeyboard, PlaysThroughTheProcessorsKeyboardState)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& keyboard = editor.getKeyboard();

    EXPECT_EQ (keyboard.getLowestVisibleKey(), 48);
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), UserMidiKeyboardComponent::keyWidth);
    EXPECT_FLOAT_EQ (keyboard.getBlackNoteLengthProportion(), 0.5f);
    EXPECT_EQ (keyboard.getScrollButtonWidth(), 20);
    EXPECT_EQ (keyboard.getMidiChannel(), 1);
    EXPECT_EQ (keyboard.getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);

    const std::pair<int, juce::uint32> colours[] {
        { juce::MidiKeyboardComponent::whiteNoteColourId, 0xffeae8eb },
        { juce::MidiKeyboardComponent::blackNoteColourId, 0xff100c0b },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, UserMidiKeyboardComponent::pressedKey },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0xffebba7f },
        { juce::MidiKeyboardComponent::shadowColourId, 0xff000000 },
        { juce::MidiKeyboardComponent::upDownButtonArrowColourId, 0xffffedd4 },
        { juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, 0xff0a0a0a },
    };
    for (auto [id, argb] : colours)
        EXPECT_EQ (keyboard.findColour (id), juce::Colour (argb)) << std::hex << id;

    // What the keyboard writes into the shared state is played at the next block.
    // (Clicking real keys is covered by the display-backed pointer tests.)
    rig.processor->keyboardState.noteOn (1, 48, 0.8f);
    EXPECT_GT (rig.render (4), 1.0e-3f);
    EXPECT_GT (rig.activeVoices(), 0);

    rig.processor->keyboardState.noteOff (1, 48, 0.0f);
    rig.render (40);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST (PanicButton, SilencesHeldNotesButLeavesTheKeysDown)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    TesselAudioProcessorEditor editor (*rig.processor);

    rig.processor->keyboardState.noteOn (1, 72, 0.8f);
    rig.processor->keyboardState.noteOn (1, 52, 0.8f);
    ASSERT_GT (rig.render (8), 1.0e-3f);
    ASSERT_GT (rig.activeVoices(), 0);

    clickButton (editor.getPanicButton());

    // A fast release takes 0.01 s: five blocks are more than enough.
    rig.render (5);
    EXPECT_LT (rig.render (2), 1.0e-5f);
    EXPECT_EQ (rig.activeVoices(), 0);
    EXPECT_TRUE (rig.processor->keyboardState.isNoteOn (1, 72)) << "the keys stay lit";
}
