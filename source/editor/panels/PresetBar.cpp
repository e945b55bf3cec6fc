/*
 * Runs the preset bar: previous, next and save buttons around a name button that opens the preset
 * menu. A text editor takes the name button's place while a new name is being typed. Before every
 * load, unsaved edits are copied into `kept`, so that the menu can restore them later. Status
 * messages replace the preset name for five seconds, or for as long as MIDI learn stays armed when
 * asked to. Expiry is checked only when refresh runs.
 */
#include "editor/panels/PresetBar.h"

#include "editor/looks/EditorFonts.h"
#include "editor/looks/Palette.h"
#include "plugin/TesselAudioProcessor.h"

namespace cantoria
{
namespace
{
// How long a message that does not stay remains in place of the preset name.
constexpr juce::uint32 messageMilliseconds = 5000;

void style (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::panel));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (palette::hoverBrown));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (palette::cream));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (palette::cream));
    button.setColour (juce::ComboBox::outlineColourId, juce::Colour (palette::rim));
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

PresetBar::PresetBar (TesselAudioProcessor& p) : processor (p)
{
    for (auto* button : { &previousButton, &nameButton, &nextButton, &saveButton })
    {
        style (*button);
        addAndMakeVisible (*button);
    }

    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    nameButton.setTooltip ("Presets: the factory's, then your own");
    saveButton.setTooltip ("Save the sound as a preset of your own");

    // Screen readers read the tips as the controls' help.
    for (auto* button : { &previousButton, &nameButton, &nextButton, &saveButton })
        button->setHelpText (button->getTooltip());
    previousButton.setTitle ("Previous preset");
    nextButton.setTitle ("Next preset");
    saveButton.setTitle ("Save preset");
    nameButton.setTitle ("Preset");

    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    saveButton.onClick = [this] { beginSaving(); };
    nameButton.onClick = [this]
    {
        // The menu is asynchronous, so the bar may already be gone when it closes. Item 0 means
        // the menu was dismissed without a choice.
        juce::Component::SafePointer<PresetBar> self (this);
        presetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                                    [self] (int item)
                                    {
                                        if (self != nullptr && item != 0)
                                            self->choose (item);
                                    });
    };

    nameEditor.setFont (fonts::medium (15.0f));
    nameEditor.setTextToShowWhenEmpty ("Name of the new preset, then Enter", juce::Colour (palette::sand));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::well));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (palette::cream));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (palette::rim));
    nameEditor.setInputRestrictions (maxPresetNameLength);
    // Return saves, while Escape or a loss of focus cancels. endSaving only hides and shows
    // controls, so calling it twice does no harm.
    nameEditor.onReturnKey = [this] { saveAs (nameEditor.getText()); };
    nameEditor.onEscapeKey = [this] { endSaving(); };
    nameEditor.onFocusLost = [this] { endSaving(); };
    addChildComponent (nameEditor);

    // Sets the first text of the name button.
    refresh();
}

PresetBar::~PresetBar() = default;

void PresetBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (palette::well));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void PresetBar::resized()
{
    // Carves the bar from the right and the left. Starting at 400 pixels, 3 pixels of margin leave
    // 394, save takes 70, there is a 6-pixel gap, each arrow takes 32, and a 4-pixel inset on each
    // side leaves 246 pixels for the name, which the button and the editor share.
    auto r = getLocalBounds().reduced (3);
    saveButton.setBounds (r.removeFromRight (70));
    r.removeFromRight (6);
    previousButton.setBounds (r.removeFromLeft (32));
    nextButton.setBounds (r.removeFromRight (32));
    r.reduce (4, 0);
    nameButton.setBounds (r);
    nameEditor.setBounds (r);
}

void PresetBar::showMessage (const juce::String& text, bool stay)
{
    message = text;
    // A message that stays is kept while MIDI learn is armed, and refresh lifts that hold.
    messageStays = stay;
    messageUntil = juce::Time::getMillisecondCounter() + messageMilliseconds;
    refresh();
}

