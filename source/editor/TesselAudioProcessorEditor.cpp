#include "editor/TesselAudioProcessorEditor.h"

#include "editor/looks/EditorFonts.h"
#include "editor/looks/EmbeddedAssets.h"
#include "editor/controls/ParameterGesture.h"
#include "plugin/Identity.h"
#include "plugin/TesselAudioProcessor.h"

#include <BinaryData.h>

namespace
{
// A value moved with the arrow keys, in the bubble the pointer shows; it goes after a while.
class ValueBubble : public juce::BubbleComponent,
                    private juce::Timer
{
public:
    static constexpr int shownMs = 1500;

    ValueBubble()
    {
        setAlwaysOnTop (true);
        setInterceptsMouseClicks (false, false);
    }

    void show (juce::Slider& slider)
    {
        text = slider.getTextFromValue (slider.getValue());
        font = slider.getLookAndFeel().getSliderPopupFont (slider);
        setLookAndFeel (&slider.getLookAndFeel());
        setAllowedPlacement (slider.getLookAndFeel().getSliderPopupPlacement (slider));
        setPosition (&slider);
        setVisible (true);
        repaint();
        startTimer (shownMs);
    }

    ~ValueBubble() override { setLookAndFeel (nullptr); }

    void paintContent (juce::Graphics& g, int w, int h) override
    {
        g.setFont (font);
        g.setColour (findColour (juce::TooltipWindow::textColourId, true));
        g.drawFittedText (text, juce::Rectangle<int> (w, h), juce::Justification::centred, 1);
    }

    void getContentSize (int& w, int& h) override
    {
        w = font.getStringWidth (text) + 18;
        h = (int) (font.getHeight() * 1.6f);
    }

    juce::String getText() const { return text; }

private:
    void timerCallback() override
    {
        stopTimer();
        setVisible (false);
        setLookAndFeel (nullptr);
    }

    juce::String text;
    juce::Font font;
};
} // namespace

TesselAudioProcessorEditor::TesselAudioProcessorEditor (TesselAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      processor (&p),
      mainBoard (p),
      effects (p),
      tweak (p),
      computerKeys (p.keyboardState),
      parameterChanges (p),
      presetBar (p)
{
    setLookAndFeel (&panelLookAndFeel);

    contentArea.addAndMakeVisible (keyboard);
    keyboard.setKeyWidth (UserMidiKeyboardComponent::keyWidth);
    keyboard.setBlackNoteLengthProportion (0.5f);
    keyboard.setScrollButtonWidth (20);
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffeae8eb));
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff100c0b));
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (UserMidiKeyboardComponent::pressedKey));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0xffebba7f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colour (0xff000000));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, juce::Colour (0xffffedd4));
    keyboard.setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, juce::Colour (0xff0a0a0a));

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setLookAndFeel (&otherLookAndFeel);
    tabs->setTabBarDepth (50);
    tabs->setOutline (0);
    tabs->addTab ("Organ", juce::Colour (0xff0a0a0a), &mainBoard, false);
    tabs->addTab ("Effects", juce::Colour (0xff0a0a0a), &effects, false);
    tabs->setCurrentTabIndex (0, true);
    tabs->getTabbedButtonBar().getTabButton (0)->setTooltip ("Organ: the volumes and the chord buttons");
    tabs->getTabbedButtonBar().getTabButton (1)->setTooltip ("Effects: equaliser, tremolo, reverb and chorus");
    for (int i = 0; i < 2; ++i)
        tabs->getTabbedButtonBar().getTabButton (i)->setWantsKeyboardFocus (true); // Tab reaches them
    contentArea.addAndMakeVisible (*tabs);

    panicButton.setLookAndFeel (&otherLookAndFeel);
    panicButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    panicButton.onClick = [this] { processor->allNotesOff(); };
    panicButton.setTooltip ("Silences every note at once.");
    contentArea.addAndMakeVisible (panicButton);

    contentArea.addAndMakeVisible (tweak);

    const juce::URL site (cantoria::identity::website);
    siteLink.setURL (site);
    siteLink.setButtonText (site.getDomain());
    contentArea.addAndMakeVisible (siteLink);

    // Every fader, bar and knob shows its value in its unit while it is dragged or hovered,
    // in a bubble inside the design area, so that it scales with the controls.
    std::function<void (juce::Component&)> showValues = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
            {
                slider->setPopupDisplayEnabled (true, true, &contentArea, ValueBubble::shownMs);
                slider->setWantsKeyboardFocus (true); // Tab reaches it; the arrow keys move it
                slider->addKeyListener (this);        // and show the value as they do
            }
            showValues (*child);
        }
    };
    showValues (contentArea);
    showValues (mainBoard);
    showValues (effects);

    // Clicks leave the keyboard focus with the window (mouseDown takes it back from a
    // control that had it from Tab): the letter keys go on playing after any control is used.
    std::function<void (juce::Component&)> keepFocus = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            child->setMouseClickGrabsKeyboardFocus (false);
            keepFocus (*child);
        }
    };
    keepFocus (contentArea);
    keepFocus (mainBoard);
    keepFocus (effects);

    // Screen readers read a control's title, value and help: the help is its tooltip.
    std::function<void (juce::Component&)> describe = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* tipped = dynamic_cast<juce::SettableTooltipClient*> (child); tipped != nullptr && child->getHelpText().isEmpty())
                child->setHelpText (tipped->getTooltip());
            describe (*child);
        }
    };
    describe (contentArea);
    describe (mainBoard);
    describe (effects);
    panicButton.setTitle ("Midi Panic");
    siteLink.setTitle ("Maker's web site");
    keyboard.setTitle ("On-screen keyboard");

    // The computer keys are played by the window, from whatever has the focus.
    computerKeys.placement = [this] { return computerKeysPlacement(); };
    keyboard.clearKeyMappings();
    keyboard.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    addPresetsAndLearning();

    setResizable (true, true);
    setResizeLimits ((int) (designWidth * smallestScale), (int) (designHeight * smallestScale),
                     (int) (designWidth * largestScale), (int) (designHeight * largestScale));
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);
    contentArea.setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (contentArea);
    contentArea.addChildComponent (focusRing);

    followParameters();
    startTimer (followIntervalMs);
}

