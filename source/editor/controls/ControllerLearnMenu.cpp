/*
 * Gives every parameter control a right-click menu for learning, forgetting or restoring MIDI
 * controllers, using one mouse listener on the design area. The listener receives the events of
 * all nested controls. On a menu click it finds the bound control at or above the clicked
 * component, undoes what that control made of the click, and shows the menu. Each binding keeps
 * the tooltips as the panel set them, so each refresh appends the controller text to those
 * originals rather than to its own earlier output. update is polled, and perform calls it at once.
 */
#include "editor/controls/ControllerLearnMenu.h"

#include "editor/controls/ParameterText.h"
#include "plugin/midi/MidiLearn.h"
#include "plugin/TesselAudioProcessor.h"

namespace cantoria
{
ControllerLearnMenu::ControllerLearnMenu (TesselAudioProcessor& p, juce::Component& designArea,
                                          std::function<void (const juce::String&, bool)> status)
    : processor (p), area (designArea), showStatus (std::move (status))
{
    // The true flag sends the events of every nested child here, including controls added after
    // construction.
    area.addMouseListener (this, true);
}

ControllerLearnMenu::~ControllerLearnMenu()
{
    area.removeMouseListener (this);

    // Nobody would see what an armed learn does once the window is gone.
    processor.getMidiLearn().cancel();
}

void ControllerLearnMenu::bind (juce::Component& control, int parameterIndex)
{
    // The tooltips start empty and are filled below from the control or its children.
    Binding binding { &control, parameterIndex, {} };

    // Steppers carry their tips on their parts.
    const auto remember = [&binding] (juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
            binding.tooltips.emplace_back (&c, client->getTooltip());
    };
    remember (control);
    // Only when the control itself is no tooltip client are its direct children recorded, as a
    // stepper's parts are.
    if (binding.tooltips.empty())
        for (auto* child : control.getChildren())
            remember (*child);

    bindings.push_back (std::move (binding));
    // Every binding is rewritten, not only the new one; the kept originals make this repeatable.
    refreshTooltips();
}

int ControllerLearnMenu::parameterAt (const juce::Component* component) const
{
    // Climbs from the clicked component towards the area, so a click on a part of a control finds
    // the control bound around it. The innermost bound ancestor wins, and among duplicate bindings
    // of one control, the first bound does.
    for (auto* c = component; c != nullptr && c != &area; c = c->getParentComponent())
        for (const auto& b : bindings)
            if (b.control == c)
                return b.parameter;
    return -1;
}

juce::String ControllerLearnMenu::parameterName (int parameterIndex) const
{
    const auto& all = processor.getParameterSet().byIndex;
    // An index outside the parameter set gives an empty name instead of reading past the end.
    return juce::isPositiveAndBelow (parameterIndex, (int) all.size())
               ? controlName (*all[(size_t) parameterIndex])
               : juce::String();
}

juce::String ControllerLearnMenu::controllerText (int parameterIndex) const
{
    const int cc = processor.getMidiLearn().controllerFor (parameterIndex);
    return cc >= 0 ? "MIDI controller " + juce::String (cc) + " (right-click to change)."
                   : juce::String ("No MIDI controller (right-click to learn one).");
}

void ControllerLearnMenu::refreshTooltips()
{
    for (auto& b : bindings)
    {
        const auto text = controllerText (b.parameter);
        for (auto& [component, original] : b.tooltips)
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (component.getComponent()))
                client->setTooltip (original.isEmpty() ? text : original + "\n" + text);
    }
}

juce::PopupMenu ControllerLearnMenu::menuFor (int parameterIndex) const
{
    const auto& learn = processor.getMidiLearn();
    const int cc = learn.controllerFor (parameterIndex);

    juce::PopupMenu menu;
    menu.addSectionHeader (parameterName (parameterIndex) + (cc >= 0 ? ": controller " + juce::String (cc) : juce::String (": no controller")));

    // When this parameter is already armed, the first item cancels instead of arming again.
    if (learn.getArmedParameter() == parameterIndex)
        menu.addItem (cancelItem, "Cancel learning");
    else
        menu.addItem (learnItem, "Learn controller");

    // Greyed out when no controller is assigned.
    menu.addItem (forgetItem, "Forget controller", cc >= 0);
    menu.addItem (defaultsItem, "Default controllers");
    menu.addSeparator();
    for (const auto& line : reservedControllersSummary())
        menu.addItem (-1, line, false);
    return menu;
}

