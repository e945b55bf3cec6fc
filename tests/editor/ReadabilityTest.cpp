/*
 * Checks that the editor can be read. It renders the editor and compares a pixel of a control with
 * the pixel behind it, using the sRGB relative-luminance contrast ratio. It also checks the text
 * written for parameter values, the value bubble shown while dragging, and that controls carry
 * tooltips. Each contrast case pairs a control, a point on it, and a change that uncovers what
 * lies behind. measure snapshots before and after that change and undoes it, so the cases run one
 * after another on one editor.
 */
#include "EditorTestSupport.h"
#include "editor/controls/ParameterText.h"
#include "Snapshot.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

using namespace cantoria::test;

namespace
{
// Each sRGB channel is linearised (straight line below 0.04045, power 2.4 curve above), then
// weighted by how bright the eye sees it. White gives 1, black 0, and grey 128 about 0.216.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    // The 0.05 added to both keeps black from dividing by zero; grey 128 on black gives 0.266 /
    // 0.05, about 5.3.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The editor's pixel at a point of `c`, with `c` shown, and with `change` applied
// (a hidden control, an emptied bar): what the control shows against what is behind it.
struct Pair
{
    // shown is the pixel with the control as it is; behind is the same pixel after the change.
    juce::Colour shown, behind;
    double ratio() const { return contrast (shown, behind); }
};

Pair measure (TesselAudioProcessorEditor& editor, juce::Component& c, juce::Point<int> at,
              const std::function<void (bool)>& change)
{
    // Both snapshots are of the whole editor, so the point is converted from c's coordinates to
    // the editor's.
    const auto p = editor.getLocalPoint (&c, at);
    const auto shown = snapshot (editor).getPixelAt (p.x, p.y);
    change (true);
    const auto behind = snapshot (editor).getPixelAt (p.x, p.y);
    // The change is undone right away, so the next case sees the editor unchanged.
    change (false);
    return { shown, behind };
}

std::function<void (bool)> hiding (juce::Component& c)
{
    // The component is captured by reference, so it must outlive the returned function.
    return [&c] (bool hide) { c.setVisible (! hide); };
}

std::function<void (bool)> settingSlider (juce::Slider& s, double value)
{
    // The original value is captured when the function is made, not when it runs. The cases below
    // are built after the setValue calls, so sustain and the fader both return to 1.0.
    return [&s, value, original = s.getValue()] (bool apply) { s.setValue (apply ? value : original, juce::dontSendNotification); };
}
} // namespace

