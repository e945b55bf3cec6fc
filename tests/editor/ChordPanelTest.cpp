/*
 * Tests the chord panel on its own. FakeOrgan records each pressChord and releaseChord the buttons
 * send as a log, and reports whatever SoundingChord a test stores in it. PanelRig places a panel
 * at its page bounds around that target and clicks buttons at their cap centres. The layout test
 * checks placement, names, tooltips and hit areas against the embedded lit-caps pictures. The play
 * test compares each scripted gesture's log with an expected string. The lighting test sets the
 * reported chord, checks which button the panel lights, and checks that lighting adds nothing to
 * the log.
 */
#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/controls/ChordPanel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace cantoria::test;
using cantoria::ChordButton;
using cantoria::ChordPanel;
using cantoria::ChordKind;

namespace
{
// Stands in for the organ: records what the buttons ask for and reports a chosen chord.
struct FakeOrgan : cantoria::ChordPanelTarget
{
    // Logs the root number and the kind in words. A kind outside the three button rows logs as
    // "?", so an unexpected kind shows up in the compared string.
    void pressChord (int root, ChordKind kind) override
    {
        calls.add ("press " + juce::String (root) + (kind == ChordKind::major ? " major" : kind == ChordKind::minor ? " minor"
                                                         : kind == ChordKind::seventh ? " seventh" : " ?"));
    }

    void releaseChord() override { calls.add ("release"); }
    cantoria::SoundingChord soundingChord() const override { return sounding; }

    // Joined with ", " so a whole sequence compares as one string. No calls gives the empty
    // string, which the letGo case expects.
    juce::String text() const { return calls.joinIntoString (", "); }

    // Holds every call in order. Each case gets a fresh rig, so this starts empty and the expected
    // strings hold one gesture's whole history.
    juce::StringArray calls;
    // Default-constructed until a test assigns it. showSoundingChord reads it through
    // soundingChord().
    cantoria::SoundingChord sounding;
};

struct PanelRig
{
    PanelRig() { panel->setBounds (ChordPanel::pageBounds()); }

    juce::Point<float> centreOf (ChordButton& b) const
    {
        // capCentreInPanel gives panel coordinates. Subtracting the button's position gives the
        // same point in the button's own coordinates, which is where its mouse events are
        // delivered.
        return ChordPanel::capCentreInPanel (b.getRow(), b.getColumn()) - b.getPosition().toFloat();
    }

    void press (ChordButton& b) { Mouse::press (b, centreOf (b)); }
    void release (ChordButton& b) { Mouse::release (b, centreOf (b), centreOf (b)); }

    FakeOrgan organ;
    // Declared after organ, so it is built after the target it calls and destroyed before it. A
    // panel that releases a held chord as it goes away still finds the organ alive.
    std::unique_ptr<ChordPanel> panel = std::make_unique<ChordPanel> (organ);
};

// Decodes an embedded image from its bytes and byte count.
juce::Image picture (const void* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}
} // namespace

