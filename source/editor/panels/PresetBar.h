#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TesselAudioProcessor;

namespace cantoria
{
// The preset bar in the tab strip: previous, the preset's name (a menu of every preset, marked
// when a control has moved since it was loaded), next, and saving as a user preset. It also
// shows short messages: a preset that could not be loaded, a controller being learned.
// The editor's tick refreshes it (no timer of its own: every timer wakes the process).
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (TesselAudioProcessor& processor);
    ~PresetBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // What the name box shows: the preset, "*" when modified, or a message.
    juce::String getShownText() const { return shown; }

    // A message in place of the name; one that does not `stay` gives way after a few seconds.
    void showMessage (const juce::String& text, bool stay);

    // The preset menu; an item's id is its index in the preset list plus one.
    enum { saveItem = 1000000, folderItem, saveOverItem };
    juce::PopupMenu presetMenu() const;
    void choose (int item);

    void step (int delta);
    void saveAs (const juce::String& name); // always a new preset: never replaces one
    void saveOver();                         // the user preset in use, explicitly

    // Starts or ends typing a name for a new user preset.
    void beginSaving();
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getNameButton() noexcept { return nameButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }

    // Brings the name, its change mark and the message in step (a few times a second).
    void refresh();

private:
    void endSaving();

    TesselAudioProcessor& processor;
    juce::TextButton previousButton { "<" }, nameButton, nextButton { ">" }, saveButton { "Save" };
    juce::TextEditor nameEditor;
    juce::String shown, message;
    bool messageStays = false;
    juce::uint32 messageUntil = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace cantoria
