#include "plugin/midi/MidiLearn.h"

#include "engine/Config.h"

namespace cantoria
{
bool isReservedController (int controller) noexcept
{
    switch (controller)
    {
        case kBankSelect:
        case kBankSelectLsb:
        case 1:
        case kDataEntry:
        case kDataEntryLsb:
        case kSustainPedalController: return true;
        default: return controller < 0 || (controller >= kFirstParameterNumber && controller <= kLastParameterNumber) || controller >= 120;
    }
}

juce::String reservedControllerReason (int controller)
{
    switch (controller)
    {
        case kBankSelect:
        case kBankSelectLsb: return "bank select";
        case 1: return "the modulation wheel always sets the output volume";
        case kDataEntry:
        case kDataEntryLsb: return "data entry";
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
    return {};
}

juce::StringArray reservedControllersSummary()
{
    return { "Kept for the engine: 0 and 32 (bank select), 1 (volume),",
             "6 and 38 (data entry), 64 (sustain), 98 to 101 (parameter",
             "numbers) and 120 to 127 (channel messages)" };
}

namespace
{
std::vector<MidiMapping> copyOf (const juce::OwnedArray<MidiMapping>& mappings)
{
    std::vector<MidiMapping> result;
    result.reserve ((size_t) mappings.size());
    for (const auto* m : mappings)
        result.push_back (*m);
    return result;
}
} // namespace

std::vector<MidiMapping> withLearnedController (const juce::OwnedArray<MidiMapping>& mappings, int parameterIndex, int controller)
{
    auto result = copyOf (mappings);
    bool found = false;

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

    if (! found)
        result.push_back ({ controller, parameterIndex });
    return result;
}

std::vector<MidiMapping> withForgottenController (const juce::OwnedArray<MidiMapping>& mappings, int parameterIndex)
{
    auto result = copyOf (mappings);
    for (auto& m : result)
        if (m.index == parameterIndex)
            m.cc = -1;
    return result;
}

std::vector<MidiMapping> defaultMappings (int numParameters)
{
    std::vector<MidiMapping> result;
    for (int i = 0; i < numParameters; ++i)
        result.push_back ({ defaultControllerFor (i), i });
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

    learned.store ((parameter << 8) | controller, std::memory_order_release);
    return true;
}

int MidiLearn::applyLearned()
{
    const int result = learned.exchange (-1, std::memory_order_acq_rel);
    if (result < 0)
        return -1;

    const int parameter = result >> 8;
    map.replaceMappings (withLearnedController (map.getMappings(), parameter, result & 0xff));
    ++changes;
    return parameter;
}

void MidiLearn::timerCallback()
{
    applyLearned();

    if (getArmedParameter() < 0 && learned.load (std::memory_order_acquire) < 0)
        stopTimer();
}

void MidiLearn::forget (int parameterIndex)
{
    map.replaceMappings (withForgottenController (map.getMappings(), parameterIndex));
    ++changes;
}

void MidiLearn::restoreDefaults()
{
    map.replaceMappings (defaultMappings (numParameters));
    ++changes;
}

int MidiLearn::controllerFor (int parameterIndex) const noexcept
{
    for (const auto* m : map.getMappings())
        if (m->index == parameterIndex && map.parameterForController (m->cc) == parameterIndex)
            return m->cc;
    return -1;
}
} // namespace cantoria
