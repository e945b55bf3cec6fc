// The engine settings read from the parameters, as the audio thread does before every render
// call and after every parameter it writes: the walk over the parameter table, beside the same
// reads written out member by member. Figures to compare: both should be a small fraction of a
// microsecond, far below a block's rendering.
#include "plugin/parameters/EngineAdapter.h"
#include "plugin/TesselAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace cantoria;

TesselAudioProcessor& processor()
{
    static const auto instance = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("cantoria-bench-settings");
        return std::make_unique<TesselAudioProcessor> (folder);
    }();
    return *instance;
}

EngineSettings readByHand (const ParameterSet& p, double sampleRate) noexcept
{
    EngineSettings s;
    s.sampleRate = sampleRate;
    s.attack = p.attack->get();
    s.decay = p.decay->get();
    s.sustain = p.sustain->get();
    s.release = p.release->get();
    s.splitActive = ParameterSet::isOn (p.splitActive);
    s.splitNote = p.splitNote->get();
    s.lowChannel = p.lowChannel->get();
    s.highChannel = p.highChannel->get();
    s.transpose = p.transpose->get();
    s.octaveLow = p.octaveLow->get();
    s.octaveHigh = p.octaveHigh->get();
    s.chordVolume = p.chordVolume->get();
    s.mainOut = p.mainOut->get();
    s.tremOn = ParameterSet::isOn (p.tremOn);
    s.tremSpeed = p.tremSpeed->get();
    s.tremAmplitude = p.tremAmplitude->get();
    s.tremStereo = ParameterSet::isOn (p.tremStereo);
    auto& e = s.effects;
    e.eqOn = ParameterSet::isOn (p.eqOn);
    e.eqLow = p.eqLow->get();
    e.eqMid = p.eqMid->get();
    e.eqHigh = p.eqHigh->get();
    e.chorusOn = ParameterSet::isOn (p.chorusOn);
    e.chorusMix = p.chorusMix->get();
    e.chorusSpeed = p.chorusSpeed->get();
    e.reverbOn = ParameterSet::isOn (p.reverbOn);
    e.roomSize = p.roomSize->get();
    e.reverbMix = p.reverbMix->get();
    e.tail = p.reverbTail->get();
    e.reflection = p.reverbReflection->get();
    return s;
}

void settingsFromTheTable (benchmark::State& state)
{
    const auto& parameters = processor().getParameterSet();
    for (auto _ : state)
        benchmark::DoNotOptimize (readEngineSettings (parameters, 48000.0));
}

void settingsMemberByMember (benchmark::State& state)
{
    const auto& parameters = processor().getParameterSet();
    for (auto _ : state)
        benchmark::DoNotOptimize (readByHand (parameters, 48000.0));
}
} // namespace

BENCHMARK (settingsFromTheTable)->Unit (benchmark::kNanosecond);
BENCHMARK (settingsMemberByMember)->Unit (benchmark::kNanosecond);
