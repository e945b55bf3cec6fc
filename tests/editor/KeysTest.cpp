#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/looks/EditorFonts.h"
#include "editor/controls/ParameterText.h"
#include "editor/TesselAudioProcessorEditor.h"
#include "plugin/state/PluginState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace cantoria::test;
using cantoria::ChordPanel;
using cantoria::ComputerKeys;

// The editor at a computer keyboard: the two halves from two rows of letters, keys that go on
// to the host, text typed where the host keeps the window unfocused, values typed as they
// read, the keyboard's way through the controls, and a chord held from a key.
namespace
{
// What a host's window around the editor hears of the keys the editor leaves: the plug-in
// wrapper's component, whose window passes them on to the host.
struct HostWindow : juce::Component
{
    HostWindow() { setSize (1100, 825); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        reached.add (key.getTextDescription());
        return true;
    }

    juce::StringArray reached;
};

// A key as the window's peer delivers it (ComponentPeer::handleKeyUpOrDown, then
// handleKeyPress): to the focused component inside `window`, else to the window itself, and
// on up through the parents until one uses it, with each one's key listeners (the editor's,
// on the window and on its sliders).
struct Keyboard
{
    Keyboard (juce::Component& w, TesselAudioProcessorEditor& e) : window (w), editor (e)
    {
        editor.getComputerKeys().isKeyDown = [this] (int code) { return down.count (code) > 0; };
        editor.getComputerKeys().now = [this] { return clock; };
        auto& panel = editor.getMainBoard().getChordPanel();
        panel.isKeyDown = [this] (int code) { return down.count (code) > 0; };
        panel.now = [this] { return clock; };
    }

    std::vector<juce::KeyListener*> listenersOf (juce::Component* c) const
    {
        if (c == &window || dynamic_cast<juce::Slider*> (c) != nullptr)
            return { &editor.getKeyListener() };
        return {};
    }

    juce::Component* target() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && window.isParentOf (focused) ? focused : &window;
    }

    bool stateChanged (bool isDown)
    {
        for (auto* c = target(); c != nullptr; c = c->getParentComponent())
        {
            if (c->keyStateChanged (isDown))
                return true;
            for (auto* l : listenersOf (c))
                if (l->keyStateChanged (isDown, c))
                    return true;
        }
        return false;
    }

    bool pressed (const juce::KeyPress& key)
    {
        for (auto* c = target(); c != nullptr; c = c->getParentComponent())
        {
            for (auto* l : listenersOf (c))
                if (l->keyPressed (key, c))
                    return true;
            if (c->keyPressed (key))
                return true;
        }
        return false;
    }

    // A key going down and its press; the code a character key reports is the character.
    bool press (const juce::KeyPress& key)
    {
        // The peer takes the modifiers from the event before it delivers it.
        juce::ModifierKeys::currentModifiers = key.getModifiers();
        down.insert (key.getKeyCode());
        stateChanged (true);
        const auto used = pressed (key);
        juce::ModifierKeys::currentModifiers = {};
        return used;
    }

    bool press (char c) { return press (juce::KeyPress (c, {}, (juce::juce_wchar) c)); }

    void lift (int code)
    {
        down.erase (code);
        stateChanged (false);
    }

    // Time passes: the release of a lifted key becomes due.
    void wait (juce::uint32 ms)
    {
        clock += ms;
        editor.getComputerKeys().releaseDueKeys();
        juce::Thread::sleep (15);
        pumpMessages(); // the chord buttons' release timers
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            const auto upper = juce::CharacterFunctions::isUpperCase (c);
            press (juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (c),
                                   upper ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(), c));
            lift ((int) juce::CharacterFunctions::toLowerCase (c));
        }
    }

    juce::Component& window;
    TesselAudioProcessorEditor& editor;
    std::set<int> down;
    juce::uint32 clock = 1000;
};

// An editor inside a host's window, with the test banks.
struct Hosted
{
    Hosted()
    {
        rig.prepareWithTestBanks();
        window.addAndMakeVisible (editor);
    }