TEST (ChordPanel, ThirtySixButtonsOnTheCapsOfThePicture)
{
    PanelRig rig;
    auto& panel = *rig.panel;

    // The columns in fifths as printed, Db to F#; the rows major, minor, seventh.
    const int roots[] { 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6 };
    // Each column's root is the previous one plus 7, mod 12: column 5 gives 0 (C) and column 6
    // gives 7 (G). Rows are major, minor, seventh, so button (1, 8) is named Am.
    const char* names[] { "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#" };
    const ChordKind kinds[] { ChordKind::major, ChordKind::minor, ChordKind::seventh };
    const char* suffixes[] { "", "m", "7" };

    // The lit caps, drawn by the asset scripts, must lie under the buttons the code places.
    const auto lit = picture (BinaryData::chordsLit_png, BinaryData::chordsLit_pngSize);
    const auto lit2x = picture (BinaryData::chordsLit_2x_png, BinaryData::chordsLit_2x_pngSize);
    const auto organ = picture (BinaryData::tessel_png, BinaryData::tessel_pngSize);
    // Both pictures must cover exactly the panel's page area from the origin, the larger at twice
    // the size. Otherwise the pixel lookups below would be offset.
    ASSERT_EQ (lit.getBounds(), ChordPanel::pageBounds().withZeroOrigin());
    ASSERT_EQ (lit2x.getBounds(), ChordPanel::pageBounds().withZeroOrigin() * 2);
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 200; };
    const auto seen = [] (juce::Colour c) { return c.getAlpha() > 4; }; // the glow's last 2 % cannot be seen

    // Areas of the buttons already checked. Each new button must equal none of them and intersect
    // none of them.
    juce::Array<juce::Rectangle<int>> taken;

    for (int r = 0; r < ChordPanel::rows; ++r)
    {
        for (int c = 0; c < ChordPanel::columns; ++c)
        {
            SCOPED_TRACE (juce::String (names[c]) + suffixes[r]);
            auto& button = panel.getButton (r, c);
            EXPECT_EQ (button.getName(), juce::String (names[c]) + suffixes[r]);
            EXPECT_EQ (ChordPanel::rootOfColumn (c), roots[c]);
            EXPECT_EQ (ChordPanel::kindOfRow (r), kinds[r]);
            // The tooltip opens with the button's name, a colon and the root name, for example
            // "Bbm: Bb ".
            EXPECT_TRUE (button.getTooltip().startsWith (juce::String (names[c]) + suffixes[r] + ": " + names[c] + " "))
                << button.getTooltip();

            const auto centre = ChordPanel::capCentreInPanel (r, c);
            const auto area = button.getBounds();
            EXPECT_FALSE (taken.contains (area));
            for (auto other : taken)
                EXPECT_FALSE (other.intersects (area)) << "buttons overlap";
            taken.add (area);

            // The cap's opaque pixels centre on the button and stay inside it.
            const auto cap = countPixels (lit, area, opaque);
            // More than 400 opaque pixels proves a real cap lies under the button, and their
            // centroid must sit within a pixel of the coded centre. In the 2x picture both the
            // area and the centre double, so the tolerance doubles too.
            EXPECT_GT (cap.count, 400);
            EXPECT_NEAR (cap.centre.x, centre.x, 1.0f);
            EXPECT_NEAR (cap.centre.y, centre.y, 1.0f);
            const auto cap2x = countPixels (lit2x, area * 2, opaque);
            EXPECT_NEAR (cap2x.centre.x, 2.0f * centre.x, 2.0f);
            EXPECT_NEAR (cap2x.centre.y, 2.0f * centre.y, 2.0f);

            // A lit cap stands out from the same cap unlit, whatever its own colour: it glows.
            const auto middle = lit.getPixelAt ((int) centre.x, (int) centre.y);
            // The organ picture spans the whole page, so the panel-relative centre is shifted by
            // the panel's page position to reach the same cap.
            const auto unlit = organ.getPixelAt ((int) centre.x + ChordPanel::pageBounds().getX(),
                                                 (int) centre.y + ChordPanel::pageBounds().getY());
            // The channel differences, summed over red, green and blue, must exceed 100, and the
            // lit picture's red alone must exceed 200.
            EXPECT_GT (std::abs (middle.getRed() - unlit.getRed()) + std::abs (middle.getGreen() - unlit.getGreen())
                           + std::abs (middle.getBlue() - unlit.getBlue()), 100)
                << middle.toDisplayString (true) << " against " << unlit.toDisplayString (true);
            EXPECT_GT (middle.getRed(), 200);

            // A click lands on the cap and its bezel, not beside it.
            const auto local = centre - area.getPosition().toFloat();
            // The centre hits, and so does a point 3 px past the cap radius to the right. The
            // button's top-left corner, outside the round cap, does not.
            EXPECT_TRUE (button.hitTest ((int) local.x, (int) local.y));
            EXPECT_TRUE (button.hitTest ((int) (local.x + ChordPanel::capRadius + 3.0f), (int) local.y));
            EXPECT_FALSE (button.hitTest (0, 0));
        }
    }

    // Every cap's glow fades out within its circle, and the circles keep apart: the one lit
    // cap shows whole and alone.
    int outside = 0;
    // Each pixel centre is tested against every cap's glow circle. More than one circle means two
    // glows could overlap. A visible pixel inside no circle means a glow spills past its circle.
    for (int y = 0; y < lit.getHeight(); ++y)
        for (int x = 0; x < lit.getWidth(); ++x)
        {
            const juce::Point<float> at ((float) x + 0.5f, (float) y + 0.5f);
            int circles = 0;
            for (int r = 0; r < ChordPanel::rows; ++r)
                for (int c = 0; c < ChordPanel::columns; ++c)
                    circles += ChordPanel::capCentreInPanel (r, c).getDistanceFrom (at) <= ChordPanel::glowRadius ? 1 : 0;
            EXPECT_LE (circles, 1) << x << ", " << y;
            outside += circles == 0 && seen (lit.getPixelAt (x, y)) ? 1 : 0;
        }
    EXPECT_EQ (outside, 0);
}

