#pragma once

#include "engine/keys/ChordRule.h"
#include "engine/Config.h"
#include "engine/output/EffectChain.h"
#include "engine/EngineSettings.h"
#include "engine/keys/HeldKeys.h"
#include "engine/keys/MidiEvent.h"
#include "engine/output/OutputStage.h"
#include "engine/banks/SampleBanks.h"
#include "engine/keys/SoundingChord.h"
#include "engine/voices/Voice.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cantoria
{
namespace kernels
{
struct PlainKernels;
}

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

    // Before playing starts; may be null (controllers and split learning then change nothing).
    void setParameterWriter (ParameterWriter* writer) noexcept { parameterWriter = writer; }

    // The widest lanes the voice render uses (kernels::Lanes: 0 one sample at a time, 1 SSE2,
    // 2 AVX2, 3 AVX-512), at most what the processor has (the result is the same either way);
    // tests and benchmarks lower it to reach each path. Not while render runs.
    void setVoiceLanes (int lanes) noexcept { voiceLanes = lanes; }
    int getVoiceLanes() const noexcept { return voiceLanes; }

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
    // Audio thread. Renders `count` samples into `left` and `right` (written, not added); each
    // event takes effect at its own sampleOffset (clamped into the block, never moving back).
    // Null outputs render and discard the block.
    void render (std::span<const MidiEvent> events, const EngineSettings& settings, float* left, float* right,
                 int count) noexcept CANTORIA_NONBLOCKING;

    //==============================================================================
    // Any thread: the panic button. Every voice falls within kFastReleaseSeconds and the held
    // chord keys are forgotten, at the start of the next render.
    void allNotesOff() noexcept { panicRequested.store (true, std::memory_order_release); }

    // Any thread: the next note-on becomes the split point.
    void requestSplitLearn (bool shouldLearn) noexcept { splitLearnPending.store (shouldLearn, std::memory_order_release); }
    bool isSplitLearnPending() const noexcept { return splitLearnPending.load (std::memory_order_acquire); }

    // One thread at a time (the editor's): the chord buttons. A press plays the chord on
    // `root` (pitch class 0 to 11) through the chord keys' path, major as one key, minor as
    // two, seventh as the five notes root, +4, +7, +10, +12; it replaces an earlier press.
    // The release ends what the press started. Taken up at the start of the next render;
    // false when the request is invalid or the queue is full.
    bool pressPanelChord (int root, ChordKind kind) noexcept;
    bool releasePanelChord() noexcept;

    // Any thread: the chord that sounds, as of the last render.
    SoundingChord getSoundingChord() const noexcept;

    // The whole hertz the engine plays at for a host rate; 0 for a rate it cannot play at.
    static int usableSampleRate (double sampleRate) noexcept;

    //==============================================================================
    // What the engine holds, read only: the audio thread, or any thread while render does not
    // run (the shell between blocks, tests).

    // The rate of the last reset or render (usableSampleRate of the host's rate).
    int getSampleRateInUse() const noexcept { return storedSampleRate; }

    const VoicePool& getMelodyVoices() const noexcept { return melodyVoices; }
    const VoicePool& getChordVoices() const noexcept { return chordVoices; }

    // The chord keys that are down, ascending, duplicates kept.
    std::span<const std::uint8_t> getHeldChordKeys() const noexcept { return { heldChordKeys.begin(), heldChordKeys.end() }; }

    // The notes the chord half plays (chordFor of the held keys, or none once silenced).
    std::span<const std::uint8_t> getChordNotes() const noexcept { return chordNotes.view(); }

    // The pitch wheel (0 to 1, 0.5 centred) and the sustain pedal as the MIDI left them.
    float getPitchWheel() const noexcept { return pitchWheel; }
    bool isSustainPedalDown() const noexcept { return sustainPedal; }

    // The tremolo oscillator's phase, 0 after a reset.
    double getTremoloPhase() const noexcept { return output.tremoloPhase; }

private:
    // Drives single operations from outside: the tests that check one on its own (the
    // per-sample reference against the block render, slot search, sample choice) and the
    // benchmark's voice set-up. Declared here, defined only where it is used.
    friend struct EngineProbe;

    int voiceLanes = 0;

    //==============================================================================
    // The engine's operations, on the audio thread.
    void startNote (VoicePool& pool, int note, int velocity) noexcept;
    int findVoiceSlot (VoicePool& pool, int note) noexcept;
    int chooseSample (int note, int velocity) const noexcept;
    void releaseNote (VoicePool& pool, int note) noexcept;
    void clearVoices (VoicePool& pool) noexcept;

    // One sample of one voice, the reference form of what renderVoices does block-wise.
    // `bank` is kLeftBank or kRightBank.
    void advanceEnvelope (Voice& voice, float attack, float decay, float sustain, float release) noexcept;
    void renderVoiceChannel (Voice& voice, float& destination, int bank) noexcept;

    // Writes the mix of every sounding voice over `count` samples (at most kMaxBlock) into the
    // two buffers, voice by voice: the same sums as the per-sample loop over all slots.
    void renderVoices (const EngineSettings& settings, StereoOut out, int count) noexcept;

    // renderVoices with the sustain level gliding to a new value over kLevelGlideSeconds
    // instead of stepping: while it glides, the block goes in short steps of the level.
    void renderVoicesGliding (const EngineSettings& settings, StereoOut out, int count) noexcept;

    // `settings` follows the parameter changes the events cause (controller map, split learn).
    void handleMidi (std::span<const MidiEvent> events, EngineSettings& settings) noexcept;
    void updateChord (std::uint8_t note, int velocity, bool isNoteOff) noexcept;

    // Builds the chord from the held keys (or the panel's seventh) and moves the chord voices
    // to it: notes that leave are released, new ones start (or take back their releasing
    // voice), common ones keep their voice. `restrike` starts every note of it anew.
    void playChord (int velocity, bool restrike = false) noexcept;

    // A note that comes back while its voice is still releasing (not fading fast) takes that
    // voice back: it rises again from its present level (through the attack; an attack of 0
    // rises over kFastReleaseSeconds) and reads on, with no new onset.
    // False when the pool has no such voice.
    bool retakeNote (VoicePool& pool, int note) noexcept;

    // Controllers 120 and 123, program change, panic and reset: the held chord keys, what
    // every key started and the panel's chord are forgotten (the voices are dealt with apart).
    void forgetHeldKeys() noexcept;
    void handleController (int controller, int value, EngineSettings& settings) noexcept;

    // The effect of the panic button, applied on the audio thread.
    void releaseAllVoicesFast() noexcept;

    //==============================================================================
    VoicePool melodyVoices;
    VoicePool chordVoices;

    // Ascending, duplicates allowed, in fixed storage; keys beyond the cap are dropped.
    HeldKeys<kMaxHeldChordKeys> heldChordKeys;
    ChordNotes chordNotes; // the chord that sounds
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

    // RenderLoop.cpp
    void renderSlice (const EngineSettings& settings, const OutputSettings& outputSettings, float* left, float* right,
                      int count) noexcept;

    // Voices.cpp
    void startVoice (Voice& voice, int note, int velocity, int sampleIndex) noexcept;

    // MidiHandling.cpp
    void noteOn (int channel, int key, int velocity, EngineSettings& settings) noexcept;
    void noteOff (int channel, int key, int velocity, const EngineSettings& settings) noexcept;
    void routeNote (int channel, int key, int velocity, bool isNoteOff, const EngineSettings& settings) noexcept;
    bool isPartOfOtherMessage (int channel, int controller, int value) noexcept;
    void takePanelRequests (const EngineSettings& settings) noexcept;
    void publishChord (SoundingChord chord) noexcept;
    void resolveChordChange() noexcept;

    // RenderLoop.cpp: the voices of one slice, in segments between its events.
    struct EventCursor
    {
        std::size_t next = 0;
        int lastAt = 0; // events never move back in time
    };
    void mixSlice (std::span<const MidiEvent> events, EventCursor& cursor, EngineSettings& settings, int sliceStart,
                   int count, int blockLength) noexcept;

    // What each key's note-on started, so that its note-off ends exactly that whatever the
    // routing parameters did in between. Index: channel (0 to 15) * 128 + key.
    struct KeyRecord
    {
        std::int16_t melodyNote = 0;
        bool melody = false;
        std::uint8_t chordNote = 0;
        bool chordHeld = false;   // once, however often the key was struck
        bool struckAgain = false; // on the current sample, while held
        std::uint8_t againVelocity = 0;
    };
    KeyRecord keyRecords[16 * 128] {};

    // What the events of the current sample did: the chord keys changed (the chord is resolved
    // once after all of them), and which held keys were struck again.
    bool chordChangePending = false;
    static constexpr int kMaxStruckAgain = 64; // more on one sample are taken as held on
    std::uint16_t struckAgainKeys[kMaxStruckAgain] {};
    int struckAgainCount = 0;

    // The panel's press: the chord keys it added, or the seventh it plays.
    struct PanelChord
    {
        std::uint8_t keys[2] {};
        int keyCount = 0;
        bool seventh = false;
        std::uint8_t seventhRoot = 0;
    };
    PanelChord panelChord;

    // Single writer (the editor), single reader (render): one byte per request.
    std::uint8_t panelRequests[kPanelRequestQueue] {};
    std::atomic<unsigned> panelWrite { 0 }, panelRead { 0 };
    std::atomic<std::uint16_t> soundingChord { 0 };

    // Per channel: the controller before, and whether an RPN or NRPN number is selected.
    std::uint8_t lastController[16] {};
    bool parameterNumberSelected[16] {};

    // VoiceRender.cpp. Envelope steps of the current block, single precision as the envelope
    // arithmetic.
    struct EnvelopeSteps
    {
        float attack = 0, decay = 0, sustain = 0, release = 0;
        float attackStep = 0, decayStep = 0, releaseStep = 0, fastReleaseStep = 0, changeoverStep = 0;
    };
    EnvelopeSteps envelopeSteps (float attack, float decay, float sustain, float release) const noexcept;

    int runEnvelope (Voice& voice, int count, bool& constant, float* levels) noexcept;
    void readVoice (Voice& voice, double step, const kernels::PlainKernels& kernels, float* const* outputs, int count) noexcept;
    // readVoice after the envelope: `samples` levels in levelBuffer, or one when `constant`.
    void readChannels (Voice& voice, double step, const kernels::PlainKernels& kernels, float* const* outputs, int samples,
                       bool constant) noexcept;

    // Read only; the reference count changes on host threads only (useSampleBanks).
    std::shared_ptr<const SampleBanks> banks;

    ParameterWriter* parameterWriter = nullptr;
    std::atomic<bool> panicRequested { false };
    bool learnArmed = false; // the split-learn request as seen at block start

    EnvelopeSteps blockSteps;
    Glide sustainLevel; // Voices.cpp
    float levelBuffer[kMaxBlock] {}; // one voice's gain times envelope over the block
};
} // namespace cantoria
