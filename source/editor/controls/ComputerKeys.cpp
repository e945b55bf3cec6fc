#include "editor/controls/ComputerKeys.h"

#include <algorithm>

namespace cantoria
{
ComputerKeys::ComputerKeys (juce::MidiKeyboardState& s, int midiChannel, int lowest)
    : state (s), channel (midiChannel), lowestNote (lowest)
{
}

ComputerKeys::~ComputerKeys()
{
    releaseAll();
}

bool ComputerKeys::isPlayingKey (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown() && ! key.getModifiers().isShiftDown())
        return false;

    const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    return c != 0 && juce::String (keys).containsChar (c);
}

bool ComputerKeys::keyStateChanged (bool isKeyDownEvent)
{
    bool changed = false;

    for (int i = 0; i < keyCount; ++i)
    {
        const auto down = isKeyDown ((int) keys[i]);
        auto index = (size_t) i;

        if (down)
        {
            if (lifting[index])
            {
                // The press of an auto-repeat pair: the key never went up.
                lifting[index] = false;
                changed = true;
            }
            else if (! held[index] && isKeyDownEvent)
            {
                held[index] = true;
                state.noteOn (channel, noteOf (i), 1.0f);
                changed = true;
            }
        }
        else if (held[index] && ! lifting[index])
        {
            lifting[index] = true;
            liftedAt[index] = now();
            changed = true;
        }
    }

    if (std::find (lifting.begin(), lifting.end(), true) != lifting.end() && ! isTimerRunning())
        startTimer (10);

    return changed;
}

void ComputerKeys::releaseDueKeys()
{
    const auto t = now();
    bool waiting = false;

    for (size_t i = 0; i < (size_t) keyCount; ++i)
    {
        if (! lifting[i])
            continue;

        if (t - liftedAt[i] >= releaseDelayMs)
        {
            lifting[i] = false;
            held[i] = false;
            state.noteOff (channel, noteOf ((int) i), 0.0f);
        }
        else
        {
            waiting = true;
        }
    }

    if (! waiting)
        stopTimer();
}

void ComputerKeys::releaseAll()
{
    stopTimer();

    for (size_t i = 0; i < (size_t) keyCount; ++i)
    {
        if (held[i])
            state.noteOff (channel, noteOf ((int) i), 0.0f);
        held[i] = lifting[i] = false;
    }
}
} // namespace cantoria
