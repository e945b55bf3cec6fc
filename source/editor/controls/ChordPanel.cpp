#include "editor/controls/ChordPanel.h"

#include "editor/looks/EmbeddedAssets.h"
#include "editor/looks/Palette.h"

#include <BinaryData.h>

#include <utility>

namespace cantoria
{
namespace
{
// The columns as the organ prints them: in fifths, Db on the left to F# on the right.
constexpr int columnRoots[ChordPanel::columns] { 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6 };
constexpr const char* columnNames[ChordPanel::columns] { "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#" };

constexpr const char* kindWords[ChordPanel::rows] { " major", " minor", " major with its minor seventh" };
constexpr const char* kindSuffixes[ChordPanel::rows] { "", "m", "7" };

int rowOfKind (cantoria::ChordKind kind) noexcept
{
    switch (kind)
    {
        // The panel has no cap of its own for the other kinds the fingering modes recognise:
        // the minor seventh and the diminished triad light their root's minor cap, the
        // augmented triad its major cap; a suspended fourth is neither and lights none.
        case cantoria::ChordKind::major:
        case cantoria::ChordKind::augmented:    return 0;
        case cantoria::ChordKind::minor:
        case cantoria::ChordKind::minorSeventh:
        case cantoria::ChordKind::diminished:   return 1;
        case cantoria::ChordKind::seventh:      return 2;
        case cantoria::ChordKind::none:
        case cantoria::ChordKind::asPlayed:
        case cantoria::ChordKind::suspendedFourth:
        default:                                return -1;
    }
}

int columnOfRoot (int root) noexcept
{
    for (int c = 0; c < ChordPanel::columns; ++c)
        if (columnRoots[c] == root)
            return c;
    return -1;
}
} // namespace

//==============================================================================
juce::Point<float> ChordPanel::capCentre (int row, int column) noexcept
{
    // organ.pov places the caps at x = 148 + 53.45 column, y = 197, 249, 301 by row, on a
    // panel 3 above the picture's plane. Its camera, 1700 above that plane and centred on
    // (400, 262), enlarges what stands higher; caps, bezels and glow together centre as if
    // about 4 above it.
    constexpr float enlarge = 1700.0f / 1696.0f;
    const auto x = 148.0f + 53.45f * (float) column;
    const auto y = 197.0f + 52.0f * (float) row;
    return { 400.0f + (x - 400.0f) * enlarge, 262.0f + (y - 262.0f) * enlarge };
}

juce::Point<float> ChordPanel::capCentreInPanel (int row, int column) noexcept
{
    return capCentre (row, column) - pageBounds().getPosition().toFloat();
}

juce::Rectangle<float> ChordPanel::glowArea (int row, int column) noexcept
{
    return juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (capCentreInPanel (row, column));
}

int ChordPanel::rootOfColumn (int column) noexcept
{
    return juce::isPositiveAndBelow (column, columns) ? columnRoots[column] : -1;
}

cantoria::ChordKind ChordPanel::kindOfRow (int row) noexcept
{
    constexpr cantoria::ChordKind kinds[rows] { cantoria::ChordKind::major, cantoria::ChordKind::minor,
                                                cantoria::ChordKind::seventh };
    return juce::isPositiveAndBelow (row, rows) ? kinds[row] : cantoria::ChordKind::none;
}

juce::String ChordPanel::chordName (int row, int column)
{
    if (! juce::isPositiveAndBelow (row, rows) || ! juce::isPositiveAndBelow (column, columns))
        return {};

    return juce::String (columnNames[column]) + kindSuffixes[row];
}

//==============================================================================
ChordPanel::ChordPanel (cantoria::ChordPanelTarget& t)
    : target (t),
      litCaps (cantoria::assets::drawable (BinaryData::chordsLit_png, BinaryData::chordsLit_pngSize)),
      litCaps2x (cantoria::assets::drawable (BinaryData::chordsLit_2x_png, BinaryData::chordsLit_2x_pngSize))
{
    // Clicks between the buttons reach the organ page.
    setInterceptsMouseClicks (false, true);

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            auto& button = buttons[(size_t) (r * columns + c)];
            button = std::make_unique<ChordButton> (*this, r, c);
            const auto centre = capCentreInPanel (r, c);
            button->setBounds (juce::Rectangle<float> (2.0f * hitRadius, 2.0f * hitRadius)
                                   .withCentre (centre).getSmallestIntegerContainer());
            button->setTooltip (chordName (r, c) + ": " + columnNames[c] + kindWords[r]
                                + ". Sounds while held; the button of the chord the organ plays lights up.");
            button->setTitle (chordName (r, c) + " chord");
            button->setDescription (juce::String (columnNames[c]) + kindWords[r]);
            addAndMakeVisible (*button);
        }

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ChordPanel::~ChordPanel()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Closing the editor while a button is held must not leave the chord sounding.
    letGo();
}

