#include "editor/looks/EditorFonts.h"
#include "EditorTestSupport.h"
#include "Snapshot.h"
#include "editor/TesselAudioProcessorEditor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace cantoria::test;

namespace
{
juce::Image picture (const void* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// How many sampled pixels of `image` match `reference` (same size) within a small tolerance.
int matching (const juce::Image& image, const juce::Image& reference, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 7)
        for (int x = area.getX(); x < area.getRight(); x += 7)
            n += near (image.getPixelAt (x, y), reference.getPixelAt (x, y), 3) ? 1 : 0;
    return n;
}
} // namespace

TEST (PixelDensity, PagesDrawTheLargerPicturesWhereAPixelIsSmallerThanADesignPixel)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    auto& board = editor.getMainBoard();
    board.getMainVolumeSlider().setVisible (false);
    board.getChordVolumeSlider().setVisible (false);

    struct Case
    {
        const char* what;
        juce::Component& page;
        juce::Image single, doubled;
    };

    editor.getTabs().setCurrentTabIndex (1);
    auto& effects = editor.getEffects();
    for (int i = 0; i < 4; ++i)
        effects.getPanel (i).setVisible (false);
    editor.getTabs().setCurrentTabIndex (0);

    const Case cases[] {
        { "organ", board, picture (BinaryData::tessel_png, BinaryData::tessel_pngSize),
          picture (BinaryData::tessel_2x_png, BinaryData::tessel_2x_pngSize) },
        { "metal", effects, picture (BinaryData::metal_png, BinaryData::metal_pngSize),
          picture (BinaryData::metal_2x_png, BinaryData::metal_2x_pngSize) },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (c.doubled.getWidth(), 2 * c.single.getWidth()) << c.what;
        ASSERT_EQ (c.doubled.getHeight(), 2 * c.single.getHeight()) << c.what;

        // At 1x the picture pixel for pixel; at 2x the larger picture pixel for pixel.
        const auto one = snapshot (c.page, 1.0f);
        const auto two = snapshot (c.page, 2.0f);
        const auto samples1 = (800 / 7 + 1) * (524 / 7 + 1);
        EXPECT_GT (matching (one, c.single, one.getBounds()), samples1 * 95 / 100) << c.what;
        EXPECT_GT (matching (two, c.doubled, two.getBounds()), samples1 * 4 * 95 / 100) << c.what;
    }

    // At 1.4x the organ has the fine detail of the larger picture: more distinct
    // neighbouring pixels than the design-size picture blown up to the same size.
    const auto at14 = snapshot (board, 1.4f);
    const auto blownUp = cases[0].single.rescaled (at14.getWidth(), at14.getHeight(), juce::Graphics::mediumResamplingQuality);
    const auto edges = [] (const juce::Image& im)
    {
        double sum = 0;
        for (int y = 0; y < im.getHeight(); y += 3)
            for (int x = 1; x < im.getWidth(); ++x)
                sum += std::abs (im.getPixelAt (x, y).getBrightness() - im.getPixelAt (x - 1, y).getBrightness());
        return sum;
    };
    EXPECT_GT (edges (at14), 1.15 * edges (blownUp));
    saveSnapshot (at14, "organ-1.4x");
}

TEST (PixelDensity, VersionLabelScalesWithTheDesignArea)
{
    EditorRig rig;
    TesselAudioProcessorEditor editor (*rig.processor);
    const auto grey = [] (juce::Colour c) { return near (c, juce::Colour (0xffa0a0a0), 40) && ! near (c, juce::Colour (0xff3e3937), 10); };

    // Twice the design size: the label is twice as tall and still at the window's top-right.
    editor.setSize (1100, 825);
    // (Below y = 27 at 1x and 54 at 2x, where the link's grey caption cannot reach.)
    const auto small = countPixels (snapshot (editor), { 900, 0, 200, 27 }, grey);
    editor.setSize (2200 + 400, 1650);
    const auto large = countPixels (snapshot (editor), { 2200 + 400 - 300, 0, 300, 54 }, grey);

    ASSERT_GT (small.count, 10);
    ASSERT_GT (large.count, 10);
    EXPECT_NEAR ((double) large.bounds.getHeight() / small.bounds.getHeight(), 2.0, 0.3);
    EXPECT_GT (large.bounds.getRight(), 2600 - 2 * 30 - 10) << "right-justified against the window's edge";
}

TEST (EditorText, RobotoForTheEditorOnlyAndWithEveryScript)
{
    const auto systemFace = [] { return juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (14.0f))->getName(); };
    const auto before = systemFace();

    {
        EditorRig rig;
        TesselAudioProcessorEditor editor (*rig.processor);
        snapshot (editor);

        // The window's own look sets its labels in Roboto; the process's default look, which
        // the host's and the app's dialogs use, keeps the system's typeface.
        auto& label = editor.getTweak().getSplitNote().getNameLabel();
        EXPECT_TRUE (label.getLookAndFeel().getLabelFont (label).getTypefacePtr()->getName().startsWith ("Roboto"));
        EXPECT_EQ (systemFace(), before);
        EXPECT_NE (systemFace(), "Roboto");
    }

    EXPECT_EQ (systemFace(), before);

    // The embedded faces are whole: a Cyrillic or Greek name has real glyphs, not boxes.
    for (const auto& font : { cantoria::fonts::medium(), cantoria::fonts::bold() })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getTypefacePtr()->getGlyphPositions (juce::String (juce::CharPointer_UTF8 ("\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0 \xce\x9c\xce\xbf\xcf\x85\xcf\x83\xce\xb9\xce\xba\xce\xae")),
                                                  glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 14);
        for (auto g : glyphs)
            EXPECT_NE (g, 0) << "a box for a missing glyph";
    }
}