TesselAudioProcessorEditor::~TesselAudioProcessorEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    dropTooltips();
    removeMouseListener (this);
    computerKeys.releaseAll();
    panicButton.setLookAndFeel (nullptr);
    tabs->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void TesselAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3e3937));

    // In window coordinates: the label follows the window's right edge, not the design area,
    // but takes the design area's scale so that it keeps its size beside the controls.
    const auto s = contentArea.getTransform().mat00; // uniform, never rotated
    g.setColour (juce::Colour (0xffa0a0a0));
    g.setFont (cantoria::fonts::medium (14.0f * s));
    g.drawText ("V" + juce::String (cantoria::identity::version),
                juce::Rectangle<float> ((float) getWidth() - 130.0f * s, 10.0f * s, 100.0f * s, 20.0f * s),
                juce::Justification::topRight, true);
}

juce::AffineTransform TesselAudioProcessorEditor::designTransform (int width, int height)
{
    auto s = juce::jmin ((float) height / (float) designHeight, (float) width / (float) designWidth);
    if ((double) s < (double) smallestScale)
        s = smallestScale;

    const auto tx = (float) (width - (int) (s * (float) designWidth)) * 0.5f;
    const auto ty = (float) (height - (int) ((float) designHeight * s)) * 0.5f;
    return juce::AffineTransform::scale (s).translated (tx, ty);
}

void TesselAudioProcessorEditor::resized()
{
    if (tabs == nullptr)
        return;

    tabs->setBounds (0, 0, 800, 574);
    keyboard.setBounds (0, 584, 1100, 241);
    panicButton.setBounds (810, 38, 135, 50);
    siteLink.setBounds (955, 23, 135, 80);
    tweak.setBounds (800, 103, 300, 471);
    presetBar.setBounds (300, 8, 490, 36);

    const auto transform = designTransform (getWidth(), getHeight());
    contentArea.setTransform (transform);
    panelLookAndFeel.setTextScale (transform.mat00);
}