void ChordPanel::paint (juce::Graphics& g)
{
    if (lit == nullptr)
        return;

    // The lit-cap picture covers the whole panel with every cap lit; only the sounding one shows.
    juce::Path glow;
    glow.addEllipse (glowArea (lit->getRow(), lit->getColumn()));
    g.reduceClipRegion (glow);
    cantoria::assets::drawAt (g, litCaps.get(), litCaps2x.get(), 0.0f, 0.0f, 1.0f);
}

void ChordPanel::showSoundingChord()
{
    const auto sounding = target.soundingChord();
    const auto row = rowOfKind (sounding.kind);
    const auto column = columnOfRoot (sounding.root);
    auto* now = row >= 0 && column >= 0 ? &getButton (row, column) : nullptr;

    if (now == lit)
        return;

    for (auto* b : { lit, now })
        if (b != nullptr)
            repaint (glowArea (b->getRow(), b->getColumn()).getSmallestIntegerContainer());

    lit = now;
}

void ChordPanel::letGo()
{
    pressedBy = nullptr;
    if (holder == nullptr)
        return;

    hold (nullptr);
    target.releaseChord();
}

void ChordPanel::hold (ChordButton* button)
{
    if (holder != nullptr)
        holder->repaint();
    holder = button;
    if (holder != nullptr)
        holder->repaint();
}

ChordButton* ChordPanel::buttonAt (juce::Point<float> inPanel) noexcept
{
    for (auto& button : buttons)
        if (capCentreInPanel (button->getRow(), button->getColumn()).getDistanceFrom (inPanel) <= hitRadius)
            return button.get();
    return nullptr;
}

void ChordPanel::pointerDown (ChordButton& button)
{
    pressedBy = &button;
    buttonHeld (button);
}

void ChordPanel::pointerDrag (const juce::MouseEvent& e)
{
    if (pressedBy == nullptr)
        return;

    // Gliding: the chord under the pointer plays; between caps, none.
    auto* under = buttonAt (e.getEventRelativeTo (this).position);
    if (under == holder)
        return;

    if (under != nullptr)
        buttonHeld (*under);
    else if (holder != nullptr)
    {
        hold (nullptr);
        target.releaseChord();
    }
}

void ChordPanel::pointerUp (ChordButton& button)
{
    // A second pointer (touch) may have pressed another button since: that one now plays.
    if (pressedBy != &button)
        return;

    pressedBy = nullptr;
    if (holder != nullptr)
    {
        hold (nullptr);
        target.releaseChord();
    }
}

void ChordPanel::globalFocusChanged (juce::Component* focused)
{
    // The window lost the keyboard focus (to the host, another window): the mouse may be
    // released where this window never hears of it.
    auto* window = getTopLevelComponent();
    if (holder != nullptr && (focused == nullptr || (focused != window && ! window->isParentOf (focused))))
        letGo();
}

void ChordPanel::buttonHeld (ChordButton& button)
{
    hold (&button);
    target.pressChord (rootOfColumn (button.getColumn()), kindOfRow (button.getRow()));
}

void ChordPanel::buttonLetGo (ChordButton& button)
{
    // A second pointer (touch) may have pressed another button since: that one now plays.
    if (holder == &button)
        letGo();
}

