#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cantoria
{
// The panels' timers leave a control alone while the user is on it: the pointer rests on it,
// or a mouse button pressed on it is still down (a drag may wander off the control).
// Parameter writes elsewhere use the parameters' assignment operators, which notify the
// host only when the value differs.
inline bool isUserOnControl (const juce::Component& control, bool countChildren)
{
    return control.isMouseOver (countChildren) || control.isMouseButtonDown (countChildren);
}
} // namespace cantoria
