/*
 * Builds the editor's fonts from the embedded Roboto faces, held in an EditorTypefaces shared
 * through SharedResourcePointer, so the faces load when the first holder appears and stay while
 * any holder lives. A face that failed to load gives the system's font at the requested height
 * instead.
 */
#include "editor/looks/EditorFonts.h"

#include "editor/looks/EmbeddedAssets.h"

#include <BinaryData.h>

namespace cantoria
{
EditorTypefaces::EditorTypefaces()
    : medium (assets::typeface (BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize)),
      bold (assets::typeface (BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize))
{
}

namespace fonts
{
namespace
{
// The null branch keeps text drawing when the embedded data is missing; only the height carries
// over then.
juce::Font from (const juce::Typeface::Ptr& face, float height)
{
    // Without the embedded data the system's font still draws the text.
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height);
}
} // namespace

juce::Font medium (float height)
{
    const juce::SharedResourcePointer<EditorTypefaces> faces;
    return from (faces->medium, height);
}

juce::Font bold (float height)
{
    const juce::SharedResourcePointer<EditorTypefaces> faces;
    return from (faces->bold, height);
}

juce::Font inRoboto (const juce::Font& font)
{
    // Only the height and horizontal scale of `font` are taken over; the face is always Roboto
    // Medium.
    return medium (font.getHeight()).withHorizontalScale (font.getHorizontalScale());
}
} // namespace fonts
} // namespace cantoria
