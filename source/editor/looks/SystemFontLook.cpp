/*
 * Lets framework text set letters its typeface lacks in other system fonts. FallbackTypeface
 * splits each string into runs by the face that sets each letter, measures and positions each run
 * in that face, and tags each glyph number with the face's number so outline and edge-table calls
 * route back to it. FallbackFaces numbers fallback faces for the whole process, and
 * SystemFallbacks finds them through fontconfig on Linux and BSD, loading each file once.
 * SystemFontLook wraps every typeface the default look returns, leaving already wrapped ones
 * alone.
 */
#include "editor/looks/SystemFontLook.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
#endif

namespace cantoria
{
namespace
{
// Whitespace counts as present without a test, because its outline is empty and could not be told
// apart from an empty missing-letter box.
bool has (juce::Typeface& face, const juce::Path& box, juce::juce_wchar c)
{
    if (juce::CharacterFunctions::isWhitespace (c))
        return true;

    juce::Path glyph;
    // A letter is present only when the face gives an outline and that outline differs from the
    // face's box for unmapped code points.
    return face.getOutlineForGlyph ((int) c, glyph) && glyph != box;
}

juce::Path boxOf (juce::Typeface& face)
{
    juce::Path box;
    // U+FFFF is never mapped, so its outline is whatever this face draws for any missing letter.
    face.getOutlineForGlyph (0xffff, box);
    return box;
}

// Every fallback typeface any FallbackTypeface has used, numbered from 1 for the process's life.
struct FallbackFaces : private juce::DeletedAtShutdown
{
    ~FallbackFaces() override { clearSingletonInstance(); }

    // A face already in the list keeps its number; a new one is appended and takes the new size,
    // so numbers start at 1, never change, and leave 0 for a FallbackTypeface's primary.
    int numberOf (const juce::Typeface::Ptr& face)
    {
        const juce::ScopedLock sl (lock);
        const auto known = std::find (faces.begin(), faces.end(), face);
        if (known != faces.end())
            return (int) (known - faces.begin()) + 1;
        faces.push_back (face);
        return (int) faces.size();
    }

    juce::Typeface::Ptr at (int number)
    {
        const juce::ScopedLock sl (lock);
        // Numbers outside 1 to size, 0 included, give null.
        return juce::isPositiveAndNotGreaterThan (number, (int) faces.size()) ? faces[(size_t) number - 1] : nullptr;
    }

    JUCE_DECLARE_SINGLETON (FallbackFaces, false)

private:
    juce::CriticalSection lock;
    std::vector<juce::Typeface::Ptr> faces;
};

JUCE_IMPLEMENT_SINGLETON (FallbackFaces)
} // namespace

// `first` must not be null: its name, style and missing-letter box are taken once here, and every
// later presence test compares against that box.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr first, FallbackFinder finder)
    : juce::Typeface (first->getName(), first->getStyle()),
      primary (std::move (first)),
      box (boxOf (*primary)),
      findFallback (std::move (finder))
{
}

int FallbackTypeface::faceFor (juce::juce_wchar c)
{
    const juce::ScopedLock sl (lock);

    // Answers are cached per letter, so the finder is asked at most once for each letter.
    if (const auto known = chosen.find (c); known != chosen.end())
        return known->second;

    int face = 0;
    // A fallback is used only when the primary lacks the letter, a finder exists, it gives a face,
    // and that face passes its own box test for the letter.
    if (! has (*primary, box, c) && findFallback != nullptr)
        if (auto found = findFallback (c); found != nullptr && has (*found, boxOf (*found), c))
            if (const auto number = FallbackFaces::getInstance()->numberOf (found); number < (1 << (30 - faceShift)))
                face = number;

    // Stored even when 0, so a letter no fallback has is not searched for again.
    chosen.emplace (c, face);
    return face;
}

juce::Typeface::Ptr FallbackTypeface::typefaceAt (int face) const
{
    if (face == 0)
        return primary;
    return FallbackFaces::getInstance()->at (face);
}

std::vector<FallbackTypeface::Run> FallbackTypeface::runsOf (const juce::String& text)
{
    std::vector<Run> runs;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        const auto face = faceFor (c);
        // Consecutive letters from the same face join one run: "ab", then a letter from a
        // fallback, then "c" gives three runs.
        if (runs.empty() || runs.back().face != face)
            runs.push_back ({ face, {} });
        runs.back().text += juce::String::charToString (c);
    }
    return runs;
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    float width = 0.0f;
    // A run whose face number gives null adds nothing to the width.
    for (const auto& run : runsOf (text))
        if (auto face = typefaceAt (run.face))
            width += face->getStringWidth (run.text);
    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    float x = 0.0f;
    // The offsets hold one more entry than the glyphs, beginning with 0, so entry i + 1 is the
    // right edge of glyph i.
    xOffsets.add (0.0f);

