#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>
#include <dlfcn.h>
#include <sys/resource.h>

using namespace cantoria::test;
using cantoria::ChordPanel;
using cantoria::ComputerKeys;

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

// Runs the message loop (window events, timers) for a while.
void runFor (int milliseconds)
{
    // Waits for events as the app's own loop does (the editor's tick wakes it at least every
    // 30 ms), so that the loop itself costs nothing between them.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < until)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Dispatches messages one at a time until `seen` holds (checked after each) or the time is up:
// a state that lasts only a few messages is not missed on a loaded machine.
bool runUntil (const std::function<bool()>& seen, int milliseconds = 2000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! seen())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return false;
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

// The X server's own key events, as a person's keyboard makes them (the XTest extension):
// the server repeats a held key by itself, and the window reads the events as it would.
struct ServerKeys
{
    ServerKeys()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || xtst == nullptr)
            return;

        open = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        close = (CloseDisplay) dlsym (x11, "XCloseDisplay");
        flush = (Flush) dlsym (x11, "XFlush");
        keycode = (KeysymToKeycode) dlsym (x11, "XKeysymToKeycode");
        setFocus = (SetInputFocus) dlsym (x11, "XSetInputFocus");
        repeatOn = (AutoRepeatOn) dlsym (x11, "XAutoRepeatOn");
        fake = (FakeKeyEvent) dlsym (xtst, "XTestFakeKeyEvent");

        if (open != nullptr && close != nullptr && flush != nullptr && keycode != nullptr && setFocus != nullptr
            && repeatOn != nullptr && fake != nullptr)
            display = open (nullptr);

        if (display != nullptr)
            repeatOn (display); // the default on a desktop
    }

    ~ServerKeys()
    {
        if (display != nullptr)
            close (display);
    }

    bool available() const { return display != nullptr; }

    void focus (juce::Component& window)
    {
        setFocus (display, (unsigned long) (juce::pointer_sized_uint) window.getWindowHandle(), 2 /* RevertToParent */, 0);
        flush (display);
    }

    void key (char c, bool down)
    {
        fake (display, keycode (display, (unsigned long) c), down ? 1 : 0, 0);
        flush (display);
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using SetInputFocus = int (*) (void*, unsigned long, int, unsigned long);
    using AutoRepeatOn = int (*) (void*);
    using FakeKeyEvent = int (*) (void*, unsigned int, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenDisplay open = nullptr;
    CloseDisplay close = nullptr;
    Flush flush = nullptr;
    KeysymToKeycode keycode = nullptr;
    SetInputFocus setFocus = nullptr;
    AutoRepeatOn repeatOn = nullptr;
    FakeKeyEvent fake = nullptr;
};

// What the keyboard state hears from the editor, in order.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    explicit NoteLog (juce::MidiKeyboardState& s) : state (s) { state.addListener (this); }
    ~NoteLog() override { state.removeListener (this); }
    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { events.add ("on " + juce::String (note)); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.add ("off " + juce::String (note)); }
    juce::String text() const { return events.joinIntoString (", "); }

    juce::MidiKeyboardState& state;
    juce::StringArray events;
};

// Counts the window's repaints: a see-through layer over everything paints whenever any
// part of the window does.
struct PaintCounter : juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    std::atomic<int> paints { 0 };
};
} // namespace