void PresetBar::refresh()
{
    auto& presets = processor.getPresets();
    const auto now = juce::Time::getMillisecondCounter();

    // A message that stays gives way once learning is over.
    if (messageStays && processor.getMidiLearn().getArmedParameter() < 0)
        messageStays = false;
    if (message.isNotEmpty() && ! messageStays && now > messageUntil)
        message.clear();

    auto text = message;
    if (text.isEmpty())
    {
        // An empty current name shows as "Default sound", with " *" added when the parameters
        // differ from the loaded preset.
        text = presets.getCurrentName().isNotEmpty() ? presets.getCurrentName() : juce::String ("Default sound");
        if (presets.isModified (processor.getParameterSet()))
            text << " *";
    }

    // The button text and tooltip are touched only when the shown text changes.
    if (text != shown)
    {
        shown = text;
        nameButton.setButtonText (shown);
        nameButton.setTooltip (message.isNotEmpty() ? message : juce::String ("Presets: the factory's, then your own (* after the name: changed since loaded)"));
    }
}

juce::PopupMenu PresetBar::presetMenu() const
{
    auto& presets = processor.getPresets();
    const auto entries = presets.listPresets();

    juce::PopupMenu menu;
    if (kept.has_value())
    {
        menu.addItem (backItem, "Back to your changes" + (kept->presetName.isNotEmpty() ? " to \"" + kept->presetName + "\"" : juce::String()));
        menu.addSeparator();
    }
    menu.addSectionHeader ("Factory presets");
    bool userHeader = false;
    int userShown = 0;
    // Starts with the presets that the preset list itself leaves out, then adds any user presets
    // cut from the menu below.
    int notShown = presets.getUnlistedCount();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The "Your presets" header goes in once, before the first entry whose factoryIndex is
        // negative.
        if (entries[i].factoryIndex < 0 && ! userHeader)
        {
            menu.addSectionHeader ("Your presets");
            userHeader = true;
        }
        // A menu of thousands is no use to anyone: the rest are reached with < and >.
        if (entries[i].factoryIndex < 0 && ++userShown > maxMenuPresets)
        {
            ++notShown;
            continue;
        }
        // Ids start at 1 because 0 means dismissed, and the entry whose name matches the current
        // preset is ticked.
        menu.addItem ((int) i + 1, entries[i].name, true, entries[i].name == presets.getCurrentName());
    }

    if (notShown > 0)
        menu.addItem (-1, juce::String (notShown) + (notShown == 1 ? " more preset is" : " more presets are")
                              + " not shown here: < and > reach " + (presets.getUnlistedCount() > 0 ? "the listed ones" : "every one"),
                      false);
    // With no user entries, shows a hint that depends on whether a user folder is set.
    if (! userHeader)
        menu.addItem (-1, presets.getUserFolder() == juce::File() ? "Without a home folder, presets of your own cannot be kept"
                                                                 : "Your presets appear here once saved",
                      false);

    menu.addSeparator();
    menu.addItem (saveItem, "Save as new preset...");
    if (presets.canSaveOverCurrent())
        menu.addItem (saveOverItem, "Save over \"" + presets.getCurrentName() + "\"");
    // Enabled only when the user folder exists as a directory.
    menu.addItem (folderItem, "Show the presets folder", presets.getUserFolder().isDirectory());
    return menu;
}

void PresetBar::choose (int item)
{
    auto& presets = processor.getPresets();

    if (item == saveItem)
        return beginSaving();
    if (item == saveOverItem)
        return saveOver();
    if (item == folderItem)
        return presets.getUserFolder().revealToUser();
    if (item == backItem)
        return backToKeptChanges();

    const auto entries = presets.listPresets();
    // Rejects ids outside the entry list, including the information lines with id -1.
    if (! juce::isPositiveAndBelow (item - 1, (int) entries.size()))
        return;

    // Unsaved edits are copied into `kept` before the load replaces them.
    keepChanges();
    loaded (presets.load (entries[(size_t) item - 1], processor.getParameterSet()));
}