    ~Hosted() { window.removeChildComponent (&editor); }

    std::vector<int> sounding (const cantoria::VoicePool& pool)
    {
        std::vector<int> notes;
        for (const auto& v : pool)
            if (v.active && v.stage != cantoria::EnvelopeStage::Release)
                notes.push_back (v.note);
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    std::vector<int> melody() { return sounding (rig.processor->getEngine().getMelodyVoices()); }
    std::vector<int> chords() { return sounding (rig.processor->getEngine().getChordVoices()); }

    EditorRig rig;
    HostWindow window;
    TesselAudioProcessorEditor editor { *rig.processor };
    Keyboard keys { window, editor };
};
} // namespace

TEST (ComputerKeysLayout, EachRowPlaysItsOwnHalfWhereverTheSplitIs)
{
    using P = ComputerKeys::Placement;
    struct Case
    {
        const char* what;
        P placement;
        int chordFirst, chordLast, melodyFirst, melodyLast; // -1: that key plays nothing
    };

    const Case cases[] {
        { "the default split at 65", P { 65, true, 1, 1 }, 48, 64, 72, 88 },
        { "split at C4", P { 60, true, 1, 1 }, 36, 52, 60, 76 },
        { "split one above a row's end", P { 53, true, 1, 1 }, 36, 52, 60, 76 },
        { "split at the bottom", P { 5, true, 1, 1 }, 0, -1, 12, 28 },
        { "split near the top", P { 120, true, 1, 1 }, 96, 112, 120, -1 },
        { "split off: every key plays", P { 5, false, 2, 1 }, 0, 16, 12, 28 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ComputerKeys::noteOf (ComputerKeys::chords, 0, c.placement), c.chordFirst) << c.what;
        EXPECT_EQ (ComputerKeys::noteOf (ComputerKeys::chords, 16, c.placement), c.chordLast) << c.what;
        EXPECT_EQ (ComputerKeys::noteOf (ComputerKeys::melody, 0, c.placement), c.melodyFirst) << c.what;
        EXPECT_EQ (ComputerKeys::noteOf (ComputerKeys::melody, 16, c.placement), c.melodyLast) << c.what;

        // No key of a row ever lands in the other half while the split is on.
        for (int i = 0; i < ComputerKeys::keysPerRow && c.placement.splitActive; ++i)
        {
            EXPECT_LT (ComputerKeys::noteOf (ComputerKeys::chords, i, c.placement), c.placement.splitNote) << c.what;
            const auto m = ComputerKeys::noteOf (ComputerKeys::melody, i, c.placement);
            EXPECT_TRUE (m < 0 || m >= c.placement.splitNote) << c.what;
        }
    }

    EXPECT_EQ (ComputerKeys::rowKeyIndex (juce::KeyPress ('z', {}, 'z')), 0);
    EXPECT_EQ (ComputerKeys::rowKeyIndex (juce::KeyPress ('Q', juce::ModifierKeys::shiftModifier, 'Q')), ComputerKeys::keysPerRow);
    EXPECT_EQ (ComputerKeys::rowKeyIndex (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')), -1) << "a shortcut";
    EXPECT_EQ (ComputerKeys::rowKeyIndex (juce::KeyPress ('a', {}, 'a')), -1);
    EXPECT_EQ (ComputerKeys::octaveKeyIndex (juce::KeyPress ('=', {}, '=')), 3);
    EXPECT_EQ (ComputerKeys::octaveKeyIndex (juce::KeyPress (juce::KeyPress::spaceKey)), -1);
}

TEST (ComputerKeysLayout, LettersPlayBothHalvesThroughTheEditorAndOctaveKeysMoveEach)
{
    Hosted h;
    auto& keys = h.keys;
    auto& params = h.rig.params();

    // "z" is C3 in the chord half: a C major chord; "q" is C5 in the melody half.
    EXPECT_TRUE (keys.press ('z'));
    EXPECT_TRUE (keys.press ('q'));
    h.rig.render (2);
    EXPECT_EQ (h.chords(), (std::vector<int> { 48, 52, 55, 60 }));
    EXPECT_EQ (h.melody(), (std::vector<int> { 72 }));
    EXPECT_TRUE (h.window.reached.isEmpty()) << "used: the host does not see them";

    // Lifted; then the octave keys: "=" raises the melody, "[" lowers the chords.
    keys.lift ('z');
    keys.lift ('q');
    keys.wait (ComputerKeys::releaseDelayMs);
    h.rig.render (40);
    EXPECT_EQ (h.rig.activeVoices(), 0);

    EXPECT_TRUE (keys.press ('='));
    EXPECT_TRUE (keys.press ('['));
    EXPECT_EQ (params.octaveHigh->get(), 1);
    EXPECT_EQ (params.octaveLow->get(), -1);
    keys.press ('m'); // B in the chord row
    keys.press ('p'); // E in the melody row
    h.rig.render (2);
    EXPECT_EQ (h.chords(), (std::vector<int> { 47, 51, 54, 59 })) << "B major an octave down";
    EXPECT_EQ (h.melody(), (std::vector<int> { 88 + 12 }));

    // The other octave keys undo it; at the ends of the range they change nothing.
    keys.press ('-');
    keys.press (']');
    EXPECT_EQ (params.octaveHigh->get(), 0);
    EXPECT_EQ (params.octaveLow->get(), 0);
    EditorRig::set (*params.octaveHigh, 5.0f);
    keys.press ('=');
    EXPECT_EQ (params.octaveHigh->get(), 5);

    // With the split off the rows play on the two channels, each on its own.
    keys.lift ('m');
    keys.lift ('p');
    keys.wait (ComputerKeys::releaseDelayMs);
    EditorRig::set (*params.octaveHigh, 0.0f);
    EditorRig::set (*params.splitActive, 0.0f);
    EditorRig::set (*params.lowChannel, 2.0f);
    h.rig.render (40);
    keys.press ('z');
    keys.press ('q');
    h.rig.render (2);
    EXPECT_TRUE (h.rig.processor->keyboardState.isNoteOn (2, 48));
    EXPECT_TRUE (h.rig.processor->keyboardState.isNoteOn (1, 72));
    EXPECT_EQ (h.chords(), (std::vector<int> { 48, 52, 55, 60 }));
    EXPECT_EQ (h.melody(), (std::vector<int> { 72 }));

    // A key struck before the channel changed is let go where it was struck.
    EditorRig::set (*params.lowChannel, 3.0f);
    keys.lift ('z');
    keys.wait (ComputerKeys::releaseDelayMs);
    EXPECT_FALSE (h.rig.processor->keyboardState.isNoteOn (2, 48));
}

TEST (ComputerKeysLayout, TheOnScreenKeyboardMarksTheLiveKeys)
{
    Hosted h;
    auto& keyboard = h.editor.getKeyboard();
    h.editor.followParameters();

    // Both rows lie between the scroll buttons, each key with its letter.
    const juce::Rectangle<float> visible (0.0f, 0.0f, (float) (keyboard.getWidth() - 2 * keyboard.getScrollButtonWidth()),
                                         (float) keyboard.getHeight());
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < ComputerKeys::keysPerRow; ++i)
        {
            const auto note = h.editor.getComputerKeys().noteOf ((ComputerKeys::Half) half, i);
            EXPECT_TRUE (visible.contains (keyboard.getRectangleForKey (note))) << note;
            EXPECT_EQ (keyboard.letterOn (note), ComputerKeys::rows[half][i]) << note;
            EXPECT_EQ (keyboard.isChordKey (note), half == ComputerKeys::chords) << note;
        }
    EXPECT_EQ (keyboard.letterOn (65), 0) << "between the rows: no letter";
    EXPECT_EQ (keyboard.getOctaveForMiddleC(), 4) << "60 is C4, as the split note reads";

    // A new split moves the rows and the marks; switched off, no key is marked.
    EditorRig::set (*h.rig.params().splitNote, 60.0f);
    h.editor.followParameters();
    EXPECT_EQ (keyboard.letterOn (36), 'z');
    EXPECT_EQ (keyboard.letterOn (60), 'q');
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 36);

    h.rig.processor->setComputerKeyboardPlays (false);
    h.editor.followParameters();
    EXPECT_EQ (keyboard.letterOn (36), 0);

    // The picture for the README: the keyboard strip with its letters.
    h.rig.processor->setComputerKeyboardPlays (true);
    EditorRig::set (*h.rig.params().splitNote, 65.0f);
    h.editor.followParameters();
    auto strip = h.editor.createComponentSnapshot (keyboard.getBoundsInParent(), true, 1.0f);
    EXPECT_TRUE (saveSnapshot (strip, "keyboard-letters").existsAsFile());
    const auto z = keyboard.getRectangleForKey (48).withTrimmedLeft (-4.0f).withWidth (keyboard.getKeyWidth() + 30.0f); // wherever the scroll button puts it
    const auto green = countPixels (strip, z.toNearestInt(), [] (juce::Colour px)
                                    { return near (px, juce::Colour (UserMidiKeyboardComponent::chordLetterColour), 6); });
    EXPECT_GT (green.count, 40) << "the Z badge on C3";
}