    for (const auto& run : runsOf (text))
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        if (auto face = typefaceAt (run.face))
            face->getGlyphPositions (run.text, runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            // The face number is ORed in at bit 21 and above, so getOutlineForGlyph and
            // getEdgeTableForGlyph can split it off again.
            glyphs.add (runGlyphs[i] | (run.face << faceShift));
            // Run offsets count from the run's own start, so each is shifted by x, the width of
            // the runs before it.
            xOffsets.add (x + runOffsets[i + 1]);
        }
        // A run's last offset is its width; a run that produced no offsets adds nothing.
        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // The bits from faceShift up pick the face, and the bits below it are the glyph number within
    // that face.
    auto face = typefaceAt (glyphNumber >> faceShift);
    return face != nullptr && face->getOutlineForGlyph (glyphNumber & ((1 << faceShift) - 1), path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    auto face = typefaceAt (glyphNumber >> faceShift);
    return face != nullptr ? face->getEdgeTableForGlyph (glyphNumber & ((1 << faceShift) - 1), transform, fontHeight) : nullptr;
}

//==============================================================================
namespace
{
// The font files read so far, by path, and the answer for each letter asked about.
struct SystemFallbacks : private juce::DeletedAtShutdown
{
    ~SystemFallbacks() override { clearSingletonInstance(); }

    juce::Typeface::Ptr find (juce::juce_wchar c);

    JUCE_DECLARE_SINGLETON (SystemFallbacks, false)

private:
    juce::CriticalSection lock; // text may be measured off the message thread too
    // Every letter's answer, null included, so a failed search is not repeated.
    std::unordered_map<juce::juce_wchar, juce::Typeface::Ptr> byLetter;
    // Keyed by full path, so letters that resolve to the same file share one loaded typeface, and
    // a failed load is not retried.
    std::unordered_map<std::string, juce::Typeface::Ptr> byFile;
};

JUCE_IMPLEMENT_SINGLETON (SystemFallbacks)

#if JUCE_LINUX || JUCE_BSD
// The file of the sans-serif font the system's configuration chooses for `c`, if it has `c`.
juce::File fontFileFor (juce::juce_wchar c)
{
    // Without a usable fontconfig configuration, no file is found for the letter.
    if (FcInit() == FcFalse)
        return {};

    auto* pattern = FcPatternCreate();
    auto* letters = FcCharSetCreate();
    FcCharSetAddChar (letters, (FcChar32) c);
    FcPatternAddCharSet (pattern, FC_CHARSET, letters);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    // Config substitution, then default substitution, complete the pattern before matching.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    juce::File file;
    FcResult result = FcResultNoMatch;
    if (auto* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcCharSet* covered = nullptr;
        FcChar8* path = nullptr;
        // The best match may still lack the letter, so its character set is checked before its
        // file is taken.
        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &covered) == FcResultMatch && FcCharSetHasChar (covered, (FcChar32) c)
            && FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch)
            file = juce::File (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (path))));
        // The path belongs to `match` and was copied into the File above, so `match` can be freed
        // here.
        FcPatternDestroy (match);
    }

    FcCharSetDestroy (letters);
    FcPatternDestroy (pattern);
    return file;
}
#else
// Elsewhere no file is ever found, so find caches null for every letter.
juce::File fontFileFor (juce::juce_wchar) { return {}; }
#endif

juce::Typeface::Ptr SystemFallbacks::find (juce::juce_wchar c)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = byLetter.find (c); known != byLetter.end())
        return known->second;

    juce::Typeface::Ptr face;
    // With no file, or a file that does not exist, face stays null and is cached for the letter.
    if (const auto file = fontFileFor (c); file.existsAsFile())
    {
        const auto key = file.getFullPathName().toStdString();
        if (const auto loaded = byFile.find (key); loaded != byFile.end())
        {
            face = loaded->second;
        }
        else
        {
            // The framework's own font list skips font collections (.ttc), where most CJK
            // fonts live, and reads a collection's first face only: a CJK collection's faces
            // (its regional variants) share their letters, and the letter is checked anyway.
            juce::MemoryBlock data;
            // An empty or unreadable file leaves face null, and that null is cached under the path
            // too.
            if (file.loadFileAsData (data) && data.getSize() > 0)
                face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
            byFile.emplace (key, face);
        }
    }

    byLetter.emplace (c, face);
    return face;
}
} // namespace

juce::Typeface::Ptr systemTypefaceFor (juce::juce_wchar c)
{
    return SystemFallbacks::getInstance()->find (c);
}

juce::Typeface::Ptr SystemFontLook::getTypefaceForFont (const juce::Font& font)
{
    auto primary = juce::LookAndFeel_V4::getTypefaceForFont (font);
    // Already wrapped typefaces come back unchanged, so wrappers never nest.
    if (primary == nullptr || dynamic_cast<FallbackTypeface*> (primary.get()) != nullptr)
        return primary;

    // Each call makes a new wrapper with its own letter cache, while the fallback faces, their
    // numbers and the fontconfig answers are shared through the singletons.
    return new FallbackTypeface (primary, [] (juce::juce_wchar c) { return systemTypefaceFor (c); });
}
} // namespace cantoria