void PresetBar::step (int delta)
{
    keepChanges();
    loaded (processor.getPresets().step (delta, processor.getParameterSet()));
}

void PresetBar::loaded (const juce::Result& result)
{
    // A failure shows its error. A load that leaves kept edits belonging to another preset says
    // they can be brought back. Otherwise any message is cleared.
    if (result.failed())
        showMessage (result.getErrorMessage(), false);
    else if (kept.has_value() && kept->presetName != processor.getPresets().getCurrentName())
        showMessage ("Your changes are kept: the preset menu brings them back", false);
    else
        message.clear();
    refresh();
}

void PresetBar::keepChanges()
{
    auto& presets = processor.getPresets();
    auto& params = processor.getParameterSet();
    // Only edited sounds are kept, and a newer keep replaces the older one.
    if (! presets.isModified (params))
        return;

    KeptChanges changes { presets.getCurrentName(), {} };
    for (auto* p : params.byIndex)
        changes.values.push_back (p->getValue());
    kept = std::move (changes);
}

void PresetBar::backToKeptChanges()
{
    if (! kept.has_value())
        return;

    const auto changes = std::move (*kept);
    // `kept` is emptied before restoring, so the "Back" menu item goes away.
    kept.reset();

    // The preset they were made to first, so that they show as its changes again.
    auto& presets = processor.getPresets();
    auto& params = processor.getParameterSet();
    // Reloads the named preset first so that isModified compares against it. If no entry has that
    // name, the current preset stays loaded.
    for (const auto& entry : presets.listPresets())
        if (entry.name == changes.presetName)
        {
            presets.load (entry, params);
            break;
        }

    // Restores only values that differ, each in its own gesture, staying within both the stored
    // and current counts. The stored values are normalised, as setValueNotifyingHost expects.
    for (size_t i = 0; i < changes.values.size() && i < params.byIndex.size(); ++i)
        if (auto* p = params.byIndex[i]; p->getValue() != changes.values[i])
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (changes.values[i]);
            p->endChangeGesture();
        }

    message.clear();
    refresh();
}

void PresetBar::beginSaving()
{
    const auto current = processor.getPresets().getCurrentName();
    // A factory preset's name gets " (mine)" added, so "Warm" is proposed as "Warm (mine)".
    nameEditor.setText (findFactoryPreset (current) >= 0 ? current + " (mine)" : current, false);
    nameEditor.selectAll();
    nameButton.setVisible (false);
    nameEditor.setVisible (true);
    // Focus is grabbed only when the bar is on screen.
    if (isShowing())
        nameEditor.grabKeyboardFocus();
}

void PresetBar::endSaving()
{
    nameEditor.setVisible (false);
    nameButton.setVisible (true);
}

void PresetBar::saveAs (const juce::String& name)
{
    auto& presets = processor.getPresets();
    const auto saved = presets.saveAsNew (name, processor.getParameterSet());
    endSaving();

    if (saved.failed())
        showMessage (saved.getErrorMessage(), false);
    else if (presets.getCurrentName() != PresetSession::cleanName (name))
        showMessage ("Saved as \"" + presets.getCurrentName() + "\": that name was taken", false);
    else
        showMessage ("Saved \"" + presets.getCurrentName() + "\"", false);
}

void PresetBar::saveOver()
{
    auto& presets = processor.getPresets();
    const auto saved = presets.saveOverCurrent (processor.getParameterSet());
    // Shows either the error or a confirmation, for the usual five seconds.
    showMessage (saved.failed() ? saved.getErrorMessage() : "Saved over \"" + presets.getCurrentName() + "\"", false);
}
} // namespace cantoria