TEST (PointerOnControls, ComputerKeysPlayAfterAnyControlAndAHeldKeyNeverRestrikes)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    ServerKeys keys;
    if (! keys.available())
        GTEST_SKIP() << "no XTest extension (libxtst6)";

    OnScreen screen;
    auto& editor = screen.editor;
    auto& state = screen.rig.processor->keyboardState;
    keys.focus (editor);
    runFor (300);
    ASSERT_TRUE (editor.hasKeyboardFocus (true)) << "the window takes the focus when it opens";

    // "," is C4 in the chord row. Clicking the split switch turns the split off, and the row
    // then plays on the chord channel: the note counts on any channel.
    const auto isOn = [&] (int note) { return state.isNoteOnForChannels (0xffff, note); };
    const auto tapK = [&] (const juce::String& after)
    {
        keys.key (',', true);
        EXPECT_TRUE (runUntil ([&] { return isOn (60); })) << "after " << after;
        keys.key (',', false);
        runFor (ComputerKeys::releaseDelayMs + 80);
        EXPECT_FALSE (isOn (60)) << "after " << after;
    };
    tapK ("opening");

    auto& tweak = editor.getTweak();
    struct Use
    {
        const char* what;
        juce::Component& control;
        juce::Point<float> at;
    };
    const Use uses[] {
        { "a fader", editor.getMainBoard().getMainVolumeSlider(), { 40.0f, 30.0f } },
        { "an envelope bar", tweak.getEnvelope().getSustainSlider(), { 20.0f, 60.0f } },
        { "a stepper arrow", tweak.getTranspose().getPlusButton(), { 8.0f, 8.0f } },
        { "the split switch", tweak.getSplitToggle(), { 10.0f, 10.0f } },
        { "a chord button", editor.getMainBoard().getChordPanel().getButton (0, 0), { 21.0f, 21.0f } },
        { "the page tab", *editor.getTabs().getTabbedButtonBar().getTabButton (0), { 50.0f, 25.0f } },
    };

    for (const auto& use : uses)
    {
        screen.moveTo (use.control, use.at);
        screen.moveTo (use.control, use.at, true);
        screen.moveTo (use.control, use.at, false);
        screen.moveAway();
        runFor (100); // an owed chord release, if any
        tapK (use.what);
    }

    // Typing a value: the letters go into the text, not to the organ; afterwards they play.
    auto& value = tweak.getTranspose().getValueLabel();
    value.showEditor();
    runFor (50);
    keys.key ('z', true);
    keys.key ('z', false);
    runFor (80);
    EXPECT_FALSE (isOn (48));
    value.hideEditor (true);
    runFor (100);
    tapK ("typing a value");

    // Held for two seconds with the server's auto-repeat on: one note, released once.
    NoteLog log (state);
    keys.key (',', true);
    runFor (2000);
    EXPECT_TRUE (isOn (60));
    keys.key (',', false);
    runFor (ComputerKeys::releaseDelayMs + 100);
    EXPECT_EQ (log.text(), "on 60, off 60");
}

TEST (PointerOnControls, TabShowsTheFocusInPanelOrderAndReturnActsOnIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    auto& editor = screen.editor;
    if (ServerKeys keys; keys.available())
        keys.focus (editor); // the window is the active one, as when a person uses it
    runFor (100);
    editor.grabKeyboardFocus();
    auto& ring = editor.getFocusRing();
    EXPECT_FALSE (ring.isVisible()) << "nothing shown before the keyboard moves the focus";

    const auto order = editor.focusOrder();
    auto& board = editor.getMainBoard();
    auto& tabBar = editor.getTabs().getTabbedButtonBar();
    // The tabs, the preset bar (previous, name, next, save), the page, ...
    constexpr size_t bar = 4;
    ASSERT_GE (order.size(), 3u + bar + 36u + 2u);
    EXPECT_EQ (order[0], tabBar.getTabButton (0));
    EXPECT_EQ (order[1], tabBar.getTabButton (1));
    EXPECT_EQ (order[2], &editor.getPresetBar().getPreviousButton());
    EXPECT_EQ (order[2 + bar], &board.getChordVolumeSlider()) << "then the page: faders, then the chord rows";
    EXPECT_EQ (order[3 + bar], &board.getMainVolumeSlider());
    EXPECT_EQ (order[4 + bar], &board.getChordPanel().getButton (0, 0));
    EXPECT_EQ (order[4 + bar + 12], &board.getChordPanel().getButton (1, 0));
    EXPECT_EQ (order[4 + bar + 36], &editor.getPanicButton());
    EXPECT_EQ (order[5 + bar + 36], &editor.getSiteLink());
    EXPECT_EQ (order[6 + bar + 36], &editor.getTweak().getSplitToggle()) << "then the side panel, top to bottom";
    EXPECT_EQ (order.back(), &editor.getTweak().getEnvelope().getReleaseSlider());

    // Every stop has a name a screen reader can say, and no two say the same.
    juce::StringArray titles;
    for (auto* c : order)
    {
        auto* handler = c->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        // (A typed value's label reads its value; its own title names the stepper.)
        const auto title = c->getTitle().isNotEmpty() ? c->getTitle() : handler->getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << c->getName();
        EXPECT_FALSE (titles.contains (title)) << title;
        titles.add (title);
        EXPECT_TRUE (handler->getHelp().isNotEmpty() || c == &editor.getSiteLink()) << title;
    }

    // Tab, Tab, ... to C major (the sixth chord of the first row); the ring goes with it.
    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    for (int i = 0; i < 4 + (int) bar + 5 + 1; ++i)
        ASSERT_TRUE (editor.keyPressed (tab));
    auto& c = board.getChordPanel().getButton (0, 5);
    ASSERT_TRUE (c.hasKeyboardFocus (false));
    ASSERT_TRUE (ring.isVisible());
    const auto ringArea = editor.getContentArea().getLocalArea (&ring, ring.getLocalBounds());
    EXPECT_TRUE (ringArea.contains (editor.getContentArea().getLocalArea (&c, c.getLocalBounds())));

    // The ring on the picture, from a snapshot: amber pixels round the cap.
    auto image = editor.createComponentSnapshot (editor.getContentArea().getLocalArea (&ring, ring.getLocalBounds()));
    const auto amber = countPixels (image, image.getBounds(), [] (juce::Colour px) { return near (px, juce::Colour (0xffebba7f), 24); });
    EXPECT_GT (amber.count, 100);

    // Return plays the focused chord, visibly held while it sounds.
    screen.rig.prepareWithTestBanks();
    ASSERT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The button clicks itself through the message loop.
    EXPECT_TRUE (runUntil ([&] { return board.getChordPanel().getHeldButton() == &c; }));
    EXPECT_GT (screen.rig.render (2), 1.0e-3f);
    runFor (300);
    EXPECT_EQ (board.getChordPanel().getHeldButton(), nullptr);

    // Shift-Tab goes back; Space toggles a focused switch; the mouse hides the ring again.
    c.grabKeyboardFocus();
    ASSERT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (board.getChordPanel().getButton (0, 4).hasKeyboardFocus (false));
    auto& split = editor.getTweak().getSplitToggle();
    split.grabKeyboardFocus();
    const auto before = screen.rig.params().splitActive->get();
    ASSERT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (runUntil ([&] { return screen.rig.params().splitActive->get() != before; }));

    screen.moveTo (board, { 400.0f, 400.0f });
    screen.moveTo (board, { 400.0f, 400.0f }, true);
    screen.moveTo (board, { 400.0f, 400.0f }, false);
    EXPECT_FALSE (ring.isVisible());
    EXPECT_TRUE (editor.hasKeyboardFocus (false)) << "the window has the keys again";
}

