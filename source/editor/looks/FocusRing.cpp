/*
 * Draws a ring over the focused control, sized from that control's bounds in the parent's
 * coordinates. ring() hides the ring when there is no target or parent, or when the target lies
 * outside the parent or is hidden. A ChordButton gets a fully round ring; any other control gets
 * 5-pixel corners.
 */
#include "editor/looks/FocusRing.h"

#include "editor/controls/ChordPanel.h"
#include "editor/looks/Palette.h"

namespace cantoria
{
FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

void FocusRing::ring (juce::Component* newTarget)
{
    auto* parent = getParentComponent();

    if (newTarget == nullptr || parent == nullptr || ! parent->isParentOf (newTarget) || ! newTarget->isVisible())
    {
        target = nullptr;
        setVisible (false);
        return;
    }

    target = newTarget;
    round = dynamic_cast<ChordButton*> (newTarget) != nullptr;
    const auto area = parent->getLocalArea (newTarget, newTarget->getLocalBounds().toFloat());
    // The bounds grow by margin plus 2, and paint takes the 2 back off. The ring's line is
    // therefore centred margin pixels outside the control.
    setBounds (area.expanded (margin + 2.0f).getSmallestIntegerContainer());
    setVisible (true);
    repaint();
}

void FocusRing::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (2.0f);
    const auto corner = round ? juce::jmin (area.getWidth(), area.getHeight()) * 0.5f : 5.0f;

    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawRoundedRectangle (area, corner, 4.0f);
    g.setColour (juce::Colour (cantoria::palette::amber));
    g.drawRoundedRectangle (area, corner, 2.0f);
}
} // namespace cantoria
