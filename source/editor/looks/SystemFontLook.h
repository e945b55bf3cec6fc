#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace cantoria
{
// The framework sets text on Linux in one system typeface and draws a letter it lacks as that
// typeface's empty box: a CJK file name in the file dialog is a row of boxes. A typeface of
// this kind sets each letter its first typeface lacks in a fallback typeface that has it.
//
// A letter is missing from a typeface when it comes out as the box every unmapped code point
// gets (U+FFFF is never mapped). Glyph numbers carry, in their top bits, a number the process
// gives each fallback typeface once: the framework caches laid-out text by font and text, not
// by typeface, so a glyph number must mean the same in every typeface of this kind.
class FallbackTypeface : public juce::Typeface
{
public:
    // `findFallback` is asked once per letter the first typeface lacks, and may give null.
    using FallbackFinder = std::function<juce::Typeface::Ptr (juce::juce_wchar)>;

    FallbackTypeface (juce::Typeface::Ptr primary, FallbackFinder findFallback);

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }

    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;

    // The typeface that sets `c`.
    juce::Typeface::Ptr typefaceFor (juce::juce_wchar c) { return typefaceAt (faceFor (c)); }

private:
    static constexpr int faceShift = 21; // above every code point

    struct Run
    {
        int face;
        juce::String text;
    };
    int faceFor (juce::juce_wchar);
    juce::Typeface::Ptr typefaceAt (int face) const;
    std::vector<Run> runsOf (const juce::String&);

    juce::Typeface::Ptr primary;
    juce::Path box; // the primary's glyph for a letter it lacks
    FallbackFinder findFallback;
    std::unordered_map<juce::juce_wchar, int> chosen;
    juce::CriticalSection lock;
};

// A scalable system font that has `c`, asked of the system's font configuration (fontconfig);
// null when none has it, or on a system where the framework's own fonts fall back by themselves.
// Each font file is read once and kept for the process.
juce::Typeface::Ptr systemTypefaceFor (juce::juce_wchar c);

// The look the standalone app makes the process's default: the framework's own, whose text
// takes the system's fonts for letters the default typeface lacks (the file dialog, the audio
// settings). The editor draws in its own typefaces and is not affected.
class SystemFontLook : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
};
} // namespace cantoria
