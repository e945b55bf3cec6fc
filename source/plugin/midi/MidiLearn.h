#pragma once

#include "plugin/midi/MidiControllerMap.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace cantoria
{
// The controllers the engine gives a meaning of its own. Any thread; no allocation.
bool isReservedController (int controller) noexcept;

// Why `controller` cannot be learned (the engine gives it a meaning of its own), or an empty
// string when it can.
juce::String reservedControllerReason (int controller);

// Lines for a menu: every reserved controller and what it does.
juce::StringArray reservedControllersSummary();

// The map after `parameterIndex` learns `controller`: the parameter's entries take it (or one
// is appended), and any other parameter's entry that used it is left without a controller
// (-1), so that moving it drives the learning control alone.
MidiMappings withLearnedController (MidiMappings mappings, int parameterIndex, int controller);

// The map after `parameterIndex` forgets its controller. Its entries stay, with controller -1,
// so that the start-up pass, which fills in parameters without an entry, leaves it forgotten.
MidiMappings withForgottenController (MidiMappings mappings, int parameterIndex);

// The first-start map: one entry per parameter, in host order.
MidiMappings defaultMappings (int numParameters);

// The map after "Default controllers": the default map of the first `numParameters`
// parameters, followed by the entries of other parameters (those of other builds), which lose
// a controller the defaults now use.
MidiMappings withDefaultControllers (const MidiMappings& mappings, int numParameters);

// Assigning a controller by moving it. The editor arms it for a parameter on the message
// thread; the next controller message that reaches the map completes it on the audio thread
// (atomics only); the map is then changed and written on the message thread, by a timer that
// runs only while something is armed or waiting.
class MidiLearn : private juce::Timer
{
public:
    MidiLearn (MidiControllerMap& map, int numParameters);
    ~MidiLearn() override;

    // Message thread.
    void arm (int parameterIndex);
    void cancel();
    int getArmedParameter() const noexcept { return armed.load (std::memory_order_acquire); }

    // Stores a controller the audio thread learned into the map (written once). Returns the
    // parameter that learned, or -1 when none was waiting. The timer calls it; so may anyone
    // on the message thread who wants it at once.
    int applyLearned();

    // A reserved controller moved while armed (-1: none since the last call).
    int takeRefusedController() noexcept { return refused.exchange (-1, std::memory_order_acq_rel); }

    void forget (int parameterIndex);
    void restoreDefaults();

    // The controller that drives `parameterIndex` (the first entry for it in the map belongs to
    // it), or -1.
    int controllerFor (int parameterIndex) const noexcept;

    // Counts map changes (those other instances made included), so that a window can tell when
    // to refresh what it shows.
    int getChangeCount() const noexcept { return map.getChangeCount(); }

    // Audio thread, for every controller message that would reach the map: true when it
    // completed learning, and must then move nothing. No allocation, no lock.
    bool offer (int controller) noexcept;

private:
    void timerCallback() override;

    MidiControllerMap& map;
    const int numParameters;
    std::atomic<int> armed { -1 };
    std::atomic<int> learned { -1 }; // parameter << 8 | controller
    std::atomic<int> refused { -1 };
};
} // namespace cantoria