//==============================================================================
juce::TextEditor* TesselAudioProcessorEditor::typingField() const
{
    if (auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
        return focused;

    // (Visible only while a name is typed.)
    auto& name = const_cast<cantoria::PresetBar&> (presetBar).getNameEditor();
    if (name.isVisible())
        return &name;

    auto& side = const_cast<ComponentTweak&> (tweak);
    for (auto* stepper : side.steppers())
        if (auto* editor = stepper->getValueLabel().getCurrentTextEditor())
            return editor;
    return nullptr;
}

bool TesselAudioProcessorEditor::isTypingText() const
{
    return typingField() != nullptr;
}

cantoria::ComputerKeys::Placement TesselAudioProcessorEditor::computerKeysPlacement() const
{
    auto& params = processor->getParameterSet();
    cantoria::ComputerKeys::Placement p;
    p.splitNote = params.splitNote->get();
    p.splitActive = params.splitActive->get();
    p.chordChannel = params.lowChannel->get();
    p.melodyChannel = params.highChannel->get();
    return p;
}

bool TesselAudioProcessorEditor::doComputerKeysPlay() const
{
    return processor->doesComputerKeyboardPlay();
}

bool TesselAudioProcessorEditor::keyStateChanged (bool isKeyDown)
{
    // A text being typed keeps its presses (they never reach here); its releases still lift keys.
    // A shortcut (Ctrl+S) is the host's, not a note. Keys that do not play are not used up:
    // they go on to the host.
    const auto mods = juce::ModifierKeys::currentModifiers;
    const bool shortcut = mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown();
    return computerKeys.keyStateChanged (isKeyDown && ! shortcut && ! isTypingText() && doComputerKeysPlay());
}

bool TesselAudioProcessorEditor::stepOctave (int octaveKey)
{
    auto& params = processor->getParameterSet();
    auto& octave = *(octaveKey / 2 == cantoria::ComputerKeys::chords ? params.octaveLow : params.octaveHigh);
    const auto range = octave.getRange();
    const auto to = juce::jlimit (range.getStart(), range.getEnd(), octave.get() + (octaveKey % 2 == 1 ? 1 : -1));
    cantoria::writeInGesture (octave, to);
    return true;
}

bool TesselAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // A text that could not take the focus (a host that keeps the plug-in's window unfocused)
    // still gets what is typed: here is where the keys arrive.
    if (auto* field = typingField(); field != nullptr && ! field->hasKeyboardFocus (false))
    {
        field->keyPressed (key);
        return true;
    }

    if (key == juce::KeyPress::tabKey || key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0))
    {
        moveFocus (! key.getModifiers().isShiftDown());
        return true;
    }

    if (key == juce::KeyPress::escapeKey && ! hasKeyboardFocus (false))
    {
        focusShown = false;
        grabKeyboardFocus();
        showFocus();
        return true;
    }

    // Space and Return act on a focused button (the button takes Return itself first).
    if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
        if (auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent()))
        {
            button->triggerClick();
            return true;
        }

    if (! doComputerKeysPlay() || isTypingText())
        return false;

    if (const auto octaveKey = cantoria::ComputerKeys::octaveKeyIndex (key); octaveKey >= 0)
        return stepOctave (octaveKey);

    return cantoria::ComputerKeys::rowKeyIndex (key) >= 0;
}

bool TesselAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // A slider moved with the arrow keys shows its value once it has moved.
    if (auto* slider = dynamic_cast<juce::Slider*> (origin))
    {
        juce::Component::SafePointer<juce::Slider> moved (slider);
        juce::Component::SafePointer<TesselAudioProcessorEditor> self (this);
        const auto before = slider->getValue();
        juce::MessageManager::callAsync ([self, moved, before]
        {
            if (self != nullptr && moved != nullptr && moved->getValue() != before)
                self->showValueBubble (*moved);
        });
        return false;
    }

    // The window around the editor, with nothing inside it focused: the keys are the editor's
    // as if it had the focus. (What the editor leaves passes here too and is left again.)
    return origin == keyWindow.getComponent() && keyPressed (key);
}

bool TesselAudioProcessorEditor::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    return origin == keyWindow.getComponent() && keyStateChanged (isKeyDown);
}

void TesselAudioProcessorEditor::showValueBubble (juce::Slider& slider)
{
    if (keyBubble == nullptr)
    {
        keyBubble = std::make_unique<ValueBubble>();
        contentArea.addChildComponent (*keyBubble);
    }
    static_cast<ValueBubble&> (*keyBubble).show (slider);
}

void TesselAudioProcessorEditor::listenToTopLevel()
{
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    if (top == keyWindow.getComponent())
        return;

    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = top;
    if (keyWindow != nullptr)
        keyWindow->addKeyListener (this);
}

std::vector<juce::Component*> TesselAudioProcessorEditor::focusOrder()
{
    std::vector<juce::Component*> order;

    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        auto children = parent.getChildren();
        std::stable_sort (children.begin(), children.end(), [] (auto* a, auto* b)
        {
            return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX();
        });

        for (auto* child : children)
        {
            if (! child->isVisible() || ! child->isEnabled())
                continue;

            if (child->getWantsKeyboardFocus())
                order.push_back (child);
            else
                collect (*child);
        }
    };

    collect (tabs->getTabbedButtonBar());
    collect (presetBar);
    if (auto* page = tabs->getCurrentContentComponent())
        collect (*page);
    order.push_back (&panicButton);
    order.push_back (&siteLink);
    collect (tweak);
    return order;
}

void TesselAudioProcessorEditor::moveFocus (bool forwards)
{
    const auto order = focusOrder();
    if (order.empty())
        return;

    auto* current = juce::Component::getCurrentlyFocusedComponent();
    const auto at = std::find_if (order.begin(), order.end(), [current] (auto* c)
    {
        return c == current || (current != nullptr && c->isParentOf (current));
    });

    const auto n = (long) order.size();
    long next = forwards ? 0 : n - 1;
    if (at != order.end())
        next = ((at - order.begin()) + (forwards ? 1 : n - 1)) % n;

    focusShown = true;
    order[(size_t) next]->grabKeyboardFocus();
    showFocus();
}

