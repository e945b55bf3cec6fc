#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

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
    enum { saveItem = 1000000, folderItem, saveOverItem, backItem };
    juce::PopupMenu presetMenu() const;
    void choose (int item);

    // Stepping or choosing away from a preset whose controls moved keeps those changes: the
    // menu's first item brings them back (the preset they were made to, then the values).
    void step (int delta);
    bool hasKeptChanges() const noexcept { return kept.has_value(); }
    void backToKeptChanges();
    void saveAs (const juce::String& name); // always a new preset: never replaces one
    void saveOver();                         // the user preset in use, explicitly

    // Starts or ends typing a name for a new user preset.
    void beginSaving();
    void cancelSaving() { endSaving(); }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextButton& getNameButton() noexcept { return nameButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }

    // Brings the name, its change mark and the message in step (a few times a second).
    void refresh();

private:
    void endSaving();
    void keepChanges();
    void loaded (const juce::Result&);

    struct KeptChanges
    {
        juce::String presetName;
        std::vector<float> values; // normalised, in host order
    };
    std::optional<KeptChanges> kept;

    TesselAudioProcessor& processor;
    juce::TextButton previousButton { "<" }, nameButton, nextButton { ">" }, saveButton { "Save" };
    juce::TextEditor nameEditor;
    juce::String shown, message;
    bool messageStays = false;
    juce::uint32 messageUntil = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace cantoria
