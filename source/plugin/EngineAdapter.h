#pragma once

#include "engine/OrganEngine.h"
#include "plugin/MidiControllerMap.h"
#include "plugin/ParameterSet.h"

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
    ShellParameterWriter (ParameterSet& parameters, MidiControllerMap& controllerMap) noexcept
        : params (parameters), map (controllerMap)
    {
    }

    void controllerMoved (int controller, int value, EngineSettings& settings) noexcept override;
    void splitNoteLearned (int key, EngineSettings& settings) noexcept override;

private:
    ParameterSet& params;
    MidiControllerMap& map;
};

// Hands a host block to the engine: the framework's MIDI buffer becomes our events and the
// output buffer two channel pointers. Audio thread; fixed storage, no allocation.
class EngineAdapter
{
public:
    // Events per render call. A block that brings more is handed over in several calls, all
    // before its audio: the engine takes MIDI at a block's start anyway.
    static constexpr int maxEventsPerCall = 1024;

    // `stereoOut`: the processor's layout has exactly two outputs; any other receives silence.
    void render (OrganEngine& engine, const ParameterSet& parameters, double sampleRate, bool stereoOut,
                 juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept CANTORIA_NONBLOCKING;

private:
    std::array<MidiEvent, (size_t) maxEventsPerCall> events {};
};
} // namespace cantoria
