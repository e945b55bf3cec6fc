#pragma once

#include "engine/Config.h"
#include "engine/EngineSettings.h"
#include "engine/banks/SampleBanks.h"
#include "engine/keys/KeyRouter.h"
#include "engine/keys/MidiEvent.h"
#include "engine/keys/SoundingChord.h"
#include "engine/output/MixBus.h"
#include "engine/voices/VoicePools.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cantoria
{
// The sound engine. Plain C++; the plug-in shell hands it settings, events and output pointers.
// It owns three parts and runs the render loop over them: the voice pools over the sample
// banks (voices/VoicePools.h), the key routing and chords that play them (keys/KeyRouter.h),
// and the mix bus with the effects, gain and tremolo (output/MixBus.h). Every buffer lives
// inside the object (about a megabyte): create it on the heap. The sample banks are shared
// between engines (SampleBanks.h).
class OrganEngine
{
public:
    OrganEngine();
    OrganEngine (const OrganEngine&) = delete;
    OrganEngine& operator= (const OrganEngine&) = delete;

    // Before playing starts; may be null (controllers and split learning then change nothing).
    void setParameterWriter (ParameterWriter* writer) noexcept { keys.setParameterWriter (writer); }

    // The widest lanes the voice render uses (kernels::Lanes: 0 one sample at a time, 1 SSE2,
    // 2 AVX2, 3 AVX-512), at most what the processor has (the result is the same either way);
    // tests and benchmarks lower it to reach each path. Not while render runs.
    void setVoiceLanes (int lanes) noexcept { voices.setLanes (lanes); }
    int getVoiceLanes() const noexcept { return voices.getLanes(); }

    // Not while render runs: the list that each later render fills with the notes it starts
    // and ends (null: none), for MIDI out. The caller clears it between blocks.
    void setNoteOutput (NoteOutList* list) noexcept { voices.setNoteOutput (list); }

    //==============================================================================
    // Host thread, never while render runs.
    void reset (double sampleRate);

    // Host thread, never while render runs: sizes the per-instance buffers (the reverb lines)
    // for the host's rate. Allocates; a later rate change seen in render keeps them.
    void prepare (double sampleRate);

    // Stops every voice and plays the banks of these streams from now on: expanded once per
    // process and shared (sharedSampleBanks). Both streams missing: the banks stay as they were.
    // False when a stream given did not give a bank with recordings (the banks' BankLoad says
    // why; describeBankLoads puts it in words).
    [[nodiscard]] bool loadSampleBanks (const BankStreams& streams);

    // Stops every voice and plays `newBanks` from now on (null: silence). Returns the banks played
    // until now, so that the caller lets go of them outside its lock.
    std::shared_ptr<const SampleBanks> useSampleBanks (std::shared_ptr<const SampleBanks> newBanks) noexcept;

    // Any thread while render does not run; null before the first banks arrive.
    const SampleBanks* sampleBanks() const noexcept { return voices.sampleBanks(); }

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

    // Any thread (the processor while bypassed): a chord that sounds on hold, with no key
    // down, ends at the start of the next render. Hold itself stays as it is set.
    void endChordHold() noexcept { keys.endChordHold(); }

    // Any thread: the next note-on becomes the split point.
    void requestSplitLearn (bool shouldLearn) noexcept { keys.requestSplitLearn (shouldLearn); }
    bool isSplitLearnPending() const noexcept { return keys.isSplitLearnPending(); }

    // One thread at a time (the editor's): the chord buttons. A press plays the chord on
    // `root` (pitch class 0 to 11) through the chord keys' path, major as one key, minor as
    // two, seventh as the five notes root, +4, +7, +10, +12; it replaces an earlier press.
    // The release ends what the press started. Taken up at the start of the next render;
    // false when the request is invalid or the queue is full.
    bool pressPanelChord (int root, ChordKind kind) noexcept { return keys.pressPanelChord (root, kind); }
    bool releasePanelChord() noexcept { return keys.releasePanelChord(); }

    // Any thread: the chord that sounds, as of the last render.
    SoundingChord getSoundingChord() const noexcept { return keys.getSoundingChord(); }

    // The whole hertz the engine plays at for a host rate; 0 for a rate it cannot play at.
    static int usableSampleRate (double sampleRate) noexcept;

    //==============================================================================
    // What the engine holds, read only: the audio thread, or any thread while render does not
    // run (the shell between blocks, tests).

    // The rate of the last reset or render (usableSampleRate of the host's rate).
    int getSampleRateInUse() const noexcept { return voices.getSampleRate(); }

    const VoicePool& getMelodyVoices() const noexcept { return voices.melody(); }
    const VoicePool& getChordVoices() const noexcept { return voices.chord(); }

    // The chord keys that are down, ascending, duplicates kept.
    std::span<const std::uint8_t> getHeldChordKeys() const noexcept { return keys.getHeldChordKeys(); }

    // The notes the chord half plays (chordFor of the held keys, or none once silenced).
    std::span<const std::uint8_t> getChordNotes() const noexcept { return keys.getChordNotes(); }

    // The pitch wheel (0 to 1, 0.5 centred) and the sustain pedal as the MIDI left them.
    float getPitchWheel() const noexcept { return voices.getPitchWheel(); }
    bool isSustainPedalDown() const noexcept { return voices.isSustainPedalDown(); }

    // The tremolo oscillator's phase, 0 after a reset.
    double getTremoloPhase() const noexcept { return mix.getTremoloPhase(); }

private:
    // Drives single operations from outside: the tests that check one on its own (the
    // per-sample reference against the block render, slot search, sample choice) and the
    // benchmarks' voice set-up (EngineProbe.h).
    friend struct EngineProbe;

    // The effect of the panic button, applied on the audio thread.
    void releaseAllVoicesFast() noexcept;

    // The voices of one slice into the mix bus, rendered up to each event's sample; the event
    // then takes effect and the render goes on from there.
    struct EventCursor
    {
        std::size_t next = 0;
        int lastAt = 0; // events never move back in time
    };
    void mixSlice (std::span<const MidiEvent> events, EventCursor& cursor, EngineSettings& settings, int sliceStart,
                   int count, int blockLength) noexcept;

    VoicePools voices;
    KeyRouter keys { voices };
    MixBus mix;

    std::atomic<bool> panicRequested { false };
};
} // namespace cantoria
