#pragma once

#include "engine/Config.h"
#include "engine/EffectChain.h"
#include "engine/EngineSettings.h"
#include "engine/HeldKeys.h"
#include "engine/MidiEvent.h"
#include "engine/OutputStage.h"
#include "engine/SampleBanks.h"
#include "engine/Voice.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cantoria
{
// The sound engine: sample banks, voice pools, MIDI handling, render loop and effect chain.
// Plain C++; the plug-in shell hands it settings, events and output pointers. Every buffer
// lives inside the object (about a megabyte): create it on the heap. The sample banks are
// shared between engines (SampleBanks.h).
//
// Where things are: RenderLoop.cpp (render, reset, banks), MidiHandling.cpp (events, chords),
// Voices.cpp (slots and envelope, the per-sample reference), VoiceRender.cpp (the block-wise
// voice render) over VoiceKernels.h (the SIMD kernels).
class OrganEngine
{
public:
    OrganEngine();
    OrganEngine (const OrganEngine&) = delete;
    OrganEngine& operator= (const OrganEngine&) = delete;

    // Whether the voice render may use the processor's AVX2 lanes (the result is the same either
    // way); tests switch it off to check the other path.
    bool wideLanes = false;

    // Before playing starts; may be null (controllers and split learning then change nothing).
    void setParameterWriter (ParameterWriter* writer) noexcept { parameterWriter = writer; }

    //==============================================================================
    // Host thread, never while render runs.
    void reset (double sampleRate);

    // Host thread, never while render runs: sizes the per-instance buffers (the reverb lines)
    // for the host's rate. Allocates; a later rate change seen in render keeps them.
    void prepare (double sampleRate);

    // Stops every voice and plays the banks of these streams from now on: expanded once per
    // process and shared (sharedSampleBanks). Both streams missing: the banks stay as they were.
    bool loadSampleBanks (const BankStreams& streams);

    // Stops every voice and plays `newBanks` from now on (null: silence). Returns the banks played
    // until now, so that the caller lets go of them outside its lock.
    std::shared_ptr<const SampleBanks> useSampleBanks (std::shared_ptr<const SampleBanks> newBanks) noexcept;

    // Any thread while render does not run; null before the first banks arrive.
    const SampleBanks* sampleBanks() const noexcept { return banks.get(); }

    //==============================================================================
    // Audio thread. Applies `events` at the block's start, then renders `count` samples into
    // `left` and `right` (written, not added). Null outputs render and discard the block.
    void render (std::span<const MidiEvent> events, const EngineSettings& settings, float* left, float* right,
                 int count) noexcept CANTORIA_NONBLOCKING;

    //==============================================================================
    // Any thread: the panic button. Every voice falls within kFastReleaseSeconds and the held
    // chord keys are forgotten, at the start of the next render.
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
    void renderVoices (const EngineSettings& settings, float* right, float* left, int count) noexcept;

    // `settings` follows the parameter changes the events cause (controller map, split learn).
    void handleMidi (std::span<const MidiEvent> events, EngineSettings& settings) noexcept;
    void updateChord (std::uint8_t note, int velocity, bool isNoteOff) noexcept;
    void handleController (int controller, int value, EngineSettings& settings) noexcept;

    // The effect of the panic button, applied on the audio thread.
    void releaseAllVoicesFast() noexcept;

    static int usableSampleRate (double sampleRate) noexcept;

    //==============================================================================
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

    float mixLeft[kMaxBlock] {};
    float mixRight[kMaxBlock] {};

    EffectChain effects;
    OutputStage output; // output gain and tremolo, with the tremolo's phase

private:
    // RenderLoop.cpp
    void renderSlice (const EngineSettings& settings, const OutputSettings& outputSettings, float* left, float* right,
                      int count) noexcept;

    // Voices.cpp
    void startVoice (Voice& voice, int note, int velocity, int sampleIndex) noexcept;

    // MidiHandling.cpp
    void noteOn (int channel, int key, int velocity, EngineSettings& settings) noexcept;
    void noteOff (int channel, int key, int velocity, const EngineSettings& settings) noexcept;
    void routeNote (int channel, int key, int velocity, bool isNoteOff, const EngineSettings& settings) noexcept;

    // VoiceRender.cpp. Envelope steps of the current block, single precision as the envelope
    // arithmetic.
    struct EnvelopeSteps
    {
        float attack = 0, decay = 0, sustain = 0, release = 0;
        float attackStep = 0, decayStep = 0, releaseStep = 0, fastReleaseStep = 0;
    };
    EnvelopeSteps envelopeSteps (float attack, float decay, float sustain, float release) const noexcept;
    void renderVoiceBlock (Voice& voice, float* pairs, int count, double step) noexcept;
    int runEnvelope (Voice& voice, int count, bool& constant) noexcept;

    // Read only; the reference count changes on host threads only (useSampleBanks).
    std::shared_ptr<const SampleBanks> banks;

    ParameterWriter* parameterWriter = nullptr;
    std::atomic<bool> panicRequested { false };
    bool learnArmed = false; // the split-learn request as seen at block start

    EnvelopeSteps blockSteps;
    double envelopeBuffer[kMaxBlock] {};
    float mixPairs[2 * kMaxBlock] {}; // right and left interleaved while the voices are added
};
} // namespace cantoria