TEST (ChordPanel, AHeldButtonPlaysItsChordAndNothingSticks)
{
    struct Case
    {
        const char* what;
        std::function<void (PanelRig&)> act;
        // Each case scripts a gesture on a fresh rig and names the exact call log it must leave.
        const char* expected;
    };

    // Lambdas rather than references, because each case builds its own rig and panel.
    const auto c = [] (PanelRig& rig) -> ChordButton& { return rig.panel->getButton (0, 5); };  // C
    const auto am = [] (PanelRig& rig) -> ChordButton& { return rig.panel->getButton (1, 8); }; // Am
    const auto g7 = [] (PanelRig& rig) -> ChordButton& { return rig.panel->getButton (2, 6); }; // G7

    const Case cases[] {
        { "press and release", [&] (PanelRig& rig) { rig.press (c (rig)); rig.release (c (rig)); }, "press 0 major, release" },
        { "minor and seventh rows", [&] (PanelRig& rig)
          {
              rig.press (am (rig)); rig.release (am (rig));
              rig.press (g7 (rig)); rig.release (g7 (rig));
          }, "press 9 minor, release, press 7 seventh, release" },
        { "closing the editor while held", [&] (PanelRig& rig) { rig.press (c (rig)); rig.panel.reset(); },
          "press 0 major, release" },
        { "focus leaves the window while held, then the late release", [&] (PanelRig& rig)
          {
              rig.press (c (rig));
              // Focus going to no component counts as leaving the window. The held chord is
              // released at once, so the later mouse-up must add nothing.
              rig.panel->globalFocusChanged (nullptr);
              rig.release (c (rig));
          }, "press 0 major, release" },
        { "focus moves inside the window", [&] (PanelRig& rig)
          {
              rig.press (c (rig));
              // Focus moving to another button inside the window keeps the chord held. The release
              // comes from the mouse-up alone.
              rig.panel->globalFocusChanged (&am (rig));
              rig.release (c (rig));
          }, "press 0 major, release" },
        { "a second pointer presses another button", [&] (PanelRig& rig)
          {
              rig.press (c (rig));
              // The log shows no release between the two presses. Letting go of C, which no longer
              // sounds, sends nothing.
              rig.press (am (rig));
              rig.release (c (rig));   // the first lets go: the second still plays
              rig.release (am (rig));
          }, "press 0 major, press 9 minor, release" },
        { "letting go with nothing held", [&] (PanelRig& rig) { rig.panel->letGo(); }, "" },
        { "a drag glides from chord to chord, and between caps plays none", [&] (PanelRig& rig)
          {
              auto& from = c (rig);
              const auto start = rig.centreOf (from);
              // Every drag event goes to the button first pressed, in its coordinates. This
              // converts another button's cap centre into that frame by adding the offset between
              // the two buttons.
              const auto inButton = [&] (ChordButton& b) { return rig.centreOf (b) + b.getPosition().toFloat() - from.getPosition().toFloat(); };
              rig.press (from);
              Mouse::dragTo (from, start, start + juce::Point<float> (5.0f, 3.0f)); // still on C
              Mouse::dragTo (from, start, inButton (am (rig)));
              Mouse::dragTo (from, start, inButton (g7 (rig)));
              // 26 px right of G7's cap is off every cap, so the panel releases rather than
              // pressing a neighbour. The return to C presses again.
              Mouse::dragTo (from, start, inButton (g7 (rig)) + juce::Point<float> (26.0f, 0.0f)); // between caps
              Mouse::dragTo (from, start, inButton (c (rig)));
              Mouse::release (from, start, inButton (c (rig)));
          }, "press 0 major, press 9 minor, press 7 seventh, release, press 0 major, release" },
    };

    for (const auto& k : cases)
    {
        // A new rig per case keeps one case's log and held state out of the next.
        PanelRig rig;
        k.act (rig);
        EXPECT_EQ (rig.organ.text(), juce::String (k.expected)) << k.what;
    }
}

TEST (ChordPanel, TheSoundingChordsButtonLights)
{
    PanelRig rig;
    auto& panel = *rig.panel;

    struct Case
    {
        cantoria::SoundingChord sounding;
        int row, column; // -1: none lit
    };

    // Root 6 seventh maps to row 2, column 11 (the F# column). Root 1 major maps to column 0 (Db).
    const Case cases[] {
        { { 0, ChordKind::major }, 0, 5 },
        { { 9, ChordKind::minor }, 1, 8 },
        { { 6, ChordKind::seventh }, 2, 11 },
        { { 1, ChordKind::major }, 0, 0 },
        { { 4, ChordKind::asPlayed }, -1, -1 }, // three keys played as they are: no button says so
        { { 0, ChordKind::none }, -1, -1 },
    };

    for (const auto& k : cases)
    {
        rig.organ.sounding = k.sounding;
        // Reads the target's sounding chord and lights at most one button. A kind with no row
        // lights none.
        panel.showSoundingChord();
        auto* expected = k.row >= 0 ? &panel.getButton (k.row, k.column) : nullptr;
        EXPECT_EQ (panel.getLitButton(), expected) << k.sounding.root << " " << (int) k.sounding.kind;
    }

    // Only the lit cap is drawn, at its place.
    rig.organ.sounding = { 7, ChordKind::seventh };
    panel.showSoundingChord();
    const auto image = snapshot (panel);
    saveSnapshot (image, "chord-panel-g7-lit");
    // The snapshot holds only what the panel draws. Its opaque pixels must fall inside button (2,
    // 6) and centre on that cap within a pixel.
    const auto drawn = countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 200; });
    const auto g7 = ChordPanel::capCentreInPanel (2, 6);
    EXPECT_GT (drawn.count, 400);
    EXPECT_TRUE (panel.getButton (2, 6).getBounds().contains (drawn.bounds)) << drawn.bounds.toString();
    EXPECT_NEAR (drawn.centre.x, g7.x, 1.0f);
    EXPECT_NEAR (drawn.centre.y, g7.y, 1.0f);

    // Lighting never plays anything.
    EXPECT_EQ (rig.organ.text(), "");
}
