#include "plugin/midi/KeyboardHandOver.h"

namespace cantoria
{
KeyboardHandOver::KeyboardHandOver (juce::MidiKeyboardState& s) : state (s)
{
    state.addListener (this);
}

KeyboardHandOver::~KeyboardHandOver()
{
    state.removeListener (this);
}

int KeyboardHandOver::waiting() const noexcept
{
    return (int) (written.load (std::memory_order_acquire) - read.load (std::memory_order_acquire));
}

void KeyboardHandOver::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    // The state calls its listeners under its lock: from the audio thread only inside merge,
    // for the host's own notes, which reach the engine in the host's buffer already.
    if (isMergingOnThisThread())
        return;

    push (channel, note, juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));
}

void KeyboardHandOver::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (isMergingOnThisThread())
    {
        // A host release of a key the editor holds unlights the key, so the editor will send
        // no release of its own: this one ends the editor's hold too.
        // So does it for a press of that key still waiting (queued before this release).
        const auto index = (size_t) ((channel - 1) * 128 + note);
        const auto w = written.load (std::memory_order_acquire);
        const bool pressWaiting = w != read.load (std::memory_order_relaxed);

        if ((heldByEditor[index] || pressWaiting) && hostEndedCount < (int) hostEnded.size())
        {
            hostEnded[(size_t) hostEndedCount++] = { w, (std::uint8_t) channel, (std::uint8_t) note,
                                                     (std::uint8_t) (heldByEditor[index] ? 1 : 0) };
            heldByEditor[index] = false;
        }
        return;
    }

    push (channel, note, 0);
}

void KeyboardHandOver::push (int channel, int note, int velocity) noexcept
{
    const auto w = written.load (std::memory_order_relaxed);

    if (w - read.load (std::memory_order_acquire) >= (unsigned) capacity)
    {
        // The audio thread has not run for a thousand notes: every held note ends once it does.
        overflowed.store (true, std::memory_order_release);
        return;
    }

    queue[w % capacity] = { juce::Time::getMillisecondCounter(), (std::uint8_t) channel, (std::uint8_t) note,
                            (std::uint8_t) velocity };
    written.store (w + 1, std::memory_order_release);
}

void KeyboardHandOver::merge (juce::MidiBuffer& midi, int numSamples, std::uint32_t nowMs) noexcept
{
    hostEndedCount = 0;

    // Lights the keys the host plays; the state's own queue of editor events is dropped.
    mergingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    state.processNextMidiBuffer (midi, 0, numSamples, false);
    mergingThread.store (nullptr, std::memory_order_release);

    for (int i = 0; i < hostEndedCount; ++i)
        if (const auto& e = hostEnded[(size_t) i]; e.velocity != 0)
            midi.addEvent (juce::MidiMessage::noteOff (e.channel, e.note), 0);

    const auto endedByHost = [this] (unsigned position, const Note& n)
    {
        for (int i = 0; i < hostEndedCount; ++i)
            if (const auto& e = hostEnded[(size_t) i]; e.channel == n.channel && e.note == n.note && (int) (position - e.timeMs) < 0)
                return true;
        return false;
    };

    if (deferredCount > 0)
    {
        for (size_t i = 0; i < deferred.size(); ++i)
            if (deferred[i] && heldByEditor[i])
            {
                heldByEditor[i] = false;
                midi.addEvent (juce::MidiMessage::noteOff ((int) (i / 128) + 1, (int) (i % 128)), 0);
            }
        deferred.reset();
        deferredCount = 0;
    }

    const auto end = written.load (std::memory_order_acquire);
    auto r = read.load (std::memory_order_relaxed);
    startedThisBlock.reset();

    for (; r != end; ++r)
    {
        const auto& n = queue[r % capacity];
        const auto index = (size_t) ((n.channel - 1) * 128 + n.note);

        if (n.velocity == 0)
        {
            // A press always sounds: its release waits for the next block (and so does any
            // press of the key until then).
            if (startedThisBlock[index])
            {
                if (! deferred[index])
                {
                    deferred[index] = true;
                    ++deferredCount;
                }
                continue;
            }

            if (heldByEditor[index])
            {
                heldByEditor[index] = false;
                midi.addEvent (juce::MidiMessage::noteOff (n.channel, n.note), 0);
            }
            continue;
        }

        if (nowMs - n.timeMs > stalePressMs || heldByEditor[index] || endedByHost (r, n))
            continue;

        heldByEditor[index] = true;
        startedThisBlock[index] = true;
        midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (std::uint8_t) n.velocity), 0);
    }

    read.store (r, std::memory_order_release);

    if (r == end && overflowed.exchange (false, std::memory_order_acq_rel))
    {
        for (size_t i = 0; i < heldByEditor.size(); ++i)
            if (heldByEditor[i])
                midi.addEvent (juce::MidiMessage::noteOff ((int) (i / 128) + 1, (int) (i % 128)), 0);
        heldByEditor.reset();
    }
}
} // namespace cantoria
