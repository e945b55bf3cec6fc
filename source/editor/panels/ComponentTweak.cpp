/*
 * Builds the side panel that sets the split between the chord and melody halves, the MIDI
 * channels, transposition, octaves and the melody envelope. Each stepper and the envelope are
 * bound to one processor parameter at construction. Clicking the split switch writes its
 * parameter. The split-learn and computer-keys switches instead call processor methods, and
 * followPlaying reads their state back every tick. followParameters syncs the parameter-bound
 * controls without notifications and reports whether any control was skipped.
 */
#include "editor/panels/ComponentTweak.h"

#include "editor/controls/ParameterGesture.h"
#include "plugin/TesselAudioProcessor.h"

// Members are built in the order the header declares them, not the order of this list. Because
// each one takes its parameter from p, that order does not matter here.
ComponentTweak::ComponentTweak (TesselAudioProcessor& p)
    : processor (&p),
      envelope (p.getParameterSet().attack, p.getParameterSet().decay,
                p.getParameterSet().sustain, p.getParameterSet().release, "Melody envelope"),
      melodyChannel (p.getParameterSet().highChannel),
      chordChannel (p.getParameterSet().lowChannel),
      splitNote (p.getParameterSet().splitNote),
      transpose (p.getParameterSet().transpose),
      chordOctave (p.getParameterSet().octaveLow),
      melodyOctave (p.getParameterSet().octaveHigh)
{
    // The two captions are added but never given bounds in resized, so they keep a size of zero.
    for (auto* child : std::initializer_list<juce::Component*> { &transpose, &chordOctave, &melodyOctave, &splitNote,
                                                                 &chordChannel, &melodyChannel, &envelope,
                                                                 &lowerLabel, &upperLabel })
        addAndMakeVisible (child);

    lowerLabel.setText ("Lower", juce::dontSendNotification);
    upperLabel.setText ("Upper", juce::dontSendNotification);
    for (auto* label : { &lowerLabel, &upperLabel })
    {
        label->setFont (juce::Font (18.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centredTop);
    }

    splitToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    splitToggle.onClick = [this]
    {
        // Writes the toggle's new state to splitActive through writeInGesture.
        cantoria::writeInGesture (*processor->getParameterSet().splitActive, splitToggle.getToggleState());
    };
    splitToggle.setTooltip ("On: keys below the split note play chords, keys from it up the melody. "
                            "Off: the two MIDI channels choose.");
    addAndMakeVisible (splitToggle);

    splitLearnToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    splitLearnToggle.onClick = [this]
    {
        // Asks the processor to arm or cancel split learning. followPlaying later clears the tick
        // once isSplitLearnPending reports false.
        processor->requestSplitLearn (splitLearnToggle.getToggleState());
    };
    splitLearnToggle.setTooltip ("The next key played becomes the split note.");
    addAndMakeVisible (splitLearnToggle);

    // In the standalone app the window is the instrument: its letter keys always play.
    computerKeysToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    computerKeysToggle.onClick = [this] { processor->setComputerKeyboardPlays (computerKeysToggle.getToggleState()); };
    computerKeysToggle.setTooltip ("On: the letter keys play the organ (rows Z to / for the chords, Q to P for the melody). "
                                   "Off: they go to the host, for its own shortcuts. Kept with the project.");
    // Added hidden, then shown only when the processor reports that the keyboard can be switched.
    addChildComponent (computerKeysToggle);
    computerKeysToggle.setVisible (processor->canSwitchComputerKeyboard());

    splitNote.setTooltip ("The lowest key of the melody half.");
    chordChannel.setTooltip ("The MIDI channel that plays chords while the split is off.");
    melodyChannel.setTooltip ("The MIDI channel that plays the melody while the split is off.");
    transpose.setTooltip ("Shifts both halves by semitones.");
    chordOctave.setTooltip ("Shifts the chords by octaves.");
    melodyOctave.setTooltip ("Shifts the melody by octaves.");

}

void ComponentTweak::forEachBinding (const cantoria::BindingVisitor& visit)
{
    envelope.forEachBinding (visit);
    visit (splitToggle, *processor->getParameterSet().splitActive);

    // Same stepper order as steppers() and followParameters.
    for (auto* stepper : { &splitNote, &chordChannel, &melodyChannel, &transpose, &chordOctave, &melodyOctave })
        stepper->forEachBinding (visit);
}

bool ComponentTweak::followParameters()
{
    // The state is set without notification, so onClick does not write the value straight back to
    // splitActive.
    splitToggle.setToggleState (processor->getParameterSet().splitActive->get(), juce::dontSendNotification);

    // The &= keeps going through every stepper after one has reported false.
    bool complete = envelope.followParameters();
    for (auto* stepper : { &splitNote, &chordChannel, &melodyChannel, &transpose, &chordOctave, &melodyOctave })
        complete &= stepper->followParameters();
    return complete;
}

void ComponentTweak::followPlaying()
{
    // Un-ticks by itself once a note has set the split point.
    splitLearnToggle.setToggleState (processor->isSplitLearnPending(), juce::dontSendNotification);
    computerKeysToggle.setToggleState (processor->doesComputerKeyboardPlay(), juce::dontSendNotification);
}

void ComponentTweak::resized()
{
    // Leaves a 10-pixel margin on each side. The envelope takes the bottom 220 pixels, so a
    // 500-pixel panel places it at y = 280, below the rows that end at y = 246.
    const auto w = getWidth() - 20;

    envelope.setBounds (10, getHeight() - 220, w, 220);
    splitToggle.setBounds (10, 10, w / 2, 20);
    // The two split switches share the top row, each half the inner width, and the second starts
    // at w / 2 + 10.
    splitLearnToggle.setBounds (w / 2 + 10, 10, w / 2, 20);
    splitNote.setBounds (10, 40, w, 20);
    chordChannel.setBounds (10, 70, w, 20);
    melodyChannel.setBounds (10, 100, w, 20);
    transpose.setBounds (10, 140, w, 20);
    chordOctave.setBounds (10, 170, w, 20);
    melodyOctave.setBounds (10, 200, w, 20);
    // The computer-keys row keeps its bounds even when the toggle is hidden.
    computerKeysToggle.setBounds (10, 226, w, 20);

    // "Lower" and "Upper" get no room: every stepper's name already says chords or melody,
    // and the rows leave no free line for an 18-pixel caption.
}
