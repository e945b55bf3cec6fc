#pragma once

#include "engine/OrganEngine.h"
#include "plugin/midi/MidiControllerMap.h"
#include "plugin/midi/MidiLearn.h"
#include "plugin/parameters/ParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace cantoria
{
// The engine's values, read from the host parameters. Lock-free (the parameters are atomic),
// so the audio thread calls it before every block and after every parameter write of its own.
EngineSettings readEngineSettings (const ParameterSet& parameters, double sampleRate) noexcept;

// The controller map and split learning, writing host parameters from the audio thread.
class ShellParameterWriter final : public ParameterWriter
{
public:
    ShellParameterWriter (ParameterSet& parameters, MidiControllerMap& controllerMap, MidiLearn* midiLearn = nullptr) noexcept
        : params (parameters), map (controllerMap), learn (midiLearn)
    {
    }

    void controllerMoved (int controller, int value, EngineSettings& settings) noexcept override;
    void splitNoteLearned (int key, EngineSettings& settings) noexcept override;

private:
    ParameterSet& params;
    MidiControllerMap& map;
    MidiLearn* learn;
};

// Hands a host block to the engine: the framework's MIDI buffer becomes our events and the
// output buffer two channel pointers. Audio thread; fixed storage, no allocation.
class EngineAdapter
{
public:
    // Events per render call. A block that brings more is rendered in pieces, each up to the
    // sample of the first event that did not fit.
    static constexpr int maxEventsPerCall = 1024;

    // Messages kept while the engine is busy (a restore, a reset); beyond this many the
    // oldest are kept and every note ends when they are handed over.
    static constexpr int maxKeptEvents = 4096;

    // `stereoOut`: the processor's layout has exactly two outputs; any other receives silence.
    // `audible` false renders the engine but leaves the outputs silent (bypass). Kept
    // messages go first, at the block's start.
    void render (OrganEngine& engine, const ParameterSet& parameters, double sampleRate, bool stereoOut, bool audible,
                 juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept CANTORIA_NONBLOCKING;

    // The engine is busy: keeps the block's messages, in order, for the next render.
    void keep (const juce::MidiBuffer& midi) noexcept CANTORIA_NONBLOCKING;

    int getNumKeptEvents() const noexcept { return keptCount; }

private:
    std::array<MidiEvent, (size_t) maxEventsPerCall> events {};
    std::array<MidiEvent, (size_t) maxKeptEvents> kept {};
    int keptCount = 0;
    bool keptOverflow = false;
};
} // namespace cantoria
