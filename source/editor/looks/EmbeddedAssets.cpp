/*
 * Turns resources compiled into the binary into drawables, typefaces and paths, guarding null or
 * empty data so a missing asset gives an empty result. Shapes are looked up in BinaryData by name,
 * the numerals by a name built from the number. forDensity picks between design-size and
 * double-size pictures from the context's physical pixel scale, and drawAt draws that choice
 * scaled back to design pixels.
 */
#include "editor/looks/EmbeddedAssets.h"

#include <BinaryData.h>

namespace cantoria::assets
{
std::unique_ptr<juce::Drawable> drawable (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    return juce::Drawable::createFromImageData (data, (size_t) size);
}

juce::Typeface::Ptr typeface (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Path path (const char* resourceName)
{
    int size = 0;
    juce::Path result;

    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        result.loadPathFromData (data, (size_t) size);

    return result;
}

juce::Path diamond()      { return path ("diamond_path"); }
juce::Path circle()       { return path ("circle_path"); }
juce::Path plusArrow()    { return path ("plusArrow_path"); }
juce::Path minusArrow()   { return path ("minusArrow_path"); }
juce::Path keyboardIcon() { return path ("keyboardIcon_path"); }
juce::Path mixerIcon()    { return path ("mixerIcon_path"); }
juce::Path hushIcon()     { return path ("hushIcon_path"); }

juce::Path numeral (int number)
{
    if (number < 0 || number > 10)
        return {};

    // Numeral 7 is looked up as "numeral7_path"; the temporary string lives until this statement
    // ends, so its raw pointer stays valid for the lookup.
    return path (("numeral" + juce::String (number) + "_path").toRawUTF8());
}

PictureChoice forDensity (juce::Graphics& g, const juce::Drawable* single, const juce::Drawable* doubled)
{
    // A hair of tolerance: at exactly 1x the design-size picture is pixel for pixel.
    if (doubled != nullptr && (single == nullptr || g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f))
        return { doubled, 0.5f };

    // The single picture is used when there is no doubled one or the scale is at most 1.01. The
    // result is null only if both pictures are null.
    return { single, 1.0f };
}

void drawAt (juce::Graphics& g, const juce::Drawable* single, const juce::Drawable* doubled,
             float x, float y, float opacity)
{
    // At scale 0.5, an 80-pixel doubled picture covers 40 design pixels. The translation applies
    // after the scale, so (x, y) stays in design pixels.
    if (const auto choice = forDensity (g, single, doubled); choice.drawable != nullptr)
        choice.drawable->draw (g, opacity, juce::AffineTransform::scale (choice.scale).translated (x, y));
}

juce::Path fitted (juce::Path shape, juce::Rectangle<float> area)
{
    // An empty path has no bounds to scale from, so it is returned as it is.
    if (! shape.isEmpty())
        shape.applyTransform (shape.getTransformToScaleToFit (area, false, juce::Justification::centred));

    return shape;
}
} // namespace cantoria::assets
