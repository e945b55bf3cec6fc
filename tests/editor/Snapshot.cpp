/*
 * Offscreen picture helpers for editor tests. snapshot renders a component into an image and
 * saveSnapshot writes it as a PNG under the build directory. countPixels then measures an area of
 * the image by how many pixels pass a colour test, where they centre and what box holds them. near
 * is a per-channel colour comparison for those tests.
 */
#include "Snapshot.h"

#include "TestSupport.h"

namespace cantoria::test
{
juce::Image snapshot (juce::Component& component, float scale)
{
    // The true argument clips the grab to the component's bounds. The image is the local bounds
    // times scale, so an 1100 x 825 editor at scale 2 gives 2200 x 1650 pixels.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = buildDirectory().getChildFile ("snapshots");
    folder.createDirectory();

    auto file = folder.getChildFile (name + ".png");
    // FileOutputStream writes at the end of an existing file, so the old picture is removed first.
    // Otherwise a second PNG would be appended to it.
    file.deleteFile();

    // If the stream cannot be opened, nothing is written but the path is still returned. Callers
    // check existsAsFile.
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);

    return file;
}

PixelCount countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& matches)
{
    PixelCount result;
    double sumX = 0, sumY = 0;
    // Clipping the area to the image keeps every read inside the bitmap. An area wholly outside it
    // gives a count of 0.
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (! matches (pixels.getPixelColour (x, y)))
                continue;

            ++result.count;
            // Pixel centres are used, so a single match at (3,4) gives a centre of (3.5,4.5).
            sumX += x + 0.5;
            sumY += y + 0.5;
            // The first match sets the box directly. Later matches grow it to their union.
            result.bounds = result.count == 1 ? juce::Rectangle<int> (x, y, 1, 1)
                                              : result.bounds.getUnion ({ x, y, 1, 1 });
        }
    }

    // With no matches, the division is skipped and centre stays at its default.
    if (result.count > 0)
        result.centre = { (float) (sumX / result.count), (float) (sumY / result.count) };

    return result;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // All four channels, alpha included, are compared on the 0 to 255 scale. With tolerance 2,
    // (100,100,100,255) is near (102,99,100,255) but not near (103,100,100,255).
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance
        && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace cantoria::test
