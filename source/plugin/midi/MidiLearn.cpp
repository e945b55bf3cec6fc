/*
 * Decides which controllers may be learned and builds each new mapping list (learn, forget,
 * restore defaults) from a copy of the old one. MidiLearn carries a learned controller from the
 * audio thread to the message thread with atomics only. arm stores the parameter and starts a 50
 * ms timer. offer, on the audio thread, claims the armed parameter and packs it with the
 * controller into `learned`. Each tick applies that through map.change and stops the timer once
 * nothing is armed or waiting.
 */
#include "plugin/midi/MidiLearn.h"

#include "engine/Config.h"

namespace cantoria
{
// 32 and 38 are not among them: the engine takes them as the second half of a bank select or
// of a data entry only right after controller 0 or a parameter number, and hands them to the
// map otherwise, where the default map gives them to two parameters. So they can be learned,
// and learning never sees the halves the engine keeps.
bool isReservedController (int controller) noexcept
{
    switch (controller)
    {
        case kBankSelect:
        case 1:
        case kDataEntry:
        case kSustainPedalController: return true;
        // Negative numbers, the parameter-number range and everything from 120 up (values past 127
        // included) are reserved: 99 gives true, while 32 and 120 fall through and give false and
        // true.
        default: return controller < 0 || (controller >= kFirstParameterNumber && controller <= kLastParameterNumber) || controller >= 120;
    }
}

juce::String reservedControllerReason (int controller)
{
    switch (controller)
    {
        case kBankSelect: return "bank select";
        case 1: return "the modulation wheel always sets the output volume";
        case kDataEntry: return "data entry";
        case kSustainPedalController: return "the sustain pedal";
        case kAllSoundOffController: return "all sound off";
        case kResetAllControllers: return "reset all controllers";
        case kAllNotesOffController: return "all notes off";
        default: break;
    }

    if (controller >= kFirstParameterNumber && controller <= kLastParameterNumber)
        return "parameter number selection for data entry";
    if (controller >= 122 && controller <= 127)
        return "a channel mode message";
    if (controller < 0 || controller > 127)
        return "not a MIDI controller";
    // An empty string means no reason applies to the controller.
    return {};
}

juce::StringArray reservedControllersSummary()
{
    return { "Kept for the engine: 0 (bank select), 1 (volume), 6 (data",
             "entry), 64 (sustain), 98 to 101 (parameter numbers) and 120",
             "to 127 (channel messages); 32 and 38 only right after 0 or",
             "a parameter number" };
}

MidiMappings withLearnedController (MidiMappings result, int parameterIndex, int controller)
{
    bool found = false;

    // Every entry of the parameter takes the controller, and any other entry holding it drops to
    // -1. With {20 → 3, 21 → 5}, learning 20 for parameter 5 gives {-1 → 3, 20 → 5}.
    for (auto& m : result)
    {
        if (m.index == parameterIndex)
        {
            m.cc = controller;
            found = true;
        }
        else if (m.cc == controller)
        {
            m.cc = -1;
        }
    }

    // A parameter with no entry yet gets one at the end.
    if (! found)
        result.push_back ({ controller, parameterIndex });
    return result;
}

MidiMappings withForgottenController (MidiMappings result, int parameterIndex)
{
    for (auto& m : result)
        if (m.index == parameterIndex)
            m.cc = -1;
    return result;
}

MidiMappings defaultMappings (int numParameters)
{
    MidiMappings result;
    for (int i = 0; i < numParameters; ++i)
        result.push_back ({ defaultControllerFor (i), i });
    return result;
}

MidiMappings withDefaultControllers (const MidiMappings& mappings, int numParameters)
{
    auto result = defaultMappings (numParameters);
    const auto usedByDefaults = [&] (int cc)
    {
        for (int i = 0; i < numParameters; ++i)
            if (result[(size_t) i].cc == cc)
                return true;
        return false;
    };

    // Entries of the first numParameters parameters are dropped, since the defaults replace them.
    // Each kept entry is a copy, so clearing its controller leaves `mappings` untouched.
    for (auto m : mappings)
    {
        if (juce::isPositiveAndBelow (m.index, numParameters))
            continue;
        if (usedByDefaults (m.cc))
            m.cc = -1;
        result.push_back (m);
    }
    return result;
}

MidiLearn::MidiLearn (MidiControllerMap& controllerMap, int parameters) : map (controllerMap), numParameters (parameters)
{
}

MidiLearn::~MidiLearn()
{
    stopTimer();
}

void MidiLearn::arm (int parameterIndex)
{
    if (! juce::isPositiveAndBelow (parameterIndex, numParameters))
        return;

    // Release pairs with the acquire load in offer. Arming again replaces the parameter and
    // restarts the timer.
    armed.store (parameterIndex, std::memory_order_release);
    startTimer (50);
}

void MidiLearn::cancel()
{
    armed.store (-1, std::memory_order_release);
}

bool MidiLearn::offer (int controller) noexcept
{
    int parameter = armed.load (std::memory_order_acquire);
    if (parameter < 0)
        return false;

    if (isReservedController (controller))
    {
        refused.store (controller, std::memory_order_release);
        return false;
    }

    // Only the first controller after arming counts, and a cancel in between wins.
    if (! armed.compare_exchange_strong (parameter, -1, std::memory_order_acq_rel))
        return false;

    // The controller takes the low 8 bits; learnable ones are below 120, so they fit. Parameter 3
    // with controller 20 packs to 3 << 8 | 20 = 788.
    learned.store ((parameter << 8) | controller, std::memory_order_release);
    return true;
}

int MidiLearn::applyLearned()
{
    // The exchange takes and clears in one step, so a learned pair reaches the map once.
    const int result = learned.exchange (-1, std::memory_order_acq_rel);
    if (result < 0)
        return -1;

    const int parameter = result >> 8;
    const int controller = result & 0xff;
    map.change ([=] (MidiMappings entries) { return withLearnedController (std::move (entries), parameter, controller); });
    return parameter;
}

void MidiLearn::timerCallback()
{
    applyLearned();

    // A cancelled arming stops the timer at the next tick.
    if (getArmedParameter() < 0 && learned.load (std::memory_order_acquire) < 0)
        stopTimer();
}

void MidiLearn::forget (int parameterIndex)
{
    map.change ([=] (MidiMappings entries) { return withForgottenController (std::move (entries), parameterIndex); });
}

void MidiLearn::restoreDefaults()
{
    map.change ([n = numParameters] (const MidiMappings& entries) { return withDefaultControllers (entries, n); });
}

int MidiLearn::controllerFor (int parameterIndex) const noexcept
{
    // The map's own lookup must lead back to this parameter, so an entry whose controller the map
    // resolves to another parameter does not count.
    for (const auto& m : map.getMappings())
        if (m.index == parameterIndex && map.parameterForController (m.cc) == parameterIndex)
            return m.cc;
    return -1;
}
} // namespace cantoria
