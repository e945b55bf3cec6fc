#pragma once

#include "plugin/TesselAudioProcessor.h"

#include <atomic>
#include <initializer_list>
#include <thread>

namespace cantoria::test
{
// A busy stretch of playing for the real-time checks: melody and chords, a flood of notes that
// fills both pools, controllers through the map, the pedal, the pitch wheel, parameter changes,
// split learn, panic, program change, the on-screen keyboard, the chord buttons, a bypassed
// stretch, MIDI kept while a reset holds the engine, a host rate change and blocks of 0, 1,
// 10,000 and more samples; events spread over each block. Buffers and MIDI are prepared outside `process`, which renders
// one block, so that only the processor's own work happens inside it.
template <typename Process, typename Bypassed>
void runBusyPassage (TesselAudioProcessor& processor, Process&& process, Bypassed&& bypassed)
{
    auto& params = processor.getParameterSet();
    juce::AudioBuffer<float> storage (2, 20000);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);

    auto block = [&] (int numSamples, std::initializer_list<juce::MidiMessage> messages)
    {
        midi.clear();
        int position = 0;

        for (const auto& m : messages)
            midi.addEvent (m, (position++ * 97) % juce::jmax (1, numSamples));

        juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, numSamples);
        process (view, midi);
    };

    auto set = [] (juce::RangedAudioParameter* p, float value) { p->setValueNotifyingHost (p->convertTo0to1 (value)); };
    using M = juce::MidiMessage;

    for (int round = 0; round < 2; ++round)
    {
        block (512, { M::noteOn (1, 48, (juce::uint8) 100), M::noteOn (1, 52, (juce::uint8) 90), M::noteOn (1, 55, (juce::uint8) 80),
                      M::noteOn (1, 72, (juce::uint8) 110), M::noteOn (1, 79, (juce::uint8) 70) });
        set (params.attack, 0.01f);
        set (params.decay, 0.02f);
        set (params.sustain, 0.7f);
        set (params.release, 0.05f);
        block (1, { M::pitchWheel (1, 0) });
        block (0, { M::pitchWheel (1, 16383), M::noteOn (1, 84, (juce::uint8) 127) });
        block (10000, { M::controllerEvent (1, 64, 127), M::noteOff (1, 72), M::noteOff (1, 52) });

        // Effects and tremolo switched on through the controller map (controller 12 + index).
        block (256, { M::controllerEvent (1, 12 + 16, 127), M::controllerEvent (1, 12 + 25, 127),
                      M::controllerEvent (1, 12 + 28, 127), M::controllerEvent (1, 12 + 19, 127),
                      M::controllerEvent (1, 12 + 20, 127), M::controllerEvent (1, 1, 100) });
        block (8193, { M::controllerEvent (1, 12 + 13, 90), M::controllerEvent (1, 12 + 23, 64),
                       M::controllerEvent (1, 64, 0), M::pitchWheel (1, 8192) });

        // Every gliding setting moves between blocks of every size, and the switches go off
        // and on again while their fades and the glides still run.
        for (int k = 0; k < 12; ++k)
        {
            const float x = (float) k / 11.0f;
            set (params.mainOut, 0.2f + 0.8f * x);
            set (params.eqLow, 0.2f + 5.0f * x);
            set (params.eqMid, 5.0f - 4.5f * x);
            set (params.eqHigh, 1.0f + x);
            set (params.chorusMix, 0.1f + 0.9f * x);
            set (params.reverbMix, x);
            set (params.reverbTail, 1.0f - x);
            set (params.reverbReflection, x);
            set (params.roomSize, 1.0f + 9.0f * x);
            set (params.tremAmplitude, x);
            set (params.tremSpeed, 10.0f * x);
            const bool on = k % 4 != 2;
            for (auto* onOff : { params.eqOn, params.chorusOn, params.reverbOn, params.tremOn, params.tremStereo })
                set (onOff, on ? 1.0f : 0.0f);
            block (k % 3 == 0 ? 16 : 100 * k, {});
        }

        set (params.transpose, 7.0f);
        set (params.octaveLow, -2.0f);
        set (params.octaveHigh, 3.0f);
        set (params.chordVolume, 0.6f);

        // A flood: both pools fill up, voices are stolen and notes dropped.
        {
            midi.clear();

            for (int i = 0; i < 300; ++i)
                midi.addEvent (M::noteOn (1 + i % 2, 20 + i % 100, (juce::uint8) (1 + i % 127)), i % 64);

            juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 64);
            process (view, midi);
        }

        block (2048, {});
        processor.requestSplitLearn (true);
        block (128, { M::noteOn (1, 70, (juce::uint8) 100) });
        processor.keyboardState.noteOn (1, 62, 0.8f);
        block (64, {});
        processor.keyboardState.noteOff (1, 62, 0.0f);
        processor.allNotesOff();
        block (64, {});
        block (1, { M::controllerEvent (3, 120, 0), M::controllerEvent (3, 123, 0), M::programChange (1, 4) });

        // The chord buttons, a press replacing another, over held keys.
        processor.pressPanelChord (4, cantoria::ChordKind::major);
        block (256, { M::noteOn (1, 50, (juce::uint8) 100) });
        processor.pressPanelChord (4, cantoria::ChordKind::seventh);
        block (256, {});
        processor.releasePanelChord();
        block (256, { M::noteOff (1, 50), M::controllerEvent (1, 0, 1), M::controllerEvent (1, 32, 2),
                      M::controllerEvent (1, 101, 0), M::controllerEvent (1, 100, 0), M::controllerEvent (1, 6, 2),
                      M::controllerEvent (1, 38, 0), M::controllerEvent (1, 121, 0) });

        // Bypassed blocks play on silently.
        {
            midi.clear();
            midi.addEvent (M::noteOn (1, 60, (juce::uint8) 100), 10);
            midi.addEvent (M::noteOff (1, 48), 20);
            juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 512);
            bypassed (view, midi);
        }
        block (512, { M::noteOff (1, 60) });

        // Resets from another thread: blocks that find the engine taken keep their MIDI and
        // the next ones hand it over.
        {
            std::atomic<bool> resetting { true };
            std::thread host ([&] { while (resetting) processor.reset(); });

            for (int i = 0; i < 200; ++i)
                block (64, { M::noteOn (1, 40 + i % 20, (juce::uint8) 100), M::noteOff (1, 40 + (i + 19) % 20) });

            resetting = false;
            host.join();
            block (64, {});
        }

        set (params.splitActive, 0.0f);
        set (params.lowChannel, 1.0f);
        block (777, { M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (2, 65, (juce::uint8) 100), M::aftertouchChange (1, 60, 30),
                      M::channelPressureChange (1, 40) });
        block (20000, { M::noteOff (1, 60) });

        processor.setRateAndBufferSizeDetails (round == 0 ? 96000.0 : 48000.0, 512);
        block (300, { M::noteOn (1, 50, (juce::uint8) 100) });
        processor.setRateAndBufferSizeDetails (0.0, 512);
        block (300, { M::noteOn (1, 51, (juce::uint8) 100) });
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        block (300, { M::noteOn (1, 52, (juce::uint8) 100) });
        set (params.splitActive, 1.0f);
        set (params.transpose, 0.0f);
    }
}
} // namespace cantoria::test
