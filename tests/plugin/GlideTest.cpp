// Settings moved while the organ plays glide: square-wave automation of the sustain level and
// of the room size, through the processor with the shipped banks, never steps the output more
// than half as much again as the notes' own largest steps.

#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
constexpr int rate = 48000;

double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from + 1; i < to; ++i)
        worst = std::max (worst, (double) std::abs (x[i] - x[i - 1]));
    return worst;
}

struct Automation
{
    std::function<juce::RangedAudioParameter* (ParameterSet&)> parameter;
    float first, second;
    bool reverbOn = false;
};

enum class Move { betweenBlocks, insideBlocks, byController };

// The largest step while the setting flips every 60 ms, over the notes' own largest steps at
// either value. Inside blocks: each 64-sample block is rendered in two calls cut at an odd
// sample, the change falling between them, as hosts that stamp control changes inside blocks
// do. By controller: the default controller of the parameter, at that sample of the block.
double stepRatio (const Automation& a, Move move)
{
    ProcessorRig rig (rate, 64, false);
    auto* p = a.parameter (rig.params());
    rig.setParameter (rig.params().reverbOn, a.reverbOn ? 1.0f : 0.0f);
    rig.setParameter (rig.params().reverbMix, 1.0f); // all of the reverb heard, and a long one
    rig.setParameter (rig.params().reverbReflection, 0.7f);
    std::vector<float> channels[2];

    auto render = [&] (juce::MidiBuffer midi, int n)
    {
        const auto& out = rig.render (std::move (midi), n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                channels[c].push_back (out.getSample (c, i));
    };

    auto steady = [&] (float value)
    {
        rig.setParameter (p, value);
        const size_t from = channels[0].size() + (size_t) rate; // a second to settle
        for (int i = 0; i < 2 * rate / 64; ++i)
            render ({}, 64);
        return std::max (largestStep (channels[0], from, channels[0].size()), largestStep (channels[1], from, channels[1].size()));
    };

    rig.setParameter (p, a.first);
    render (midiOf ({ noteOn (1, 72, 100) }), 64);
    const double own = std::max (steady (a.first), steady (a.second));

    const size_t from = channels[0].size();
    const int period = rate * 60 / 1000;
    bool second = true;

    const int controller = 12 + p->getParameterIndex(); // the default map's controllers
    const int cut = 23;

    for (int done = 0; done < rate; done += 64)
    {
        const bool flips = (done + 64) / period != done / period;
        const float value = second ? a.second : a.first;
        juce::MidiBuffer midi;

        if (flips)
            second = ! second;

        if (move == Move::byController)
        {
            if (flips)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, juce::roundToInt (p->convertTo0to1 (value) * 127.0f)), cut);
            render (midi, 64);
            continue;
        }

        if (move == Move::insideBlocks)
            render ({}, cut);
        if (flips)
            rig.setParameter (p, value);
        render ({}, move == Move::insideBlocks ? 64 - cut : 64);
    }

    const double worst = std::max (largestStep (channels[0], from, channels[0].size()), largestStep (channels[1], from, channels[1].size()));
    return worst / own;
}
} // namespace

TEST (SettingGlides, SquareWaveAutomationNeverSteps)
{
    struct Case { const char* name; Automation automation; };
    const Case cases[] = {
        { "sustain 1 and 0.2", { [] (ParameterSet& s) -> juce::RangedAudioParameter* { return s.sustain; }, 1.0f, 25.0f / 127.0f } },
        { "room size 1 and 10", { [] (ParameterSet& s) -> juce::RangedAudioParameter* { return s.roomSize; }, 1.0f, 10.0f, true } },
        { "room size 4 and 6", { [] (ParameterSet& s) -> juce::RangedAudioParameter* { return s.roomSize; }, 4.0f, 6.0f, true } },
    };

    for (const auto& c : cases)
    {
        for (const auto move : { Move::betweenBlocks, Move::insideBlocks, Move::byController })
        {
            const double ratio = stepRatio (c.automation, move);
            const auto name = std::string (c.name) + (move == Move::insideBlocks   ? ", changes inside blocks"
                                                      : move == Move::byController ? ", by controller"
                                                                                   : "");
            RecordProperty (name, std::to_string (ratio));
            EXPECT_LE (ratio, 1.5) << name;
        }
    }
}
