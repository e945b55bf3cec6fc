#include "editor/controls/ComputerKeys.h"

#include <algorithm>

namespace cantoria
{
namespace
{
// The character a press types, lower case; 0 with a modifier other than Shift (the host's
// and the system's shortcuts).
juce::juce_wchar plainCharacter (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return 0;

    auto c = key.getTextCharacter();
    if (c == 0 && key.getKeyCode() > 0 && key.getKeyCode() < 128)
        c = (juce::juce_wchar) key.getKeyCode();
    return juce::CharacterFunctions::toLowerCase (c);
}
} // namespace

ComputerKeys::ComputerKeys (juce::MidiKeyboardState& s) : state (s)
{
}

ComputerKeys::~ComputerKeys()
{
    releaseAll();
}

int ComputerKeys::rowKeyIndex (const juce::KeyPress& key)
{
    const auto c = plainCharacter (key);
    if (c == 0)
        return -1;

    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < keysPerRow; ++i)
            if ((juce::juce_wchar) rows[half][i] == c)
                return half * keysPerRow + i;
    return -1;
}

int ComputerKeys::octaveKeyIndex (const juce::KeyPress& key)
{
    const auto c = plainCharacter (key);
    if (c == 0)
        return -1;

    for (int half = 0; half < 2; ++half)
        for (int up = 0; up < 2; ++up)
            if ((juce::juce_wchar) octaveKeys[half][up] == c)
                return half * 2 + up;
    return -1;
}

int ComputerKeys::lowestNote (Half half, int splitNote) noexcept
{
    const auto split = juce::jlimit (0, 127, splitNote);
    if (half == melody)
        return (split + 11) / 12 * 12;

    // The highest C that keeps all 17 keys below the split (C-1 when none does).
    const auto room = split - keysPerRow;
    return room < 0 ? 0 : room / 12 * 12;
}

int ComputerKeys::noteOf (Half half, int index, const Placement& p) noexcept
{
    if (! juce::isPositiveAndBelow (index, keysPerRow))
        return -1;

    const auto note = lowestNote (half, p.splitNote) + index;
    if (note > 127)
        return -1;

    // With the split on, a key that would land in the other half plays nothing rather than
    // the other half's sound.
    if (p.splitActive && (half == chords ? note >= p.splitNote : note < p.splitNote))
        return -1;
    return note;
}

bool ComputerKeys::keyStateChanged (bool isKeyDownEvent)
{
    bool changed = false;
    const auto where = placement();

    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < keysPerRow; ++i)
        {
            const auto index = slot ((Half) half, i);
            auto& key = keys[index];
            const auto down = isKeyDown ((int) rows[half][i]);

            if (down)
            {
                if (key.lifting)
                {
                    // The press of an auto-repeat pair: the key never went up.
                    key.lifting = false;
                    changed = true;
                }
                else if (! key.held && isKeyDownEvent)
                {
                    key.held = true;
                    key.note = noteOf ((Half) half, i, where);
                    // With the split on the engine takes any channel: channel 1, as the mouse plays.
                    key.channel = where.splitActive ? 1 : juce::jlimit (1, 16, half == chords ? where.chordChannel : where.melodyChannel);
                    if (key.note >= 0)
                        state.noteOn (key.channel, key.note, 1.0f);
                    changed = true;
                }
            }
            else if (key.held && ! key.lifting)
            {
                key.lifting = true;
                key.liftedAt = now();
                changed = true;
            }
        }

    if (std::any_of (keys.begin(), keys.end(), [] (const Key& k) { return k.lifting; }) && ! isTimerRunning())
        startTimer (10);

    return changed;
}

void ComputerKeys::lift (size_t index)
{
    auto& key = keys[index];
    if (key.held && key.note >= 0)
        state.noteOff (key.channel, key.note, 0.0f);
    key.held = key.lifting = false;
    key.note = -1;
}

void ComputerKeys::releaseDueKeys()
{
    const auto t = now();
    bool waiting = false;

    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (! keys[i].lifting)
            continue;

        if (t - keys[i].liftedAt >= releaseDelayMs)
            lift (i);
        else
            waiting = true;
    }

    if (! waiting)
        stopTimer();
}

void ComputerKeys::releaseAll()
{
    stopTimer();

    for (size_t i = 0; i < keys.size(); ++i)
        lift (i);
}
} // namespace cantoria