TEST (Readability, ControlsStandAtLeastThreeToOneFromWhatIsBehindThem)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& tweak = editor.getTweak();
    auto& envelope = tweak.getEnvelope();
    auto& sustain = envelope.getSustainSlider();
    auto& plus = tweak.getSplitNote().getPlusButton();
    auto& minus = tweak.getSplitNote().getMinusButton();
    auto& fader = editor.getMainBoard().getMainVolumeSlider();
    auto& reset = envelope.getResetButton();
    auto& split = tweak.getSplitToggle();
    fader.setValue (1.0, juce::dontSendNotification); // the cap at the right end: the track shows at its left
    sustain.setValue (1.0, juce::dontSendNotification);
    split.setToggleState (false, juce::dontSendNotification);

    // The rendered editor is saved so people can look at it next to the printed figures.
    saveSnapshot (snapshot (editor), "readability");

    struct Case
    {
        const char* what;
        juce::Component& control;
        juce::Point<int> at;
        std::function<void (bool)> change;
    };

    // Points are in each control's own coordinates. A control is compared with what is under it by
    // hiding it; the sustain bar is compared with its empty slot by setting the slider to 0.
    const Case cases[] {
        { "stepper + arrow on the panel", plus, { 15, 10 }, hiding (plus) },
        { "stepper - arrow on the panel", minus, { 5, 10 }, hiding (minus) },
        { "sustain bar at 1.00 against its empty slot", sustain, { 31, 60 }, settingSlider (sustain, 0.0) },
        { "envelope slot's rim on the panel", sustain, { 0, 60 }, hiding (sustain) },
        { "reset button's rim on the panel", reset, { 25, 0 }, hiding (reset) },
        { "check box's rim on the panel", split, { 1, 10 }, hiding (split) },
        { "main fader track on the grille", fader, { 30, 28 }, hiding (fader) },
        { "main fader track on the grille, further right", fader, { 90, 28 }, hiding (fader) },
        { "the other page's tab on the bar", *editor.getTabs().getTabbedButtonBar().getTabButton (1), { 6, 25 },
          hiding (*editor.getTabs().getTabbedButtonBar().getTabButton (1)) },
    };

    for (const auto& c : cases)
    {
        const auto pair = measure (editor, c.control, c.at, c.change);
        const auto ratio = pair.ratio();
        // The ratio is kept in the test's recorded properties as well as printed, so the figures
        // can be read after a run.
        RecordProperty (c.what, juce::String (ratio, 2).toStdString());
        std::cout << "contrast " << juce::String (ratio, 2) << ":1  " << c.what << "  ("
                  << pair.shown.toDisplayString (false) << " on " << pair.behind.toDisplayString (false) << ")\n";
        EXPECT_GE (ratio, 3.0) << c.what << ": " << pair.shown.toDisplayString (false) << " on "
                               << pair.behind.toDisplayString (false);
    }

    // The cream cap stands out from the track it slides on.
    const auto capOnTrack = measure (editor, fader, { 131, 28 }, settingSlider (fader, 0.0));
    std::cout << "contrast " << juce::String (capOnTrack.ratio(), 2) << ":1  fader cap on its track\n";
    EXPECT_GE (capOnTrack.ratio(), 3.0);

    // The value on a bar reads both over the bar and over the empty slot.
    for (const auto value : { 1.0, 0.0 })
    {
        sustain.setValue (value, juce::dontSendNotification);
        // Drawn at 4x scale, so the text row covers units x 1 to 59, y 140 to 159, and the ground
        // sample sits at unit (1, 150).
        const auto image = snapshot (sustain, 4.0f);
        const auto textRow = juce::Rectangle<int> (4, 140 * 4, 58 * 4, 19 * 4);
        const auto ground = image.getPixelAt (4, 150 * 4);
        // A pixel counts if it reaches 4.5:1 against the ground sample; more than 40 such pixels
        // are needed at both ends of the bar.
        const auto strong = countPixels (image, textRow, [&] (juce::Colour px) { return contrast (px, ground) >= 4.5; });
        EXPECT_GT (strong.count, 40) << "value text at " << value;
    }
}

