#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TesselAudioProcessor;

namespace cantoria
{
// The right-click (or Ctrl-click) menu of every control that edits a parameter: learn the
// next controller moved, forget the controller, or go back to the default map. One mouse
// listener on the design area serves all controls; each control's tooltip names its
// controller. Message thread.
class ControllerLearnMenu : private juce::MouseListener
{
public:
    // Listens to every control inside `area`. `showStatus` tells the player what happens
    // (text, and whether it stays until replaced).
    ControllerLearnMenu (TesselAudioProcessor& processor, juce::Component& area,
                         std::function<void (const juce::String&, bool)> showStatus);
    ~ControllerLearnMenu() override;

    // `control` (or anything inside it) edits the parameter of host index `parameterIndex`.
    void bind (juce::Component& control, int parameterIndex);

    // The parameter of the control at or around `component`, or -1.
    int parameterAt (const juce::Component* component) const;

    // The menu for a parameter, and what each of its items does (tests drive these).
    enum Item
    {
        learnItem = 1,
        cancelItem,
        forgetItem,
        defaultsItem
    };
    juce::PopupMenu menuFor (int parameterIndex) const;
    void perform (int item, int parameterIndex);

    // The tooltip text that names a parameter's controller.
    juce::String controllerText (int parameterIndex) const;

    // Refreshes every bound control's tooltip from the map.
    void refreshTooltips();

    // Polled by the editor's tick (a few times a second): a finished or refused learn, and a
    // map that could not be saved, shown in the status.
    void update();

    static bool isMenuClick (const juce::ModifierKeys& mods) noexcept
    {
        return mods.isRightButtonDown() || (mods.isCtrlDown() && mods.isLeftButtonDown()) || mods.isPopupMenu();
    }

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::String parameterName (int parameterIndex) const;
    void rememberSliderValue (const juce::MouseEvent&);

    struct Binding
    {
        juce::Component::SafePointer<juce::Component> control;
        int parameter;
        std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::String>> tooltips; // as the panel set them
    };

    TesselAudioProcessor& processor;
    juce::Component& area;
    std::function<void (const juce::String&, bool)> showStatus;
    std::vector<Binding> bindings;
    int shownChanges = -1;
    int shownArmed = -1;
    int shownProblems = 0; // a save that failed before the window opened is shown too

    // A right-click reaches a slider before this listener, and a linear one jumps to the
    // pointer: the value it had under the hovering pointer is put back.
    juce::Component::SafePointer<juce::Slider> hoveredSlider;
    double hoveredValue = 0.0;
};
} // namespace cantoria
