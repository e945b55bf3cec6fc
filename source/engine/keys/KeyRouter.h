#pragma once

#include "engine/Config.h"
#include "engine/EngineSettings.h"
#include "engine/keys/ChordFingering.h"
#include "engine/keys/ChordRule.h"
#include "engine/keys/HeldKeys.h"
#include "engine/keys/MidiEvent.h"
#include "engine/keys/SoundingChord.h"

#include <atomic>
#include <cstdint>
#include <span>

namespace cantoria
{
class VoicePools;

// The MIDI of a block, event by event: notes routed to the melody pool or to the held chord
// keys, from which the chord voices follow; the pedal, the wheel, program change and the
// controllers; split learning; the editor's chord buttons, which join the chord keys here too.
// Plays the voices it is given; holds what the keys did, so that each note-off ends exactly
// what its note-on started.
class KeyRouter
{
public:
    explicit KeyRouter (VoicePools& voicesToPlay);
    KeyRouter (const KeyRouter&) = delete;
    KeyRouter& operator= (const KeyRouter&) = delete;

    // Before playing starts; may be null (controllers and split learning then change nothing).
    void setParameterWriter (ParameterWriter* writer) noexcept { parameterWriter = writer; }

    // Any thread: the next note-on becomes the split point.
    void requestSplitLearn (bool shouldLearn) noexcept { splitLearnPending.store (shouldLearn, std::memory_order_release); }
    bool isSplitLearnPending() const noexcept { return splitLearnPending.load (std::memory_order_acquire); }

    // One thread at a time (the editor's): see OrganEngine::pressPanelChord.
    bool pressPanelChord (int root, ChordKind kind) noexcept;
    bool releasePanelChord() noexcept;

    // Any thread: the chord that sounds, as of the last render.
    SoundingChord getSoundingChord() const noexcept;

    // Any thread: a chord that sounds on hold, with no key down, ends at the next
    // followChordSettings. Hold itself stays as it is set.
    void endChordHold() noexcept { holdEndRequested.store (true, std::memory_order_release); }

    //==============================================================================
    // Audio thread, or a host thread while render does not run: the held chord keys, what
    // every key started, the panel's chord and the controller history forgotten.
    void reset() noexcept;

    // Audio thread. At the start of a block: the panel's requests taken up, and a split-learn
    // request armed for this block's note-ons (until disarmSplitLearn at its end).
    void takePanelRequests (const EngineSettings& settings) noexcept;
    void armSplitLearn() noexcept { learnArmed = splitLearnPending.load (std::memory_order_acquire); }
    void disarmSplitLearn() noexcept { learnArmed = false; }

    // The events of one sample, in order. `settings` follows the parameter changes they cause
    // (controller map, split learn).
    void handleMidi (std::span<const MidiEvent> events, EngineSettings& settings) noexcept;

    // Controllers 120 and 123, program change, panic and reset: the held chord keys, what
    // every key started and the panel's chord are forgotten (the voices are dealt with apart).
    void forgetHeldKeys() noexcept;

    // Audio thread. Settle time, hold and fingering as the settings say now: at the start of a
    // render and after each sample's events, whose controllers may have moved them.
    void followChordSettings (const EngineSettings& settings) noexcept;

    // Audio thread. A chord change waiting for its keys to settle starts this many samples from
    // now (-1: none waits); the render loop advances it as it renders and plays the chord at
    // its sample.
    int samplesUntilSettled() const noexcept { return settleLeft; }
    void advanceSettling (int samples) noexcept
    {
        if (settleLeft >= 0)
            settleLeft = settleLeft > samples ? settleLeft - samples : 0;
    }
    void playSettledChord() noexcept;

    // The chord keys that are down, ascending, duplicates kept.
    std::span<const std::uint8_t> getHeldChordKeys() const noexcept { return { heldChordKeys.begin(), heldChordKeys.end() }; }

    // The notes the chord half plays (chordFor of the held keys, or none once silenced).
    std::span<const std::uint8_t> getChordNotes() const noexcept { return chordNotes.view(); }

private:
    void noteOn (int channel, int key, int velocity, EngineSettings& settings) noexcept;
    void noteOff (int channel, int key, int velocity, const EngineSettings& settings) noexcept;
    void routeNote (int channel, int key, int velocity, bool isNoteOff, const EngineSettings& settings) noexcept;
    bool isPartOfOtherMessage (int channel, int controller, int value) noexcept;
    void handleController (int controller, int value, EngineSettings& settings) noexcept;
    void publishChord (SoundingChord chord) noexcept;
    void resolveChordChange() noexcept;

    // Builds the chord from the held keys (or the panel's seventh) and moves the chord voices
    // to it: notes that leave are released, new ones start (or take back their releasing
    // voice), common ones keep their voice. `restrike` starts every note of it anew.
    void playChord (int velocity, bool restrike = false) noexcept;

    VoicePools& voices;

    // Ascending, duplicates allowed, in fixed storage; keys beyond the cap are dropped.
    HeldKeys<kMaxHeldChordKeys> heldChordKeys;
    ChordNotes chordNotes; // the chord that sounds
    std::uint8_t chordVelocity = 0;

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

    // Chord settle time and hold. A chord change waits settleSamples from its first key
    // (settleLeft counts down, -1: nothing waits); with hold on, lifting keys leaves the chord
    // sounding, and only a key that goes down changes it.
    int settleSamples = 0;
    int settleLeft = -1;
    bool settleRestrike = false;
    bool chordHoldOn = false;
    bool chordKeyPressed = false; // on the current sample
    // With hold on, the chord comes from the keys down at the last key press (or, when they
    // were all lifted on the same sample, from the keys pressed on it): lifting keys never
    // changes it.
    HeldKeys<kMaxHeldChordKeys> latchedKeys;
    HeldKeys<16> pressedKeys; // chord keys pressed on the current sample
    Fingering fingeringMode = Fingering::asTheOrgan;
    std::atomic<bool> holdEndRequested { false };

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

    // Per channel: the controller before (0xff: none yet), and whether an RPN or NRPN number
    // is selected.
    std::uint8_t lastController[16] {};
    bool parameterNumberSelected[16] {};

    ParameterWriter* parameterWriter = nullptr;
    std::atomic<bool> splitLearnPending { false };
    bool learnArmed = false; // the split-learn request as seen at block start
};
} // namespace cantoria
