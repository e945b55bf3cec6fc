#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures, fonts and vector shapes compiled into the module. Missing or damaged data
// gives an empty drawable, a null typeface or an empty path, never an exception.
namespace cantoria::assets
{
std::unique_ptr<juce::Drawable> drawable (const void* data, int size);
juce::Typeface::Ptr typeface (const void* data, int size);

// A shape by its resource name, e.g. "diamond_path".
juce::Path path (const char* resourceName);

juce::Path diamond();
juce::Path circle();
juce::Path plusArrow();
juce::Path minusArrow();
juce::Path numeral (int number); // 0 to 10
juce::Path keyboardIcon();
juce::Path mixerIcon();
juce::Path hushIcon();

// The pictures ship at the design size and at twice it. Where one design pixel covers more
// than one device pixel (a dense screen, a window larger than the design size) the larger
// picture is drawn, at half its size.
struct PictureChoice
{
    const juce::Drawable* drawable = nullptr;
    float scale = 1.0f; // design pixels per picture pixel
};

PictureChoice forDensity (juce::Graphics&, const juce::Drawable* single, const juce::Drawable* doubled);

// Draws the better of the two with its top-left corner at (x, y) in design pixels.
void drawAt (juce::Graphics&, const juce::Drawable* single, const juce::Drawable* doubled,
             float x, float y, float opacity);

// `shape` stretched to fill `area` (proportions not kept).
juce::Path fitted (juce::Path shape, juce::Rectangle<float> area);
} // namespace cantoria::assets