//==============================================================================
TEST (HostKeys, SpaceAndShortcutsReachTheHostAndSoDoLettersWhenSwitchedOff)
{
    Hosted h;
    auto& keys = h.keys;
    auto& state = h.rig.processor->keyboardState;

    // Nothing inside the editor has the focus (as in a host that keeps its own): the window
    // around it hears the keys first, and the editor takes only those it plays.
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool reachesHost;
    };
    const Case cases[] {
        { "Space (play in the host)", juce::KeyPress (juce::KeyPress::spaceKey), true },
        { "Ctrl+S (S plays C#3 alone)", juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 's'), true },
        { "a letter of no row", juce::KeyPress ('a', {}, 'a'), true },
        { "Home", juce::KeyPress (juce::KeyPress::homeKey), true },
        { "a melody key", juce::KeyPress ('w', {}, 'w'), false },
        { "a chord key", juce::KeyPress ('x', {}, 'x'), false },
    };

    for (const auto& c : cases)
    {
        h.window.reached.clear();
        keys.press (c.key);
        EXPECT_EQ (state.isNoteOnForChannels (0xffff, 49), c.key.getKeyCode() == 's' && ! c.reachesHost) << c.what;
        keys.lift (c.key.getKeyCode());
        EXPECT_EQ (h.window.reached.size(), c.reachesHost ? 1 : 0) << c.what;
    }

    // The same with the editor holding the focus (the standalone app, most hosts): what it
    // leaves, the peer passes on to the window around it.
    keys.down.insert (juce::KeyPress::spaceKey);
    EXPECT_FALSE (h.editor.keyStateChanged (true));
    EXPECT_FALSE (h.editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    keys.down.erase (juce::KeyPress::spaceKey);
    keys.down.insert ('z');
    EXPECT_TRUE (h.editor.keyStateChanged (true));
    EXPECT_TRUE (h.editor.keyPressed (juce::KeyPress ('z', {}, 'z')));
    keys.lift ('z');

    // Switched off in the host: the letters go to the host and play nothing; the octave keys too.
    keys.wait (ComputerKeys::releaseDelayMs);
    h.rig.processor->setComputerKeyboardPlays (false);
    h.editor.followParameters();
    h.window.reached.clear();
    for (char c : { 'z', 'q', '=' })
    {
        keys.press (c);
        keys.lift (c);
    }
    EXPECT_EQ (h.window.reached.joinIntoString (" "), "Z Q =");
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (state.isNoteOnForChannels (0xffff, note)) << note;
    EXPECT_EQ (h.rig.params().octaveHigh->get(), 0);

    // Switching off while a key is held lets it go.
    h.rig.processor->setComputerKeyboardPlays (true);
    h.editor.followParameters();
    keys.press ('z');
    EXPECT_TRUE (state.isNoteOn (1, 48));
    h.rig.processor->setComputerKeyboardPlays (false);
    h.editor.followParameters();
    EXPECT_FALSE (state.isNoteOn (1, 48));
}