void ControllerLearnMenu::perform (int item, int parameterIndex)
{
    auto& learn = processor.getMidiLearn();
    const auto name = parameterName (parameterIndex);

    switch (item)
    {
        case learnItem:
            // No status here: the update at the end sees the armed parameter change and shows the
            // prompt.
            learn.arm (parameterIndex);
            break;
        case cancelItem:
            learn.cancel();
            showStatus ("Learning cancelled.", false);
            break;
        case forgetItem:
            learn.forget (parameterIndex);
            showStatus (name + " follows no controller now.", false);
            break;
        case defaultsItem:
            learn.restoreDefaults();
            showStatus ("Every control follows its default controller again.", false);
            break;
        default:
            // Any other id, such as 0 from a dismissed menu, skips the update.
            return;
    }
    update();
}

void ControllerLearnMenu::update()
{
    auto& learn = processor.getMidiLearn();

    // A refusal is reported only while a parameter is still armed, and only when no learn finished
    // in this same tick.
    if (const int learned = learn.applyLearned(); learned >= 0)
        showStatus (parameterName (learned) + " now follows controller " + juce::String (learn.controllerFor (learned)) + ".", false);
    else if (const int refused = learn.takeRefusedController(); refused >= 0 && learn.getArmedParameter() >= 0)
        showStatus ("Controller " + juce::String (refused) + " cannot be learned: " + reservedControllerReason (refused)
                        + ". Move another for " + parameterName (learn.getArmedParameter()) + ".",
                    true);

    // Turning disarmed only records it and shows nothing, so the learned or cancelled message
    // stays in view.
    if (const int armed = learn.getArmedParameter(); armed != shownArmed)
    {
        if (armed >= 0)
            showStatus ("Move a controller for " + parameterName (armed) + "... (right-click it to cancel)", true);
        shownArmed = armed;
    }

    // Tooltips are rebuilt only when the learn's change count moved since the last tick, not at
    // every poll.
    if (learn.getChangeCount() != shownChanges)
    {
        shownChanges = learn.getChangeCount();
        refreshTooltips();
    }

    // Last, so that it is what stays in view: the assignment holds until the host closes, but
    // the file does not have it.
    const auto& map = processor.getControllerMap();
    if (map.getProblemCount() != shownProblems)
    {
        shownProblems = map.getProblemCount();
        showStatus (map.getProblem(), false);
    }
}

void ControllerLearnMenu::rememberSliderValue (const juce::MouseEvent& e)
{
    // The value is recorded on enter, move and release, so it still holds the value from before a
    // right press that moves the slider. Other components clear the pointer.
    hoveredSlider = dynamic_cast<juce::Slider*> (e.eventComponent);
    if (hoveredSlider != nullptr)
        hoveredValue = hoveredSlider->getValue();
}

void ControllerLearnMenu::mouseEnter (const juce::MouseEvent& e) { rememberSliderValue (e); }
void ControllerLearnMenu::mouseMove (const juce::MouseEvent& e) { rememberSliderValue (e); }
void ControllerLearnMenu::mouseUp (const juce::MouseEvent& e) { rememberSliderValue (e); }

void ControllerLearnMenu::mouseDown (const juce::MouseEvent& e)
{
    // Plain left clicks reach the control untouched.
    if (! isMenuClick (e.mods))
        return;

    const int parameter = parameterAt (e.eventComponent);
    if (parameter < 0)
        return;

    // The control saw the click first: undo what it made of it.
    if (auto* button = dynamic_cast<juce::Button*> (e.eventComponent))
        button->setState (juce::Button::buttonNormal); // no click on release
    // Only the slider last hovered is restored, since the recorded value is its own; synchronous
    // notification makes the parameter follow back before the menu opens.
    if (auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent); slider != nullptr && slider == hoveredSlider.getComponent())
        if (slider->getValue() != hoveredValue)
            slider->setValue (hoveredValue, juce::sendNotificationSync);

    // The menu answers asynchronously, so the control may be gone by then: a deleted target drops
    // the choice, and 0 means the menu was dismissed.
    juce::Component::SafePointer<juce::Component> target (e.eventComponent);
    menuFor (parameter).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (e.eventComponent),
                                       [this, target, parameter] (int item)
                                       {
                                           if (target != nullptr && item > 0)
                                               perform (item, parameter);
                                       });
}
} // namespace cantoria