//==============================================================================
ChordButton::ChordButton (ChordPanel& p, int r, int c)
    : juce::Button (ChordPanel::chordName (r, c)), panel (p), row (r), column (c)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A click leaves the keyboard focus where it is, so that the computer keys go on playing
    // the on-screen keyboard while chords come from here.
    setMouseClickGrabsKeyboardFocus (false);
}

bool ChordButton::hitTest (int x, int y)
{
    const auto local = ChordPanel::capCentreInPanel (row, column) - getPosition().toFloat();
    return local.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= ChordPanel::hitRadius;
}

void ChordButton::mouseDown (const juce::MouseEvent& e)
{
    // With no focus anywhere in the window, this button takes it: a loss of focus then
    // tells the panel to let go (see ChordPanel::globalFocusChanged).
    if (auto* window = getTopLevelComponent(); window != nullptr && ! window->hasKeyboardFocus (true))
        grabKeyboardFocus();

    juce::ignoreUnused (e);
    panel.pointerDown (*this);
}

void ChordButton::mouseDrag (const juce::MouseEvent& e)
{
    panel.pointerDrag (e);
}

void ChordButton::mouseUp (const juce::MouseEvent&)
{
    // Not the framework's mouse-up: it would flash the button down again after a click too
    // quick to be painted, and the chord would restart.
    panel.pointerUp (*this);
    setState (isMouseOver() ? buttonOver : buttonNormal);
}

bool ChordButton::keyPressed (const juce::KeyPress& key)
{
    if (! (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey))
        return false;

    heldKeyCode = key.getKeyCode();
    keyLifting = false;
    if (! keyHeld)
    {
        keyHeld = true;
        panel.buttonHeld (*this);
    }
    return true;
}

bool ChordButton::keyStateChanged (bool)
{
    if (! keyHeld)
        return false;

    // A release is believed only once no press of the key follows within the delay.
    if (panel.isKeyDown (heldKeyCode))
        keyLifting = false;
    else if (! keyLifting)
    {
        keyLifting = true;
        keyLiftedAt = panel.now();
        startTimer (10);
    }
    return false;
}

void ChordButton::timerCallback()
{
    if (! keyHeld || ! keyLifting || panel.isKeyDown (heldKeyCode))
    {
        keyLifting = false;
        stopTimer();
        return;
    }

    if (panel.now() - keyLiftedAt >= ChordPanel::keyReleaseDelayMs)
        keyLetGo();
}

void ChordButton::keyLetGo()
{
    stopTimer();
    keyLifting = false;
    if (std::exchange (keyHeld, false))
        panel.buttonLetGo (*this);
}

void ChordButton::focusLost (FocusChangeType cause)
{
    // The key's release would go to whatever has the focus now.
    keyLetGo();
    juce::Button::focusLost (cause);
}

void ChordButton::buttonStateChanged()
{
    // Only a click from elsewhere (the accessibility press, triggerClick) gets here as "down":
    // the mouse never puts the button down (see mouseDown), and the keys hold it themselves.
    if (keyHeld || isDown() == clickHeld || isMouseButtonDown())
        return;

    clickHeld = isDown();
    if (clickHeld)
        panel.buttonHeld (*this);
    else
        panel.buttonLetGo (*this);
}

void ChordButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const auto centre = ChordPanel::capCentreInPanel (row, column) - getPosition().toFloat();
    const auto cap = juce::Rectangle<float> (2.0f * ChordPanel::capRadius, 2.0f * ChordPanel::capRadius).withCentre (centre);

    // Held: the cap sinks a little into its shadow. Hovered: a thin amber ring round the bezel.
    if (isButtonDown || keyHeld || panel.getHeldButton() == this)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillEllipse (cap);
    }
    else if (isMouseOverButton && panel.getHeldButton() == nullptr)
    {
        // (Not while a drag plays another chord: the ring would mark the wrong one.)
        // Dark on the light plate (over 3:1), with an amber line inside it.
        g.setColour (juce::Colour (cantoria::palette::darkBrown));
        g.drawEllipse (cap.expanded (5.0f), 2.5f);
        g.setColour (juce::Colour (cantoria::palette::amber));
        g.drawEllipse (cap.expanded (3.5f), 1.0f);
    }
}
} // namespace cantoria