TEST (HostKeys, TheSwitchIsKeptPerInstanceInTheStateAndAbsentFromTheStandalone)
{
    EditorRig rig;
    auto& processor = *rig.processor;
    EXPECT_TRUE (processor.canSwitchComputerKeyboard());
    EXPECT_TRUE (processor.doesComputerKeyboardPlay()) << "on, as before, until switched";

    {
        TesselAudioProcessorEditor editor (processor);
        auto& toggle = editor.getTweak().getComputerKeysToggle();
        EXPECT_TRUE (toggle.isVisible());
        EXPECT_TRUE (toggle.getToggleState());
        HostNotifications host (processor);
        toggle.setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (processor.doesComputerKeyboardPlay());
        EXPECT_EQ (host.count, 0) << "no host parameter";
    }

    juce::MemoryBlock off;
    processor.getStateInformation (off);
    const auto attribute = [] (const juce::MemoryBlock& state)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr && xml->hasAttribute ("editor.computerKeyboard") ? xml->getStringAttribute ("editor.computerKeyboard")
                                                                                : juce::String ("absent");
    };
    EXPECT_EQ (attribute (off), "0");

    EditorRig second;
    second.processor->setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (second.processor->doesComputerKeyboardPlay());

    // A state from before the switch existed (and one with it on) plays.
    processor.setComputerKeyboardPlays (true);
    juce::MemoryBlock on;
    processor.getStateInformation (on);
    EXPECT_EQ (attribute (on), "absent") << "an unswitched state reads as before";
    second.processor->setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (second.processor->doesComputerKeyboardPlay());

    // The standalone app: always on, no switch, whatever a state says.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    EditorRig app;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_FALSE (app.processor->canSwitchComputerKeyboard());
    app.processor->setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_TRUE (app.processor->doesComputerKeyboardPlay());
    TesselAudioProcessorEditor appEditor (*app.processor);
    EXPECT_FALSE (appEditor.getTweak().getComputerKeysToggle().isVisible());
}