TEST (Readability, ValuesInTheirOwnUnits)
{
    EditorRig rig;
    auto& p = rig.params();

    struct Case
    {
        juce::RangedAudioParameter& parameter;
        double value;
        const char* text;
    };

    // Gains are shown in decibels, 20·log10 of the value: 0.5 gives -6.0 dB, 5.6234 gives +15.0
    // dB, 0 gives -inf. Note names start at C-1 for 0, so 65 is F4 and 127 is G9.
    const Case cases[] {
        { *p.mainOut, 0.7, "-2.0 dB" },
        { *p.mainOut, 1.0, "10.0 dB" },
        { *p.mainOut, 0.0, "-30.0 dB" },
        { *p.chordVolume, 1.0, "0.0 dB" },
        { *p.chordVolume, 0.5, "-6.0 dB" },
        { *p.chordVolume, 0.0, "-inf dB" },
        { *p.eqLow, 1.0, "0.0 dB" },
        { *p.eqMid, 5.6234, "+15.0 dB" },
        { *p.eqHigh, 0.1778, "-15.0 dB" },
        { *p.attack, 0.5, "1.50 s" },
        { *p.release, 0.01, "0.03 s" },
        { *p.sustain, 0.25, "25 %" },
        { *p.tremSpeed, 3.0, "3.00 Hz" },
        { *p.chorusSpeed, 0.3, "0.30 Hz" },
        { *p.chorusMix, 0.5, "1.00 ms" },
        { *p.reverbMix, 0.3, "30 %" },
        { *p.roomSize, 2.5, "2.5" },
        { *p.splitNote, 65, "65 (F4)" },
        { *p.splitNote, 0, "0 (C-1)" },
        { *p.splitNote, 127, "127 (G9)" },
        { *p.transpose, -12, "-12" },
        { *p.lowChannel, 2, "2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cantoria::valueText (c.parameter, c.value), c.text) << c.parameter.getParameterID();
}

TEST (Readability, DraggedControlsShowTheirValueAndEveryControlHasATip)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& area = editor.getContentArea();
    auto& board = editor.getMainBoard();
    auto& fader = board.getMainVolumeSlider();

    // While the button is down a bubble in the design area shows the value in decibels.
    const auto bubbles = [&]
    {
        // Hidden bubbles are skipped, so the count reflects only what is on screen.
        juce::Array<juce::BubbleComponent*> found;
        for (auto* child : area.getChildren())
            if (auto* b = dynamic_cast<juce::BubbleComponent*> (child); b != nullptr && b->isVisible())
                found.add (b);
        return found;
    };

    // Press at x 96 and drag to 70 without releasing; the bubble is checked before the release.
    Mouse::press (fader, { 96.0f, 30.0f });
    Mouse::dragTo (fader, { 96.0f, 30.0f }, { 70.0f, 30.0f });
    ASSERT_EQ (bubbles().size(), 1);
    const auto bubble = snapshot (*bubbles()[0], 2.0f);
    saveSnapshot (bubble, "value-bubble");
    // The slider writes its value with the same text valueText gives for main out.
    EXPECT_EQ (fader.getTextFromValue (fader.getValue()), cantoria::valueText (*rig.params().mainOut, fader.getValue()));
    EXPECT_TRUE (fader.getTextFromValue (fader.getValue()).endsWith (" dB"));
    Mouse::release (fader, { 96.0f, 30.0f }, { 70.0f, 30.0f });

    // The split note reads as a note too, and its typed value still counts from the number.
    auto& splitNote = editor.getTweak().getSplitNote();
    // followParameters copies the parameter's current value into the label: 65 in a fresh rig.
    splitNote.followParameters();
    EXPECT_EQ (splitNote.getValueLabel().getText(), "65 (F4)");

    // Every control a musician can touch explains itself.
    int controls = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        const auto isControl = dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Button*> (&c) != nullptr
                            || dynamic_cast<juce::Label*> (&c) != nullptr;
        auto* tip = dynamic_cast<juce::TooltipClient*> (&c);

        // Only visible controls with non-empty bounds and a parent are counted, and children of a
        // ComponentEffectSolo are left out.
        if (isControl && c.isVisible() && ! c.getBounds().isEmpty() && c.getParentComponent() != nullptr
            && dynamic_cast<ComponentEffectSolo*> (c.getParentComponent()) == nullptr)
        {
            ++controls;
            EXPECT_TRUE (tip != nullptr && tip->getTooltip().isNotEmpty()) << c.getName() << " " << typeid (c).name();
        }

        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (editor.getTweak());
    visit (board);
    visit (editor.getTabs().getTabbedButtonBar());
    visit (editor.getPanicButton());
    visit (editor.getSiteLink());
    // More than 20 controls shows the walk actually reached the editor's controls.
    EXPECT_GT (controls, 20);

    // On the effect page: every switch and knob that shows.
    for (int i = 0; i < 4; ++i)
    {
        // Each of the four panels is checked directly: its switch, option button and four knobs,
        // but only those that are visible.
        auto& panel = editor.getEffects().getPanel (i);
        for (juce::Component* c : { (juce::Component*) &panel.getSwitchButton(), (juce::Component*) &panel.getOptionButton(),
                                    (juce::Component*) &panel.getKnob (0), (juce::Component*) &panel.getKnob (1),
                                    (juce::Component*) &panel.getKnob (2), (juce::Component*) &panel.getKnob (3) })
        {
            if (c->isVisible())
            {
                EXPECT_TRUE (dynamic_cast<juce::TooltipClient*> (c)->getTooltip().isNotEmpty()) << i;
            }
        }
    }
}