void TesselAudioProcessorEditor::showFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool ringed = focusShown && focused != nullptr && focused != this && contentArea.isParentOf (focused);
    focusRing.ring (ringed ? focused : nullptr);
}

void TesselAudioProcessorEditor::letGoOfEverything()
{
    computerKeys.releaseAll();
    keyboard.focusLost (focusChangedDirectly); // the framework keyboard's own letting go
    mainBoard.getChordPanel().letGo();
}

void TesselAudioProcessorEditor::focusLost (FocusChangeType)
{
    focusLeft();
}

void TesselAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    focusLeft();
}

void TesselAudioProcessorEditor::focusLeft()
{
    if (hasKeyboardFocus (true))
        return;

    letGoOfEverything();

    // Focus that went nowhere while the window is still active (a typed value closed) comes
    // back here; the keys would otherwise go to the window around the editor.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<TesselAudioProcessorEditor> (this)]
    {
        if (self != nullptr && juce::Component::getCurrentlyFocusedComponent() == nullptr)
            self->takeFocusIfWindowHasIt();
    });
}

void TesselAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // A control reached with Tab gives the focus back once the mouse is used elsewhere:
    // Return and Space then act on nothing unseen.
    // A text that never got the focus ends with a click elsewhere, as losing the focus would.
    if (auto* field = typingField(); field != nullptr && ! field->hasKeyboardFocus (false) && e.eventComponent != field
        && ! field->isParentOf (e.eventComponent))
    {
        if (field == &presetBar.getNameEditor())
            presetBar.cancelSaving();
        else if (auto* label = dynamic_cast<juce::Label*> (field->getParentComponent()))
            label->hideEditor (false);
    }

    if (e.eventComponent != nullptr && dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr
        && e.eventComponent->findParentComponentOfClass<juce::TextEditor>() == nullptr && hasKeyboardFocus (true)
        && ! hasKeyboardFocus (false) && ! isTypingText())
        grabKeyboardFocus();

    focusShown = false;
    showFocus();
}

void TesselAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow != nullptr)
        return;

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
    // The tips hear the clicks and wheel turns that dismiss them as a listener on this window
    // rather than on the whole desktop, whose listeners make it poll the pointer ten times a
    // second.
    juce::Desktop::getInstance().removeGlobalMouseListener (tooltipWindow.get());
    addMouseListener (tooltipWindow.get(), true);
}

void TesselAudioProcessorEditor::dropTooltips()
{
    if (tooltipWindow == nullptr)
        return;

    removeMouseListener (tooltipWindow.get());
    tooltipWindow.reset();
}

void TesselAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    // Moving from control to control leaves one before entering the next: the tick looks.
    pointerMayHaveLeft = true;
}

void TesselAudioProcessorEditor::takeFocusIfWindowHasIt()
{
    if (! isShowing() || hasKeyboardFocus (true))
        return;

    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
        grabKeyboardFocus();
}

void TesselAudioProcessorEditor::visibilityChanged()
{
    takeFocusIfWindowHasIt();
}

void TesselAudioProcessorEditor::parentHierarchyChanged()
{
    listenToTopLevel();
    takeFocusIfWindowHasIt();
}

void TesselAudioProcessorEditor::globalFocusChanged (juce::Component* focused)
{
    // The window got the focus back and gave it to something beside this editor (the
    // standalone app's own buttons, or nothing in particular): the keys belong to the organ.
    if (focused == nullptr || focused == this || isParentOf (focused) || ! isShowing())
    {
        showFocus();
        return;
    }

    if (focused->getTopLevelComponent() == getTopLevelComponent() && dynamic_cast<juce::TextEditor*> (focused) == nullptr)
        grabKeyboardFocus();
}

void TesselAudioProcessorEditor::followParameters()
{
    if (parameterChanges.take() || followPending)
        followPending = ! (mainBoard.followParameters() & effects.followParameters() & tweak.followParameters());

    mainBoard.followPlaying();
    tweak.followPlaying();
    keyboard.followState();

    // The letter keys switched off: what they hold lets go. Their marks follow the split.
    const auto plays = doComputerKeysPlay();
    if (std::exchange (computerKeysPlayed, plays) && ! plays)
        computerKeys.releaseAll();
    keyboard.showComputerKeys (computerKeysPlacement(), plays);

    if (++ticks % slowFollowTicks == 0)
    {
        presetBar.refresh();
        learnMenu->update();

        // The pointer left the window: its tooltips stop polling it.
        if (std::exchange (pointerMayHaveLeft, false) && tooltipWindow != nullptr && ! isMouseOver (true))
            dropTooltips();
    }
}
