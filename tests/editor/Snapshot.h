#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cantoria::test
{
// Paints `component` and its children into an image, `scale` image pixels per component
// pixel, without any window or screen.
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

// Saves `image` as <build>/snapshots/<name>.png for a person to look at; returns the file.
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);

// Pixel helpers over an image in component coordinates times `scale`.
struct PixelCount
{
    int count = 0;
    juce::Point<float> centre; // mean position of the matching pixels, in image pixels
    juce::Rectangle<int> bounds;
};

PixelCount countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& matches);

// True when every channel of `a` is within `tolerance` of `b`.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);
} // namespace cantoria::test
