#pragma once

#include "engine/output/EffectChain.h"

namespace cantoria
{
// The values of the host parameters that the engine reads, taken by the shell before a block.
// Integer parameters arrive rounded and switches as bools (on from 0.5). Defaults are the
// parameters' defaults.
struct EngineSettings
{
    double sampleRate = 44100.0; // the host's rate, as the host reports it

    // Envelope, shared by both pools (ADSR_*_high).
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.01f;

    // Keyboard halves.
    bool splitActive = true;
    int splitNote = 65;
    int lowChannel = 2;  // chords
    int highChannel = 1; // melody
    int transpose = 0;
    int octaveLow = 0;
    int octaveHigh = 0;
    float chordVolume = 1.0f;

    // Output gain and tremolo.
    float mainOut = 0.7f;
    bool tremOn = false;
    float tremSpeed = 3.0f;
    float tremAmplitude = 0.5f;
    bool tremStereo = false;

    // Tuning: the pitch of A4 in hertz; 440 plays the banks as they are tuned.
    float a4Reference = 440.0f;

    // The swell pedal (controller 11 by default): 1 open, 0 closed. It sets the level before
    // the effects and darkens the treble as it closes (Swell.h).
    float swell = 1.0f;

    // Chord half. A chord change waits until its keys have settled for this long (ms; 0: at
    // once, as the organ always did); hold keeps the last chord after the keys are lifted;
    // fingering says how keys make chords (ChordFingering.h).
    int chordSettleMs = 0;
    bool chordHold = false;
    int fingering = 0;

    EffectSettings effects;
};

// The shell's side of the MIDI messages that change host parameters: the controller map and
// split learning. Audio thread, inside the render call; an implementation must neither block
// nor allocate. After writing, it brings `settings` up to date with the parameters, so that the
// rest of the block follows the change.
class ParameterWriter
{
public:
    // A controller other than the pedal (120 and 123 included).
    virtual void controllerMoved (int controller, int value, EngineSettings& settings) noexcept = 0;

    // Split learning took `key` as the new split note.
    virtual void splitNoteLearned (int key, EngineSettings& settings) noexcept = 0;

protected:
    ~ParameterWriter() = default;
};
} // namespace cantoria