//==============================================================================
TEST (TypingInAHost, ThePresetNameTakesTheKeysThoughTheWindowNeverGetsTheFocus)
{
    Hosted h;
    auto& keys = h.keys;
    auto& bar = h.editor.getPresetBar();
    auto& state = h.rig.processor->keyboardState;
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr) << "nothing can take the focus here";

    // Save opens the name, the factory name with " (mine)" selected.
    h.rig.processor->getPresets().step (1, h.rig.params());
    clickButton (bar.getSaveButton());
    auto& name = bar.getNameEditor();
    ASSERT_TRUE (name.isVisible());
    EXPECT_FALSE (name.hasKeyboardFocus (false));

    // Letters that would play (z, q, m ...) go into the name; Return saves it.
    keys.type ("My Organ zq");
    EXPECT_EQ (name.getText(), "My Organ zq");
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (state.isNoteOnForChannels (0xffff, note)) << note;
    EXPECT_TRUE (h.window.reached.isEmpty());
    keys.press (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages(); // the text's Return is a message to itself
    EXPECT_FALSE (name.isVisible());
    EXPECT_EQ (h.rig.processor->getPresets().getCurrentName(), "My Organ zq");

    // Afterwards the letters play again; Escape leaves a second name unsaved.
    keys.press ('z');
    EXPECT_TRUE (state.isNoteOn (1, 48));
    keys.lift ('z');
    keys.wait (ComputerKeys::releaseDelayMs);
    clickButton (bar.getSaveButton());
    keys.type ("Other");
    keys.press (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_FALSE (name.isVisible());
    EXPECT_EQ (h.rig.processor->getPresets().getCurrentName(), "My Organ zq");

    // A typed value of the side panel, the same way.
    auto& split = h.editor.getTweak().getSplitNote().getValueLabel();
    split.showEditor();
    keys.type ("C5");
    keys.press (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (h.rig.params().splitNote->get(), 72);
    EXPECT_FALSE (split.isBeingEdited());
}

TEST (TypedValues, NoteNamesAndNumbersWithTheirUnitsAreTakenAndAnythingElseRefused)
{
    Hosted h;
    auto& tweak = h.editor.getTweak();
    auto& p = h.rig.params();

    struct Case
    {
        ComponentPlusMoins& stepper;
        juce::AudioParameterInt& parameter;
        int start;
        const char* typed;
        int expected; // the start value again: refused
    };

    const Case cases[] {
        { tweak.getSplitNote(), *p.splitNote, 65, "C5", 72 },
        { tweak.getSplitNote(), *p.splitNote, 65, "F#3", 54 },
        { tweak.getSplitNote(), *p.splitNote, 65, "Bb2", 46 },
        { tweak.getSplitNote(), *p.splitNote, 65, "c-1", 0 },
        { tweak.getSplitNote(), *p.splitNote, 60, "65 (F4)", 65 },
        { tweak.getSplitNote(), *p.splitNote, 65, " 48 ", 48 },
        { tweak.getSplitNote(), *p.splitNote, 65, "C", 65 },
        { tweak.getSplitNote(), *p.splitNote, 65, "H4", 65 },
        { tweak.getSplitNote(), *p.splitNote, 65, "G9", 127 },
        { tweak.getSplitNote(), *p.splitNote, 65, "G#9", 65 },
        { tweak.getChordChannel(), *p.lowChannel, 3, "x", 3 },
        { tweak.getChordChannel(), *p.lowChannel, 3, "ch 5", 3 },
        { tweak.getChordChannel(), *p.lowChannel, 3, "5 ch", 5 },
        { tweak.getTranspose(), *p.transpose, 0, "+3 st", 3 },
        { tweak.getTranspose(), *p.transpose, 0, "-7 semitones", -7 },
        { tweak.getTranspose(), *p.transpose, 2, "3 dB", 2 },
        { tweak.getMelodyOctave(), *p.octaveHigh, 0, "2 oct", 2 },
        { tweak.getMelodyOctave(), *p.octaveHigh, 0, "1.", 0 },
        { tweak.getChordOctave(), *p.octaveLow, 0, "", 0 },
    };

    juce::String hint;
    for (auto* stepper : tweak.steppers())
        stepper->onRefused = [&hint] (const juce::String& text) { hint = text; };

    for (const auto& c : cases)
    {
        EditorRig::set (c.parameter, (float) c.start);
        tweak.followAll();
        hint.clear();

        auto& label = c.stepper.getValueLabel();
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr) << c.typed;
        label.getCurrentTextEditor()->setText (c.typed, false);
        label.hideEditor (false);

        EXPECT_EQ (c.parameter.get(), c.expected) << c.typed;
        const bool refused = c.expected == c.start && juce::String (c.typed).trim() != juce::String (c.start);
        EXPECT_EQ (hint.isNotEmpty(), refused) << c.typed << ": " << hint;
        EXPECT_EQ (label.getText(), cantoria::valueText (c.parameter, c.expected)) << "the old value shows again: " << c.typed;
    }

    // The hint a player reads, in the status of the window.
    EXPECT_EQ (cantoria::typedValueHint (*p.splitNote), "Type a note such as C5, F#3 or Bb2, or a key number from 0 to 127.");
}

//==============================================================================
TEST (KeyboardOnly, TabReachesThePresetBarAndEachControlActsOnItsKeys)
{
    Hosted h;
    auto& bar = h.editor.getPresetBar();
    const auto order = h.editor.focusOrder();
    auto& tabBar = h.editor.getTabs().getTabbedButtonBar();

    // The tabs, then the preset bar left to right, then the page.
    ASSERT_GE (order.size(), 8u);
    EXPECT_EQ (order[0], tabBar.getTabButton (0));
    EXPECT_EQ (order[1], tabBar.getTabButton (1));
    EXPECT_EQ (order[2], &bar.getPreviousButton());
    EXPECT_EQ (order[3], &bar.getNameButton());
    EXPECT_EQ (order[4], &bar.getNextButton());
    EXPECT_EQ (order[5], &bar.getSaveButton());
    EXPECT_EQ (order[6], &h.editor.getMainBoard().getChordVolumeSlider());
    for (auto* c : order)
        EXPECT_TRUE (c->getWantsKeyboardFocus()) << c->getTitle();

    // A stepper's value: the arrows step it, Return opens it, a digit begins a typed value.
    auto& transpose = h.editor.getTweak().getTranspose();
    auto& value = transpose.getValueLabel();
    auto& parameter = *h.rig.params().transpose;
    EXPECT_TRUE (value.getWantsKeyboardFocus());
    EXPECT_TRUE (value.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (value.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (value.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (parameter.get(), 1);
    EXPECT_TRUE (value.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (value.isBeingEdited());
    value.hideEditor (true);
    EXPECT_TRUE (value.keyPressed (juce::KeyPress ('7', {}, '7')));
    ASSERT_TRUE (value.isBeingEdited());
    EXPECT_EQ (value.getCurrentTextEditor()->getText(), "7");
    value.hideEditor (false);
    EXPECT_EQ (parameter.get(), 7);
    EXPECT_FALSE (value.keyPressed (juce::KeyPress ('z', {}, 'z'))) << "letters go on playing";

    // A knob moved with the arrows shows its value in a bubble, as under the pointer.
    h.editor.getTabs().setCurrentTabIndex (1);
    auto& mix = h.editor.getEffects().getPanel (2).getKnob (3);
    mix.setValue (0.5, juce::sendNotificationSync);
    // (As the peer delivers it to the focused knob: its key listeners, then the knob.)
    EXPECT_FALSE (h.editor.getKeyListener().keyPressed (juce::KeyPress (juce::KeyPress::upKey), &mix)) << "the knob itself moves";
    EXPECT_TRUE (mix.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    pumpMessages();
    auto* bubble = h.editor.getKeyBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getParentComponent(), &h.editor.getContentArea());
    EXPECT_FLOAT_EQ (h.rig.params().reverbMix->get(), (float) mix.getValue());
    EXPECT_GT (mix.getValue(), 0.5);
}

TEST (KeyboardOnly, AChordHeldWithSpaceSoundsUntilTheKeyIsLifted)
{
    Hosted h;
    auto& keys = h.keys;
    auto& panel = h.editor.getMainBoard().getChordPanel();
    auto& c = panel.getButton (0, 5);
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);

    // Space goes down on the focused C major button (as the focused one hears it).
    keys.down.insert (space.getKeyCode());
    EXPECT_TRUE (c.keyPressed (space));
    EXPECT_EQ (panel.getHeldButton(), &c);
    EXPECT_GT (h.rig.render (2), 1.0e-3f);
    EXPECT_EQ (h.chords(), (std::vector<int> { 48, 52, 55, 60 }));

    // Two seconds of the key's auto-repeat: release/press pairs, read late now and then. The
    // chord sounds on throughout, never restruck.
    for (int repeat = 0; repeat < 60; ++repeat)
    {
        keys.down.erase (space.getKeyCode());
        c.keyStateChanged (false);
        keys.clock += repeat % 3 == 0 ? 5 : 30;
        keys.down.insert (space.getKeyCode());
        c.keyStateChanged (true);
        EXPECT_TRUE (c.keyPressed (space));
        keys.wait (3);
        ASSERT_EQ (panel.getHeldButton(), &c) << repeat;
        ASSERT_GT (h.rig.render (1), 1.0e-3f) << "silent at repeat " << repeat;
    }
    EXPECT_EQ (h.chords(), (std::vector<int> { 48, 52, 55, 60 }));

    // Lifted for good: it ends once no press follows, and the organ falls silent.
    keys.down.erase (space.getKeyCode());
    c.keyStateChanged (false);
    keys.wait (ChordPanel::keyReleaseDelayMs - 5);
    EXPECT_EQ (panel.getHeldButton(), &c);
    keys.wait (10);
    for (int i = 0; i < 20 && panel.getHeldButton() != nullptr; ++i)
        keys.wait (0);
    EXPECT_EQ (panel.getHeldButton(), nullptr);
    juce::Thread::sleep ((int) MainBoard::shortestChordMs);
    h.editor.followParameters();
    h.rig.render (60);
    EXPECT_EQ (h.rig.activeVoices(), 0);
}

// The README's picture of the layout, drawn from the layout itself: each key of the computer
// keyboard's four rows, the chord keys in the chord colour and the melody keys in the melody
// colour with the note each plays (split at 65), the octave keys marked.
TEST (ComputerKeysLayout, PictureOfTheLayoutForTheReadme)
{
    const char* rowsOnKeyboard[] { "1234567890-=", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./" };
    constexpr float key = 56.0f, gap = 6.0f, indent[] { 0.0f, 28.0f, 42.0f, 70.0f };
    const auto font = cantoria::fonts::medium (22.0f);
    const auto small = cantoria::fonts::medium (13.0f);

    juce::Image image (juce::Image::ARGB, (int) (13 * (key + gap) + 40), (int) (4 * (key + gap) + 80), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff3e3937));

    const ComputerKeys::Placement placement;
    int marked = 0;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; rowsOnKeyboard[r][i] != 0; ++i)
        {
            const auto c = rowsOnKeyboard[r][i];
            const juce::Rectangle<float> cap (20.0f + indent[r] + (float) i * (key + gap), 20.0f + (float) r * (key + gap), key, key);

            juce::String below;
            auto colour = juce::Colour (0xff5a524e);
            for (int half = 0; half < 2; ++half)
            {
                if (const auto at = juce::String (ComputerKeys::rows[half]).indexOfChar (c); at >= 0)
                {
                    colour = juce::Colour (half == ComputerKeys::chords ? UserMidiKeyboardComponent::chordLetterColour
                                                                        : UserMidiKeyboardComponent::melodyLetterColour);
                    below = cantoria::noteName (ComputerKeys::noteOf ((ComputerKeys::Half) half, at, placement));
                }
                for (int up = 0; up < 2; ++up)
                    if (ComputerKeys::octaveKeys[half][up] == c)
                    {
                        colour = juce::Colour (half == ComputerKeys::chords ? UserMidiKeyboardComponent::chordLetterColour
                                                                            : UserMidiKeyboardComponent::melodyLetterColour)
                                     .darker (0.6f);
                        below = up == 1 ? "oct +" : "oct -";
                    }
            }
            marked += below.isNotEmpty() ? 1 : 0;

            g.setColour (colour);
            g.fillRoundedRectangle (cap, 6.0f);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (juce::String::charToString ((juce::juce_wchar) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) c)),
                        cap.withTrimmedBottom (18.0f), juce::Justification::centred, false);
            g.setFont (small);
            g.drawText (below, cap.withTrimmedTop (34.0f), juce::Justification::centred, false);
        }

    g.setFont (cantoria::fonts::medium (16.0f));
    g.setColour (juce::Colour (UserMidiKeyboardComponent::melodyLetterColour).brighter (0.6f));
    g.drawText ("Melody: Q row and the digits above it", 20, image.getHeight() - 50, 400, 22, juce::Justification::left);
    g.setColour (juce::Colour (UserMidiKeyboardComponent::chordLetterColour).brighter (0.6f));
    g.drawText ("Chords: Z row and the letters above it", 420, image.getHeight() - 50, 400, 22, juce::Justification::left);

    EXPECT_EQ (marked, 2 * ComputerKeys::keysPerRow + 4) << "every key of the layout is on the picture";
    EXPECT_TRUE (saveSnapshot (image, "computer-keyboard").existsAsFile());
}
