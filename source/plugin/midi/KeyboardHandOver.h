#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

namespace cantoria
{
// Carries the notes the editor plays into the shared keyboard state (on-screen keys, computer
// keys) to the audio thread, in place of the state's own injected events, which lose notes:
// the state drops a waiting event once it is half a second old (a release waiting through
// a stalled audio thread is lost, and its note hangs), and a host note-off on a key the
// editor holds clears the key, so that the editor's own release is never sent. Here nothing
// on its way out is dropped, a host note-off ends the editor's hold on that key as well, and
// a press always sounds for at least one block (a release that comes in the block its press
// came in goes at the start of the next one).
class KeyboardHandOver : private juce::MidiKeyboardState::Listener
{
public:
    // Presses older than this when the audio thread takes them up are not started (the audio
    // was stalled; they would all sound at once). Releases are always handed over.
    static constexpr std::uint32_t stalePressMs = 500;
    static constexpr int capacity = 1024;

    explicit KeyboardHandOver (juce::MidiKeyboardState&);
    ~KeyboardHandOver() override;

    // Audio thread: lights the keys for the host's notes and appends the editor's waiting
    // notes to `midi` at the block's first sample. Replaces the state's processNextMidiBuffer.
    void merge (juce::MidiBuffer& midi, int numSamples, std::uint32_t nowMs) noexcept;

    // With the state's reset (which tells no listener), while the audio thread does not merge:
    // the engine has forgotten every key.
    void forgetHeldKeys() noexcept
    {
        heldByEditor.reset();
        deferred.reset();
        deferredCount = 0;
    }

    // Editor notes waiting for the audio thread.
    int waiting() const noexcept;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void push (int channel, int note, int velocity) noexcept;
    bool isMergingOnThisThread() const noexcept
    {
        return mergingThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
    }

    struct Note
    {
        std::uint32_t timeMs = 0;
        std::uint8_t channel = 1, note = 0, velocity = 0; // velocity 0: release
    };

    juce::MidiKeyboardState& state;

    // One writer (the message thread, inside the state's lock), one reader (the audio thread).
    std::array<Note, capacity> queue {};
    std::atomic<unsigned> written { 0 }, read { 0 };
    std::atomic<bool> overflowed { false };

    // The thread inside merge, while it lights the host's notes: the state calls its listeners
    // on the thread that changed it, so a call on this thread is a host note and a call on any
    // other thread (the editor's, meanwhile) is the editor's own.
    std::atomic<juce::Thread::ThreadID> mergingThread { nullptr };

    // Audio thread only.
    std::bitset<16 * 128> heldByEditor; // pressed in the editor and handed over, not yet released
    std::bitset<16 * 128> startedThisBlock;
    std::bitset<16 * 128> deferred; // releases of presses that started in the last block
    int deferredCount = 0;
    // Host note-offs in this block on keys the editor holds or may be about to hold; timeMs is
    // the queue position at that moment, velocity 1 when an editor hold ended.
    std::array<Note, 128> hostEnded {};
    int hostEndedCount = 0;
};
} // namespace cantoria
