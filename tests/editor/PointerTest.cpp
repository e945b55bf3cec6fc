#include "EditorTestSupport.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

using namespace cantoria::test;

// These tests put the editor in a real window, move the screen's pointer and deliver the
// window's mouse events, as the windowing system would. They run from the display-backed test (tests.cmake)
// and skip elsewhere.
namespace
{
bool haveDisplay()
{
    return std::getenv ("CANTORIA_EDITOR_DISPLAY_TESTS") != nullptr;
}

// JUCE looks up a few window-manager atoms once, when it first opens the display, and later
// uses them unchecked; a bare virtual screen has no window manager to have made them, and X
// rejects the requests. So they are made here, before main() starts JUCE, on a connection
// kept open so that the server does not reset and forget them.
[[maybe_unused]] const bool windowManagerAtomsMade = []
{
    if (! haveDisplay())
        return false;

    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto open = (OpenDisplay) dlsym (x11, "XOpenDisplay");
    auto intern = (InternAtom) dlsym (x11, "XInternAtom");
    auto* display = open != nullptr ? open (nullptr) : nullptr;

    if (display == nullptr || intern == nullptr)
        return false;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                        "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE" })
        intern (display, name, 0);

    return true;
}();

struct OnScreen
{
    OnScreen()
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    ~OnScreen() { editor.removeFromDesktop(); }

    void moveTo (juce::Component& c, juce::Point<float> local, bool buttonDown = false)
    {
        auto* peer = editor.getPeer();
        const auto inPeer = editor.getLocalPoint (&c, local);
        const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = mods;
        // The framework asks the windowing system where the pointer is, so it really moves.
        juce::Desktop::setMousePosition (c.localPointToGlobal (local).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    void moveAway() { moveTo (editor, { 1095.0f, 400.0f }); }

    EditorRig rig;
    TesselAudioProcessorEditor editor { *rig.processor };
};
} // namespace

TEST (PointerOnControls, TimerLeavesTheControlUnderThePointerAlone)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    ASSERT_NE (screen.editor.getPeer(), nullptr);
    auto& board = screen.editor.getMainBoard();
    auto& chord = board.getChordVolumeSlider();
    screen.moveAway();
    board.timerCallback();
    ASSERT_DOUBLE_EQ (chord.getValue(), 1.0);

    screen.moveTo (chord, { 20.0f, 30.0f });
    ASSERT_TRUE (chord.isMouseOver());

    // Hovering shows the fader's value in its unit, in a bubble inside the design area.
    const auto bubbleText = [&]
    {
        for (auto* child : screen.editor.getContentArea().getChildren())
            if (dynamic_cast<juce::BubbleComponent*> (child) != nullptr && child->isVisible())
                return chord.getTextFromValue (chord.getValue());
        return juce::String();
    };
    EXPECT_EQ (bubbleText(), "0.0 dB");

    EditorRig::set (*screen.rig.params().chordVolume, 0.3f);
    board.timerCallback();
    EXPECT_DOUBLE_EQ (chord.getValue(), 1.0) << "hovered: holds still";
    EXPECT_DOUBLE_EQ (board.getMainVolumeSlider().getValue(), (double) screen.rig.params().mainOut->get()) << "the other fader follows";

    screen.moveAway();
    board.timerCallback();
    EXPECT_DOUBLE_EQ (chord.getValue(), (double) screen.rig.params().chordVolume->get()) << "follows once the pointer has left";
}

