#pragma once

#include "effects/Glide.h"
#include "engine/Config.h"
#include "engine/EngineSettings.h"
#include "engine/banks/SampleBanks.h"
#include "engine/voices/NoteOut.h"
#include "engine/voices/Voice.h"

#include <memory>

namespace cantoria
{
namespace kernels
{
struct PlainKernels;
}

// The two voice pools (melody and chord) over the sample banks: starting, taking back and
// releasing notes, the envelope, and the render of every sounding voice into the mix. The pitch
// wheel and the sustain pedal are kept here, where the voices play with them.
//
// VoicePools.cpp holds the slots, the envelope and the per-sample reference; VoiceRender.cpp
// the block-wise render over VoiceKernels.h, which gives the reference's bits.
class VoicePools
{
public:
    VoicePools();

    // The widest lanes the render uses (kernels::Lanes), at most what the processor has.
    void setLanes (int lanes) noexcept { voiceLanes = lanes; }
    int getLanes() const noexcept { return voiceLanes; }

    // Host thread, never while render runs: every voice silent, the pedal up, the sustain level
    // taken at once from now on, at `sampleRate` (0: unusable, nothing plays).
    void reset (int sampleRate) noexcept;

    // Host thread, never while render runs: stops every voice and plays `newBanks` from now on.
    // Returns the banks played until now.
    std::shared_ptr<const SampleBanks> useBanks (std::shared_ptr<const SampleBanks> newBanks) noexcept;
    const SampleBanks* sampleBanks() const noexcept { return banks.get(); }

    int getSampleRate() const noexcept { return sampleRate; }

    VoicePool& melody() noexcept { return melodyVoices; }
    VoicePool& chord() noexcept { return chordVoices; }
    const VoicePool& melody() const noexcept { return melodyVoices; }
    const VoicePool& chord() const noexcept { return chordVoices; }

    //==============================================================================
    // Audio thread.
    void startNote (VoicePool& pool, int note, int velocity) noexcept;
    void releaseNote (VoicePool& pool, int note) noexcept;
    void clearVoices (VoicePool& pool) noexcept;
    void clearAll() noexcept;

    // Every voice of both pools to its release; `fast` ones fall within kFastReleaseSeconds
    // whatever the pedal does.
    void releaseAll (bool fast) noexcept;

    // A note that comes back while its voice is still releasing (not fading fast) takes that
    // voice back: it rises again from its present level (through the attack; an attack of 0
    // rises over kFastReleaseSeconds) and reads on, with no new onset.
    // False when the pool has no such voice.
    bool retakeNote (VoicePool& pool, int note) noexcept;

    // The pitch wheel (0 to 1, 0.5 centred) and the sustain pedal.
    void setPitchWheel (float wheel) noexcept { pitchWheel = wheel; }
    float getPitchWheel() const noexcept { return pitchWheel; }
    void setSustainPedal (bool down) noexcept
    {
        if (sustainPedal && ! down)
            noteOut.pedalLifted();
        sustainPedal = down;
    }
    bool isSustainPedalDown() const noexcept { return sustainPedal; }

    // MIDI out: the notes started and ended from now on go into `list` (null: none), each at the
    // sample last set (that of the events being handled).
    void setNoteOutput (NoteOutList* list) noexcept { noteOut.attach (list); }
    void setNoteTime (int sampleOffset) noexcept { noteOut.setTime (sampleOffset); }

    // Writes the mix of every sounding voice over `count` samples (at most kMaxBlock) into the
    // two buffers, with the sustain level gliding to a new value over kLevelGlideSeconds
    // instead of stepping: while it glides, the block goes in short steps of the level.
    void render (const EngineSettings& settings, StereoOut out, int count) noexcept;

private:
    friend struct EngineProbe;

    int findVoiceSlot (VoicePool& pool, int note) noexcept;
    int chooseSample (int note, int velocity) const noexcept;
    void startVoice (Voice& voice, int note, int velocity, int sampleIndex) noexcept;

    // One sample of one voice, the reference form of what renderVoices does block-wise.
    // `bank` is kLeftBank or kRightBank.
    void advanceEnvelope (Voice& voice, float attack, float decay, float sustain, float release) noexcept;
    void renderVoiceChannel (Voice& voice, float& destination, int bank) noexcept;

    // render at one sustain level: voice by voice, the same sums as the per-sample loop over
    // all slots.
    void renderVoices (const EngineSettings& settings, StereoOut out, int count) noexcept;

    // Envelope steps of the current block, single precision as the envelope arithmetic.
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

    VoicePool melodyVoices;
    VoicePool chordVoices;

    // Read only; the reference count changes on host threads only (useBanks).
    std::shared_ptr<const SampleBanks> banks;

    int voiceLanes = 0;
    int sampleRate = 44100; // 0 while the host's rate is unusable
    float envelopeTimeScale = 3.0f; // seconds per unit of attack, decay and release
    float pitchWheel = 0.5f;
    float tuningRatio = 1.0f; // the A4 reference over 440 Hz, for the pitch of every voice (VoiceRender.cpp)
    bool sustainPedal = false;

    // Told where notes start, are taken back and end, and where every note ends.
    NoteOutTracker noteOut;
    NotePart partOf (const VoicePool& pool) const noexcept { return &pool == &chordVoices ? NotePart::chord : NotePart::melody; }

    EnvelopeSteps blockSteps;
    Glide sustainLevel;
    float levelBuffer[kMaxBlock] {}; // one voice's gain times envelope over the block
};
} // namespace cantoria
