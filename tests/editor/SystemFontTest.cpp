#include "Snapshot.h"
#include "editor/looks/SystemFontLook.h"

#include <gtest/gtest.h>

using namespace cantoria::test;

// The standalone app's own windows (its file dialog) draw text in the framework's default
// look; made the default, SystemFontLook sets the letters the default typeface lacks in the
// system's fonts. A font without a typeface of its own finds it through the default look, as
// the dialog's do.
namespace
{
struct DefaultLook
{
    explicit DefaultLook (juce::LookAndFeel* look)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look);
        juce::Typeface::clearTypefaceCache();
    }

    ~DefaultLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};

// A file name as the dialog's list draws it, in the default font, laid out afresh: the
// framework's cache of laid-out text keeps glyphs by font and text, whichever look made them.
juce::Image fileName (juce::LookAndFeel* look, const juce::String& text)
{
    const DefaultLook scoped (look);
    juce::Image image (juce::Image::RGB, 360, 36, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    juce::GlyphArrangement row;
    row.addLineOfText (juce::Font (22.0f), text, 4.0f, 26.0f);
    row.draw (g);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

juce::String repeated (juce::juce_wchar c, int n)
{
    juce::String s;
    for (int i = 0; i < n; ++i)
        s += juce::String::charToString (c);
    return s;
}

constexpr juce::juce_wchar unmapped = 0xffff;     // no font maps it: the box
constexpr juce::juce_wchar nowhere = 0x10fffd;    // private use: no system font has it
} // namespace

TEST (SystemFonts, LettersTheDefaultTypefaceLacksComeFromTheSystemsFonts)
{
    const juce::String cjk = juce::CharPointer_UTF8 ("\xe5\x90\x88\xe5\x94\xb1\xe6\x9b\xb2.wav"); // 合唱曲
    if (cantoria::systemTypefaceFor (cjk[0]) == nullptr)
        GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei)";

    juce::LookAndFeel_V4 framework;
    cantoria::SystemFontLook look;
    const auto boxes = repeated (unmapped, 3) + ".wav";

    if (differingPixels (fileName (&framework, cjk), fileName (&framework, boxes)) != 0)
        GTEST_SKIP() << "the default typeface has these letters itself";

    // With the look, the letters are drawn, not the boxes.
    const auto drawn = fileName (&look, cjk);
    saveSnapshot (drawn, "system-font-cjk");
    EXPECT_GT (differingPixels (drawn, fileName (&look, boxes)), 200);

    // Letters the default typeface has look exactly as before; a letter no font has is still
    // the box.
    const juce::String unchanged[] = {
        "Organ take 3.wav",
        juce::CharPointer_UTF8 ("\xd0\x9e\xd1\x80\xd0\xb3\xd0\xb0\xd0\xbd \xce\x8c\xcf\x81\xce\xb3\xce\xb1\xce\xbd\xce\xbf.wav"), // Орган Όργανο
        repeated (nowhere, 3) + ".wav",
    };
    for (const auto& text : unchanged)
        EXPECT_EQ (differingPixels (fileName (&look, text), fileName (&framework, text)), 0) << text;

    EXPECT_EQ (differingPixels (fileName (&look, repeated (nowhere, 3) + ".wav"), fileName (&look, boxes)), 0);
}

TEST (SystemFonts, AMixedNameKeepsItsLettersInOrderAndItsWidth)
{
    const auto han = (juce::juce_wchar) 0x5408; // 合
    auto fallback = cantoria::systemTypefaceFor (han);
    if (fallback == nullptr)
        GTEST_SKIP() << "no CJK font installed (fonts-wqy-microhei)";

    const DefaultLook scoped (nullptr);
    const auto plain = juce::Font (20.0f).getTypefacePtr();
    cantoria::FallbackTypeface mixed (plain, [] (juce::juce_wchar c) { return cantoria::systemTypefaceFor (c); });
    EXPECT_EQ (mixed.typefaceFor ('a'), plain);
    EXPECT_EQ (mixed.typefaceFor (han), fallback);
    EXPECT_EQ (mixed.typefaceFor (unmapped), plain) << "no font has it: the first typeface's box";

    const auto text = "ab" + juce::String::charToString (han) + "c";

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    mixed.getGlyphPositions (text, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 4);
    ASSERT_EQ (offsets.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (offsets[i + 1], offsets[i]) << i;
    EXPECT_NEAR (offsets.getLast(), mixed.getStringWidth (text), 1.0e-4f);
    EXPECT_NEAR (offsets[3] - offsets[2], fallback->getStringWidth (juce::String::charToString (han)), 1.0e-4f);

    // Each glyph's outline is the one its own typeface gives.
    juce::Path fromMixed, fromFallback;
    ASSERT_TRUE (mixed.getOutlineForGlyph (glyphs[2], fromMixed));
    fallback->getOutlineForGlyph ((int) han, fromFallback);
    EXPECT_TRUE (fromMixed == fromFallback);
    EXPECT_FALSE (fromMixed.isEmpty());
}