TEST (PointerOnControls, EffectKnobAndEnvelopeFaderHoldStillUnderThePointer)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    auto& params = screen.rig.params();
    screen.editor.getTabs().setCurrentTabIndex (1);
    auto& reverb = screen.editor.getEffects().getPanel (2);
    auto& room = reverb.getKnob (0);
    screen.moveAway();
    reverb.timerCallback();
    ASSERT_DOUBLE_EQ (room.getValue(), 1.0);

    screen.moveTo (room, { 100.0f, 45.0f });
    EditorRig::set (*params.roomSize, 7.0f);
    reverb.timerCallback();
    EXPECT_DOUBLE_EQ (room.getValue(), 1.0);
    screen.moveAway();
    reverb.timerCallback();
    EXPECT_NEAR (room.getValue(), (double) params.roomSize->get(), 1.0e-5);

    // The envelope counts the fader's children, and a held button counts as on it
    // even when a drag wanders off the fader.
    auto& envelope = screen.editor.getTweak().getEnvelope();
    auto& sustain = envelope.getSustainSlider();
    screen.moveTo (sustain, { 30.0f, 80.0f });
    screen.moveTo (sustain, { 30.0f, 80.0f }, true);
    screen.moveTo (sustain, { 200.0f, 60.0f }, true);
    ASSERT_FALSE (sustain.isMouseOver());
    const auto dragged = sustain.getValue();
    EditorRig::set (*params.sustain, 0.1f);
    envelope.timerCallback();
    EXPECT_DOUBLE_EQ (sustain.getValue(), dragged);

    screen.moveTo (sustain, { 200.0f, 60.0f }, false);
    screen.moveAway();
    envelope.timerCallback();
    EXPECT_DOUBLE_EQ (sustain.getValue(), (double) params.sustain->get());
}

TEST (PointerOnControls, ClickedKeyPlaysAndIsReleasedWhenFocusGoes)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    screen.rig.prepareWithTestBanks();
    auto& keyboard = screen.editor.getKeyboard();
    auto& state = screen.rig.processor->keyboardState;

    // The lowest visible white key, below the black keys.
    const auto key = keyboard.getRectangleForKey (48);
    const juce::Point<float> at (key.getCentreX(), key.getBottom() - 20.0f);
    screen.moveTo (keyboard, at);
    screen.moveTo (keyboard, at, true);
    ASSERT_TRUE (state.isNoteOn (1, 48));
    EXPECT_GT (screen.rig.render (4), 1.0e-3f);
    EXPECT_GT (screen.rig.activeVoices(), 0);

    // Focus moves elsewhere while the key is held (a click on the tab bar): the key's
    // release would never reach the keyboard, so it lets go now.
    screen.editor.getTabs().getTabbedButtonBar().getTabButton (1)->grabKeyboardFocus();
    keyboard.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (state.isNoteOn (1, 48));
    screen.rig.render (40);
    EXPECT_EQ (screen.rig.activeVoices(), 0);

    screen.moveTo (keyboard, at, false);
    EXPECT_FALSE (state.isNoteOn (1, 48));
}

TEST (PointerOnControls, ChordButtonHoldsUntilThePointerLeavesOrLetsGo)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    auto& panel = screen.editor.getMainBoard().getChordPanel();
    auto& c = panel.getButton (0, 5);
    const auto centre = ChordPanel::capCentreInPanel (0, 5) - c.getPosition().toFloat();

    screen.moveTo (c, centre);
    EXPECT_TRUE (c.isOver());
    screen.moveTo (c, centre, true);
    EXPECT_TRUE (c.isDown());

    // Wandering over the cap keeps the chord; off the button, it stops and stays stopped.
    screen.moveTo (c, centre + juce::Point<float> (6.0f, -5.0f), true);
    EXPECT_TRUE (c.isDown());
    screen.moveTo (c, centre + juce::Point<float> (0.0f, ChordPanel::hitRadius + 4.0f), true);
    EXPECT_FALSE (c.isDown());

    // Pressed again and released on the cap.
    screen.moveTo (c, centre + juce::Point<float> (0.0f, ChordPanel::hitRadius + 4.0f), false);
    screen.moveTo (c, centre, true);
    EXPECT_TRUE (c.isDown());
    screen.moveTo (c, centre, false);
    EXPECT_FALSE (c.isDown());
    screen.moveAway();
}