TEST (PointerOnControls, AnIdleEditorDrawsNothingAndCostsLittle)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    PaintCounter counter;
    screen.editor.addAndMakeVisible (counter);
    counter.setBounds (screen.editor.getLocalBounds());
    screen.moveAway();
    runFor (1000); // first paints, tooltips and bubbles settle

    counter.paints = 0;
    // Every thread of the process: the CPU time, and how often a thread went to sleep (each
    // time, something woke it: a timer, a message).
    const auto usage = []
    {
        rusage u {};
        getrusage (RUSAGE_SELF, &u);
        return std::pair { (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec
                               + ((double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_usec) / 1.0e6,
                           (double) u.ru_nvcsw };
    };
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto [cpuStart, sleepsStart] = usage();
    runFor (10000);
    const auto [cpuEnd, sleepsEnd] = usage();
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

    EXPECT_EQ (counter.paints.load(), 0) << "nothing changed, nothing is drawn";
    // Figures, not pass marks: the machine's load decides them.
    const auto percent = juce::String (100.0 * (cpuEnd - cpuStart) / wallSeconds, 2);
    std::cout << "idle editor: " << percent << " % of a core (target: at most 1 %), "
              << juce::roundToInt ((sleepsEnd - sleepsStart) / wallSeconds) << " wake-ups a second, over "
              << juce::String (wallSeconds, 1) << " s\n";
    RecordProperty ("idle_cpu_percent", percent.toStdString());

    // And a change still shows at the next tick.
    EditorRig::set (*screen.rig.params().mainOut, 0.2f);
    runFor (TesselAudioProcessorEditor::followIntervalMs + 20);
    EXPECT_FLOAT_EQ ((float) screen.editor.getMainBoard().getMainVolumeSlider().getValue(), 0.2f);
    EXPECT_GT (counter.paints.load(), 0);

    // So does a note from the host on the on-screen keyboard, lit and let go.
    for (const bool on : { true, false })
    {
        counter.paints = 0;
        std::thread ([&] { on ? screen.rig.processor->keyboardState.noteOn (1, 60, 0.8f)
                              : screen.rig.processor->keyboardState.noteOff (1, 60, 0.0f); }).join();
        EXPECT_TRUE (runUntil ([&] { return counter.paints.load() > 0; }, 1000)) << (on ? "lit" : "let go");
        // Another paint may have come first: the keyboard must have followed the note-on before
        // the note-off, or it sees no change to draw.
        runFor (3 * TesselAudioProcessorEditor::followIntervalMs);
    }
    screen.editor.removeChildComponent (&counter);
}

TEST (PointerOnControls, TheTooltipsPollThePointerOnlyWhileItIsOverTheWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    const auto ticks = TesselAudioProcessorEditor::followIntervalMs * TesselAudioProcessorEditor::slowFollowTicks * 3;
    auto& fader = screen.editor.getMainBoard().getMainVolumeSlider();

    screen.moveTo (fader, fader.getLocalBounds().getCentre().toFloat());
    ASSERT_NE (screen.editor.getTooltipWindow(), nullptr);
    screen.moveTo (screen.editor.getPresetBar(), { 5.0f, 5.0f }); // from control to control
    runFor (ticks);
    ASSERT_NE (screen.editor.getTooltipWindow(), nullptr) << "still over the window";

    screen.moveTo (screen.editor, { 1200.0f, 900.0f }); // beyond the window's edge
    EXPECT_TRUE (runUntil ([&] { return screen.editor.getTooltipWindow() == nullptr; }, ticks));

    // Back over a control, the tips are shown in the window again, and a click still
    // dismisses one.
    screen.moveTo (fader, fader.getLocalBounds().getCentre().toFloat());
    auto* tips = screen.editor.getTooltipWindow();
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (tips->getParentComponent(), &screen.editor);
    tips->displayTip (fader.localPointToGlobal (juce::Point<int> (10, 10)), "A tip");
    ASSERT_TRUE (tips->isVisible());
    screen.moveTo (fader, fader.getLocalBounds().getCentre().toFloat(), true);
    screen.moveTo (fader, fader.getLocalBounds().getCentre().toFloat(), false);
    EXPECT_TRUE (runUntil ([&] { return ! tips->isVisible(); }, 1000));
}

TEST (PointerOnControls, TimerLeavesTheControlUnderThePointerAlone)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run by the display-backed test)";

    OnScreen screen;
    ASSERT_NE (screen.editor.getPeer(), nullptr);
    auto& board = screen.editor.getMainBoard();
    auto& chord = board.getChordVolumeSlider();
    screen.moveAway();
    board.followAll();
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
    board.followAll();
    EXPECT_DOUBLE_EQ (chord.getValue(), 1.0) << "hovered: holds still";
    EXPECT_DOUBLE_EQ (board.getMainVolumeSlider().getValue(), (double) screen.rig.params().mainOut->get()) << "the other fader follows";

    screen.moveAway();
    board.followAll();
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
    reverb.followParameters();
    ASSERT_DOUBLE_EQ (room.getValue(), 1.0);

    screen.moveTo (room, { 100.0f, 45.0f });
    EditorRig::set (*params.roomSize, 7.0f);
    reverb.followParameters();
    EXPECT_DOUBLE_EQ (room.getValue(), 1.0);
    screen.moveAway();
    reverb.followParameters();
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
    envelope.followParameters();
    EXPECT_DOUBLE_EQ (sustain.getValue(), dragged);

    screen.moveTo (sustain, { 200.0f, 60.0f }, false);
    screen.moveAway();
    envelope.followParameters();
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
    EXPECT_EQ (panel.getHeldButton(), &c);

    // Wandering over the cap keeps the chord; between the caps none plays; the drag glides on
    // to the cap below (C minor), which plays until the mouse lets go.
    screen.moveTo (c, centre + juce::Point<float> (6.0f, -5.0f), true);
    EXPECT_EQ (panel.getHeldButton(), &c);
    screen.moveTo (c, centre + juce::Point<float> (0.0f, ChordPanel::hitRadius + 4.0f), true);
    EXPECT_EQ (panel.getHeldButton(), nullptr);
    screen.moveTo (c, centre + juce::Point<float> (0.0f, 52.0f), true);
    EXPECT_EQ (panel.getHeldButton(), &panel.getButton (1, 5));
    screen.moveTo (c, centre + juce::Point<float> (0.0f, 52.0f), false);
    EXPECT_EQ (panel.getHeldButton(), nullptr);
    EXPECT_FALSE (c.isDown()) << "the mouse never leaves the button down";
    screen.moveAway();
}
