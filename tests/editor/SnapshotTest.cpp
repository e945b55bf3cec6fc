#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <set>

using namespace cantoria::test;
using cantoria::ChordPanel;

namespace
{
// Distinct colours among a sample of pixels: a blank or flat picture has very few.
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

// One follow tick of the editor, as 30 ms after opening.
void tick (TesselAudioProcessorEditor& editor)
{
    editor.followParameters();
}
} // namespace

TEST (EditorSnapshots, BothPagesAndTheSidePanelAtDesignSize)
{
    EditorRig rig;
    rig.prepareWithTestBanks();
    TesselAudioProcessorEditor editor (*rig.processor);

    // Something to see on the effect page: two effects on.
    EditorRig::set (*rig.params().reverbOn, 1.0f);
    EditorRig::set (*rig.params().tremStereo, 1.0f);
    EditorRig::set (*rig.params().reverbMix, 0.5f);
    EditorRig::set (*rig.params().attack, 0.25f);
    // And on the organ page: C held on the keyboard, so the C major button lights.
    rig.processor->keyboardState.noteOn (1, 48, 0.8f);
    rig.render (2);
    tick (editor);
    // The keyboard focus, as Tab leaves it, on the G major button.
    auto& g = editor.getMainBoard().getChordPanel().getButton (0, 6);
    editor.getFocusRing().ring (&g);

    auto organ = snapshot (editor);
    EXPECT_EQ (organ.getBounds(), juce::Rectangle<int> (0, 0, 1100, 825));
    EXPECT_TRUE (saveSnapshot (organ, "editor-organ").existsAsFile());
    EXPECT_GT (distinctColours (organ), 50);

    // The page sits below the 50-pixel tab bar. The C major cap glows; C minor beside it does not.
    const auto capColour = [&] (int row, int column)
    {
        return organ.getPixelAt ((int) ChordPanel::capCentre (row, column).x, 50 + (int) ChordPanel::capCentre (row, column).y);
    };
    const auto warmth = [] (juce::Colour c) { return (int) c.getRed() - (int) c.getBlue(); };
    EXPECT_GT (warmth (capColour (0, 5)), 80) << capColour (0, 5).toDisplayString (true);
    EXPECT_LT (warmth (capColour (0, 4)), 40) << "F major is not lit: " << capColour (0, 4).toDisplayString (true);

    // The focus ring round G, and the held key C3 in its pressed colour.
    const auto ring = editor.getContentArea().getLocalArea (&editor.getFocusRing(), editor.getFocusRing().getLocalBounds());
    EXPECT_GT (countPixels (organ, ring, [] (juce::Colour px) { return near (px, juce::Colour (0xffebba7f), 24); }).count, 100);
    const auto key = editor.getKeyboard().getRectangleForKey (48).getCentre().toInt() + editor.getKeyboard().getPosition();
    EXPECT_TRUE (near (organ.getPixelAt (key.x, key.y + 60), juce::Colour (UserMidiKeyboardComponent::pressedKey), 3))
        << organ.getPixelAt (key.x, key.y + 60).toDisplayString (true);

    editor.getTabs().setCurrentTabIndex (1);
    auto effect = snapshot (editor);
    EXPECT_TRUE (saveSnapshot (effect, "editor-effect").existsAsFile());
    EXPECT_GT (distinctColours (effect), 50);

    // The panel itself is transparent: shown over the window's background, twice the size.
    auto side = editor.createComponentSnapshot (editor.getTweak().getBounds(), true, 2.0f);
    EXPECT_EQ (side.getBounds(), juce::Rectangle<int> (0, 0, 600, 942));
    EXPECT_TRUE (saveSnapshot (side, "side-panel").existsAsFile());

    // Half size and an odd aspect: scaled, centred, margins in the background colour.
    editor.setSize (900, 412);
    auto small = snapshot (editor);
    EXPECT_TRUE (saveSnapshot (small, "editor-900x412").existsAsFile());
    EXPECT_EQ (small.getPixelAt (5, 200), juce::Colour (0xff3e3937));
}
