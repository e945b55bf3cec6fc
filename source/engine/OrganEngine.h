#pragma once

#include "Config.h"
#include "EffectChain.h"
#include "HeldKeys.h"
#include "ParameterSet.h"
#include "SampleBank.h"
#include "Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace cantoria
{
// The sound engine: sample banks, voice pools, MIDI handling, render loop and effect chain.
// Every buffer lives inside the object (several megabytes): create it on the heap.
//
// Threads: processBlock and the operations it calls run on the audio thread. reset and
// loadSampleBanks run on the host's thread while no block is being rendered. allNotesOff and
// the split-learn request may come from any thread at any time; they are taken up at the
// start of the next block.
class OrganEngine
{
public:
    // Whether the voice render may use the processor's AVX2 lanes (the result is the same either
    // way); tests switch it off to check the other path.
    bool wideLanes = false;

    // Where controllers other than 64 go (the controller map). A plain function pointer with
    // its object, so that calling it on the audio thread never allocates.
    struct ControllerHandler
    {
        void* context = nullptr;
        void (*handle) (void* context, int controller, int value, ParameterSet&) noexcept = nullptr;

        template <typename Target>
        static ControllerHandler of (Target& target) noexcept
        {
            return { &target, [] (void* c, int controller, int value, ParameterSet& p) noexcept
                     { static_cast<Target*> (c)->handleController (controller, value, p); } };
        }
    };

    // `keyboard` is the processor's on-screen keyboard state, merged into every block and
    // cleared by reset; it may be null.
    OrganEngine (ParameterSet& parameters, juce::MidiKeyboardState* keyboard = nullptr);

    // Before playing starts.
    void setControllerHandler (ControllerHandler handler) noexcept { controllerHandler = handler; }

    //==============================================================================
    // Host thread, never while processBlock runs.
    void reset (double sampleRate);
    bool loadSampleBanks();

    //==============================================================================
    // Audio thread. `numOutputChannels` is the processor's output channel count: only a
    // stereo layout receives sound.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double sampleRate,
                       int numOutputChannels) noexcept CANTORIA_NONBLOCKING;

    //==============================================================================
    // Any thread: the panic button. Every voice falls within 0.01 s and the held chord keys
    // are forgotten, at the start of the next block.
    void allNotesOff() noexcept { panicRequested.store (true, std::memory_order_release); }

    // Any thread: the next note-on becomes the split point.
    void requestSplitLearn (bool shouldLearn) noexcept { splitLearnPending.store (shouldLearn, std::memory_order_release); }
    bool isSplitLearnPending() const noexcept { return splitLearnPending.load (std::memory_order_acquire); }

    //==============================================================================
    // The engine's operations, on the audio thread (public so that tests can drive them).
    void startNote (VoicePool& pool, int note, int velocity) noexcept;
    int findVoiceSlot (VoicePool& pool, int note) noexcept;
    int chooseSample (int note, int velocity) const noexcept;
    void releaseNote (VoicePool& pool, int note) noexcept;
    void clearVoices (VoicePool& pool) noexcept;

    // One sample of one voice, the reference form of what renderVoices does block-wise.
    void advanceEnvelope (Voice& voice, float attack, float decay, float sustain, float release) noexcept;
    void renderVoiceChannel (Voice& voice, float& destination, int channel) noexcept;

    // Writes the mix of every sounding voice over `count` samples (at most kMaxBlock) into the
    // two buffers, voice by voice: the same sums as the per-sample loop over all slots.
    void renderVoices (float* right, float* left, int count) noexcept;

    void handleMidi (juce::MidiBuffer& midiMessages) noexcept;
    void updateChord (std::uint8_t note, int velocity, bool isNoteOff) noexcept;

    // The effect of the panic button, applied on the audio thread.
    void releaseAllVoicesFast() noexcept;

    static int usableSampleRate (double sampleRate) noexcept;

    //==============================================================================
    SampleBank rightBank;
    SampleBank leftBank;

    VoicePool melodyVoices;
    VoicePool chordVoices;

    // Ascending, duplicates allowed, in fixed storage; keys beyond the cap are dropped.
    HeldKeys<kMaxHeldChordKeys> heldChordKeys;
    std::uint8_t chordNotes[4] {};
    std::uint8_t chordVelocity = 0;

    std::atomic<bool> splitLearnPending { false };
    float pitchWheel = 0.5f;
    bool sustainPedal = false;
    int storedSampleRate = 44100; // 0 while the host's rate is unusable
    float envelopeTimeScale = 3.0f; // seconds per unit of attack, decay and release
    double tremoloPhase = 0.0;

    float mixLeft[kMaxBlock] {};
    float mixRight[kMaxBlock] {};

    EffectChain effects;

private:
    void startVoice (Voice& voice, int note, int velocity, int sampleIndex) noexcept;
    void renderSlice (juce::AudioBuffer<float>& buffer, int offset, int count, double sampleRate,
                      const EffectSettings& settings, float outputGain, bool copyToOutput) noexcept;
    void renderVoiceBlock (Voice& voice, float* pairs, int count, double step) noexcept;
    int runEnvelope (Voice& voice, int count, bool& constant) noexcept;
    void handleController (int controller, int value) noexcept;
    void noteOn (int channel, int key, int velocity) noexcept;
    void noteOff (int channel, int key, int velocity) noexcept;
    void routeNote (int channel, int key, int velocity, bool isNoteOff) noexcept;

    ParameterSet& params;
    juce::MidiKeyboardState* keyboardState;
    ControllerHandler controllerHandler;
    std::atomic<bool> panicRequested { false };
    bool learnArmed = false; // the split-learn request as seen at block start

    // Envelope steps of the current block, single precision as the envelope arithmetic.
    struct EnvelopeSteps
    {
        float attack = 0, decay = 0, sustain = 0, release = 0;
        float attackStep = 0, decayStep = 0, releaseStep = 0, fastReleaseStep = 0;
    };
    EnvelopeSteps envelopeSteps(float attack, float decay, float sustain, float release) const noexcept;
    EnvelopeSteps blockSteps;

    double envelopeBuffer[kMaxBlock] {};
    float mixPairs[2 * kMaxBlock] {}; // right and left interleaved while the voices are added

    JUCE_DECLARE_NON_COPYABLE (OrganEngine)
};
} // namespace cantoria
