#pragma once

#include "plugin/TesselAudioProcessor.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

namespace cantoria::test
{
// Counts what the host would hear about: every host-notifying parameter write.
struct HostNotifications : juce::AudioProcessorListener
{
    explicit HostNotifications (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotifications() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++count;
        lastIndex = index;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int count = 0;
    int lastIndex = -1;
};

// What a host sees of automation gestures: "b", "c" and "e" (begin, change, end) with the
// parameter's index, in the order they arrive, e.g. "b7 c7 e7".
struct HostGestures : juce::AudioProcessorListener
{
    explicit HostGestures (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostGestures() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("c", index); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("b", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("e", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (const char* what, int index) { events.add (what + juce::String (index)); }
    juce::String text() const { return events.joinIntoString (" "); }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

// A processor with its own user-data folder and a host-like play configuration.
struct EditorRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    EditorRig()
        : processor (std::make_unique<TesselAudioProcessor> (folder.get()))
    {
        processor->setPlayConfigDetails (0, 2, rate, block);
    }

    ParameterSet& params() { return processor->getParameterSet(); }

    // Real value, as a host or a controller would set it.
    static void set (juce::RangedAudioParameter& p, float realValue)
    {
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    // Prepares for playing with short looped sine recordings in both banks, so that notes
    // sound even where the shipped banks are not built yet.
    void prepareWithTestBanks()
    {
        processor->prepareToPlay (rate, block);
        auto banks = std::make_shared<SampleBanks>();

        for (auto* bank : { &banks->rightBank, &banks->leftBank })
        {
            std::int16_t* write = bank->memory;
            for (int i = 0; i < 30; ++i)
            {
                auto& h = bank->headers[i];
                h = SampleHeader {};
                h.rootNote = (std::uint8_t) (48 + 3 * (i % 15));
                h.layerVelocity = (std::uint8_t) (i < 15 ? 70 : 127);
                h.looped = true;
                h.length = 4800;
                h.loopLength = 4800;
                h.samplePeriod = 1.0 / 48000.0;
                h.data = write;

                for (int f = 0; f < h.length; ++f)
                    write[f] = (std::int16_t) std::lround (8000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * f / 48000.0));

                write += h.length + 64;
            }
            bank->count = 30;
        }

        processor->getEngine().useSampleBanks (std::move (banks));
        processor->reset();
    }

    // Renders `blocks` blocks with the given MIDI in the first; returns the largest output magnitude.
    float render (int blocks, juce::MidiBuffer midi = {})
    {
        float peak = 0.0f;
        juce::AudioBuffer<float> buffer (2, block);

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            peak = juce::jmax (peak, buffer.getMagnitude (0, block));
        }

        return peak;
    }

    int activeVoices()
    {
        int n = 0;
        for (auto* pool : { &processor->getEngine().getMelodyVoices(), &processor->getEngine().getChordVoices() })
            for (const auto& v : *pool)
                n += v.active ? 1 : 0;
        return n;
    }

    TemporaryFolder folder;
    std::unique_ptr<TesselAudioProcessor> processor;
};

// Mouse gestures delivered straight to a component, as its peer would deliver them.
struct Mouse
{
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                   bool buttonDown, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at,
                 buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, downAt, now, 1, dragged };
    }

    static void press (juce::Component& c, juce::Point<float> at)
    {
        c.mouseDown (event (c, at, at, true, false));
    }

    static void dragTo (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        c.mouseDrag (event (c, to, from, true, true));
    }

    static void release (juce::Component& c, juce::Point<float> from, juce::Point<float> at)
    {
        c.mouseUp (event (c, at, from, false, from != at));
    }

    static void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        press (c, from);
        dragTo (c, from, to);
        release (c, from, to);
    }

    // Delivered to `target` as a listener of `c` would receive it.
    static void doubleClick (juce::Component& c, juce::Component& target, juce::Point<float> at)
    {
        target.mouseDoubleClick (event (c, at, at, false, false));
    }
};
} // namespace cantoria::test

namespace juce
{
// JUCE's own message-loop step (its plug-in wrappers use it too): runs one pending message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace cantoria::test
{
// Delivers what is waiting on the message queue, e.g. the click a button posts to itself.
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A button click as the button performs it: posted to itself, then delivered.
inline void clickButton (juce::Button& button)
{
    button.triggerClick();
    pumpMessages();
}
} // namespace cantoria::test
