#pragma once

#include "effects/Glide.h"

namespace cantoria
{
// The block's settings for the last stage: output gain and tremolo.
struct OutputSettings
{
    float mainOut = 0.7f;      // MAIN_mainout: 0..1 spans -30..+10 dB
    bool tremoloOn = false;    // TREM_tremon
    float tremoloSpeed = 3.0f; // TREM_tremspeed, Hz
    float tremoloDepth = 0.5f; // TREM_tremapm
    bool stereo = false;       // TREM_stereo: the right channel dips when the left one peaks
};

// Output gain, then tremolo, on both working buffers. Every setting glides (gain, depth and
// speed over 20 ms; the tremolo and stereo switches fade over 5 ms), so nothing steps when a
// fader or a switch moves; a setting at rest gives exactly the plain arithmetic.
//
// Audio thread only.
class OutputStage
{
public:
    // Tremolo back to phase 0; the next settings are taken at once.
    void reset() noexcept;

    void process (float* left, float* right, int count, const OutputSettings& settings, double sampleRate) noexcept;

    // MAIN_mainout to a linear gain: the exponent in single precision, the gain rounded to it.
    static float outputGain (float mainOut) noexcept;

    // Tremolo oscillator phase in cycles, 0 to 1; it only advances while the tremolo is heard.
    double tremoloPhase = 0.0;

    // For comparison (tests, benchmarks): kept awake, the stage does all its work whatever it
    // hears. Asleep it gives the same samples.
    void stayAwake (bool awake) noexcept { neverSleep = awake; }
    // Whether the last block was slept through.
    bool isAsleep() const noexcept { return asleep; }

private:
    // Whether silence in both channels would come out as it went in (+0.0): no setting
    // gliding, and gains that keep the sign.
    bool canSleep (const float* left, const float* right, int count, double sampleRate) const noexcept;
    static float tremoloIncrement (float speedHz, double sampleRate) noexcept;
    void tremoloAtRest (float* left, float* right, int count, double sampleRate) noexcept;

    Glide gain, speed, depth;
    Glide tremoloFade; // 0 off .. 1 on
    Glide stereoFade;  // 0 both channels alike .. 1 opposite
    bool neverSleep = false;
    bool asleep = false;
};
} // namespace cantoria
