#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cantoria
{
// The embedded Roboto faces, loaded once while any editor (or look) holds them. The editor
// names them on every font it draws with rather than making them the process's default
// typeface, so that a host's or the standalone app's own windows and file dialogs keep the
// system's font and its scripts.
struct EditorTypefaces
{
    EditorTypefaces();

    juce::Typeface::Ptr medium;
    juce::Typeface::Ptr bold;
};

namespace fonts
{
juce::Font medium (float height = 14.0f);
juce::Font bold (float height = 14.0f);

// `font` at its own height and style flags, set in Roboto Medium.
juce::Font inRoboto (const juce::Font& font);
} // namespace fonts
} // namespace cantoria
