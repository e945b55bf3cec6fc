// What players of real organs ask for: the A4 reference, the swell pedal, chords that settle,
// chord hold and the fingering modes, through the engine's API.

#include "EngineTestSupport.h"

#include "engine/keys/ChordFingering.h"
#include "engine/output/Swell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
// The header a voice reads, found by where it reads from.
const SampleHeader* headerOf (const OrganEngine& e, const Voice& v)
{
    const auto& bank = e.sampleBanks()->rightBank;
    for (int i = 0; i < bank.count; ++i)
        if (bank.headers[i].data == v.start[kRightBank])
            return &bank.headers[i];
    return nullptr;
}

const Voice* soundingVoice (const VoicePool& pool, int note)
{
    for (const auto& v : pool)
        if (v.active && v.note == note)
            return &v;
    return nullptr;
}

// Every header of both banks holds the same sine of `period` frames, looped over a whole number
// of periods so that the loop joins without a step.
void fillWithSine (OrganEngine& e, int period)
{
    for (auto* bank : { &banksOf (e).leftBank, &banksOf (e).rightBank })
    {
        for (int i = 0; i < bank->count; ++i)
        {
            auto& h = bank->headers[i];
            const int periods = (h.length - 64) / period;
            h.loopLength = periods * period;
            h.length = h.loopLength;
            for (int f = 0; f < h.length + 2; ++f)
                h.data[f] = (std::int16_t) std::lround (900.0 * std::sin (2.0 * std::numbers::pi * f / period));
        }
    }
}

double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (to - from) + 1e-30);
}

// The largest second difference: a gain that steps shows as a spike far above a smooth signal's.
double largestBend (const std::vector<float>& x, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from + 2; i < to; ++i)
        worst = std::max (worst, std::abs ((double) x[i] - 2.0 * x[i - 1] + x[i - 2]));
    return worst;
}

// Answers controller 11 as the shell's default map does: the swell follows it.
struct SwellWriter final : ParameterWriter
{
    void controllerMoved (int controller, int value, EngineSettings& settings) noexcept override
    {
        if (controller == 11)
            settings.swell = (float) value / 127.0f;
    }
    void splitNoteLearned (int, EngineSettings&) noexcept override {}
};
} // namespace

//==============================================================================
TEST (Tuning, A4ReferenceHoldsToATenthOfACentAcrossTheKeyboardAtEveryRate)
{
    // The step a voice reads its recording with, measured from how far it has read, against
    // the pitch it should have: the banks' calibration (their recordings stand at A4 = 454 Hz
    // by their root notes) moved to the reference.
    double worst = 0.0;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const float a4 : { 415.0f, 440.0f, 466.0f })
        {
            EngineSettings s;
            s.splitActive = false; // channel 1 plays the melody only
            s.lowChannel = 2;
            s.a4Reference = a4;
            EngineRig rig (s, rate);
            rig.engine->useSampleBanks (makeTestBanks (60000, 700));

            for (int note = 21; note <= 108; note += 5)
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, A4 " + std::to_string (a4) + ", note " + std::to_string (note));
                rig.play ({ on (note) }, 0);
                constexpr int span = 4096;
                rig.play ({}, span);

                const auto* voice = soundingVoice (rig.engine->getMelodyVoices(), note);
                ASSERT_NE (voice, nullptr);
                const auto* header = headerOf (*rig.engine, *voice);
                ASSERT_NE (header, nullptr);

                const double step = framesOf (voice->position[kRightBank]) / span;
                const double wanted = std::pow (2.0, (note - header->rootNote) / 12.0) * a4 / 454.0 / (rate * header->samplePeriod);
                const double cents = 1200.0 * std::log2 (step / wanted);
                EXPECT_LT (std::abs (cents), 0.1);
                worst = std::max (worst, std::abs (cents));

                rig.play ({ message (0xb0, 120) }, 1024);
            }
        }
    }

    RecordProperty ("worstCents", std::to_string (worst));
}

//==============================================================================
TEST (Swell, ControllerElevenRampsWithoutZipperNoise)
{
    // A held note of a pure sine; the pedal closes from 126 to 0, one controller message per
    // 64-sample block as a pedal sends them, stays closed for a while, then opens again. The level glides:
    // its smallest steps never show as spikes in the waveform's curvature, which a gain
    // that stepped with each message would put there.
    constexpr int rate = 48000;
    constexpr int block = 64;
    auto run = [&] (bool pedal)
    {
        EngineRig rig;
        SwellWriter writer;
        rig.engine->setParameterWriter (&writer);
        fillWithSine (*rig.engine, 100);
        std::vector<float> out;
        std::vector<float> left (block), right (block);

        for (int b = 0; b < 3 * rate / block; ++b)
        {
            std::vector<MidiEvent> events;
            if (b == 0)
                events.push_back (on (72));
            const int t = b - rate / block / 4; // a quarter of a second steady first
            if (pedal && t >= 0 && t < 454)
                events.push_back (message (0xb0, 11, t < 127 ? 126 - t : t < 327 ? 0 : t - 327));
            rig.engine->render (events, rig.settings, left.data(), right.data(), block);
            out.insert (out.end(), right.begin(), right.end());
        }
        return out;
    };

    const auto steady = run (false);
    const auto swelled = run (true);
    const size_t from = rate / 8;
    const double steadyBend = largestBend (steady, from, steady.size());
    const double swellBend = largestBend (swelled, from, swelled.size());
    RecordProperty ("steadyBend", std::to_string (steadyBend));
    RecordProperty ("swellBend", std::to_string (swellBend));
    EXPECT_LE (swellBend, steadyBend * 1.05);

    // The pedal did close: while it stays closed nothing is heard.
    EXPECT_LT (rmsDb (swelled, (size_t) (0.55 * rate), (size_t) (0.56 * rate)), rmsDb (steady, from, 2 * from) - 60.0);

    // The same sweep as steps of the gain at each message would be caught.
    std::vector<float> stepped (steady);
    for (size_t i = rate / 4; i < (size_t) (rate / 4 + 127 * block); ++i)
    {
        const float s = (float) (126 - (int) ((i - rate / 4) / block)) / 127.0f;
        stepped[i] *= Swell::gainOf (s);
    }
    EXPECT_GT (largestBend (stepped, from, stepped.size()), steadyBend * 1.5);
}

TEST (Swell, LevelFollowsExpressionAndTheTrebleDarkens)
{
    // A low and a high sine, the pedal at rest in three places: the level follows MIDI's
    // expression curve, and the treble falls a further 6 dB by the time the pedal is closed.
    struct Case
    {
        float swell;
        double levelDb; // 40 log10 (swell)
    };
    for (const int period : { 100, 8 }) // about 465 Hz and 5.8 kHz at note 60
    {
        auto levelAt = [&] (float swell)
        {
            EngineSettings s;
            s.swell = swell;
            EngineRig rig (s);
            fillWithSine (*rig.engine, period);
            rig.render ({ on (60) }, 48000);
            return rmsDb (rig.right, 24000, 48000);
        };

        const double open = levelAt (1.0f);
        for (const auto c : { Case { 0.75f, 40.0 * std::log10 (0.75) }, Case { 0.5f, 40.0 * std::log10 (0.5) } })
        {
            const double darkening = period == 8 ? -Swell::kClosedTrebleDb * (1.0 - c.swell) : 0.0;
            SCOPED_TRACE ("period " + std::to_string (period) + ", swell " + std::to_string (c.swell));
            // A first-order shelf: a little less than the full cut at 5.8 kHz, a little at 465 Hz.
            EXPECT_NEAR (levelAt (c.swell) - open, c.levelDb + darkening, 1.0);
        }
    }
}

//==============================================================================
namespace
{
// Chord keys (channel 2, split off) struck at the given samples, rendered in blocks of 64;
// returns every chord the chord voices held after a block, in order, without repeats, and the
// notes that ever sounded.
struct ChordTrace
{
    std::vector<std::vector<int>> chords;
    std::set<int> everSounded;
    std::vector<int> melodyStartedAt; // block in which each melody note was first heard
};

ChordTrace trace (int settleMs, const std::vector<std::pair<int, MidiEvent>>& performance, int length, bool hold = false)
{
    EngineSettings s;
    s.splitActive = false;
    s.chordHold = hold;
    EngineRig rig (s);
    rig.settings.chordSettleMs = settleMs;
    ChordTrace t;

    for (int at = 0; at < length; at += 64)
    {
        std::vector<MidiEvent> events;
        for (const auto& [when, e] : performance)
            if (when >= at && when < at + 64)
                events.push_back (message (e.status, e.data1, e.data2, when - at));

        rig.play (events, 64);
        const auto chord = rig.chord();
        if (t.chords.empty() || t.chords.back() != chord)
            t.chords.push_back (chord);
        t.everSounded.insert (chord.begin(), chord.end());
        if (! heldNotes (rig.engine->getMelodyVoices()).empty() && t.melodyStartedAt.empty())
            t.melodyStartedAt.push_back (at);
    }
    return t;
}

using Chords = std::vector<std::vector<int>>;
} // namespace

TEST (ChordSettle, TwoKeysFifteenMillisecondsApartMakeOneMinorChord)
{
    // C and D on the chord channel, 15 ms (720 samples) apart: the organ's rule makes the two
    // keys a C minor. A melody note on channel 1 with the first key.
    const std::vector<std::pair<int, MidiEvent>> performance { { 0, on (48, 2) }, { 0, on (79, 1) }, { 720, on (50, 2) } };

    // Settle time 0: today's sequence, a C major at once, then the minor.
    const auto now = trace (0, performance, 4096);
    EXPECT_EQ (now.chords, (Chords { { 48, 52, 55, 60 }, { 48, 51, 55, 60 } }));

    // 20 ms: nothing until the keys have settled, then the minor alone; the melody never waits.
    const auto settled = trace (20, performance, 4096);
    EXPECT_EQ (settled.chords, (Chords { {}, { 48, 51, 55, 60 } }));
    EXPECT_EQ (settled.everSounded.count (52), 0u) << "the major third never sounded";
    EXPECT_EQ (settled.melodyStartedAt, std::vector<int> { 0 });
}

TEST (ChordSettle, TheChordStartsAtItsOwnSampleAndLiftedKeysEndItAtOnce)
{
    EngineSettings s;
    s.splitActive = false;
    EngineRig rig (s);
    rig.settings.chordSettleMs = 20; // 960 samples at 48 kHz

    rig.play ({ message (0x91, 48, 100, 10) }, 64);
    rig.play ({}, 960); // the chord is due at sample 970
    const auto* voice = soundingVoice (rig.engine->getChordVoices(), 48);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->age, 1024 - 970) << "started at its own sample, inside a block";

    // Both keys of a minor lifted 10 ms apart: the chord ends with the first key up alone
    // waiting and the second ending everything, with no major on the way.
    rig.play ({ on (50, 2) }, 2048);
    ASSERT_EQ (rig.chord(), (std::vector<int> { 48, 51, 55, 60 }));
    rig.play ({ off (50, 2) }, 480);
    EXPECT_EQ (rig.chord(), (std::vector<int> { 48, 51, 55, 60 })) << "still settling";
    rig.play ({ off (48, 2) }, 1);
    EXPECT_TRUE (rig.chord().empty());
    rig.play ({}, 2048);
    EXPECT_TRUE (rig.chord().empty());
}

//==============================================================================
TEST (ChordHold, HoldsAcrossChordChangesUntilSwitchedOffOrSilenced)
{
    EngineSettings s;
    s.splitActive = false;
    s.chordSettleMs = 0;
    s.chordHold = true;
    EngineRig rig (s);
    using Notes = std::vector<int>;

    // C minor, lifted one key at a time: it stays a C minor (lifting never changes a held chord).
    rig.play ({ on (48, 2), on (50, 2) });
    rig.play ({ off (50, 2) });
    rig.play ({ off (48, 2) });
    EXPECT_EQ (rig.chord(), (Notes { 48, 51, 55, 60 }));
    EXPECT_EQ (rig.engine->getSoundingChord(), (SoundingChord { 0, ChordKind::minor }));

    // The next chord replaces it and is held in turn; the melody and pedal play on.
    rig.play ({ on (53, 2) });
    EXPECT_EQ (rig.chord(), (Notes { 53, 57, 60, 65 }));
    rig.play ({ off (53, 2), on (84, 1) });
    EXPECT_EQ (rig.chord(), (Notes { 53, 57, 60, 65 }));
    EXPECT_EQ (heldNotes (rig.engine->getMelodyVoices()), Notes { 84 });

    // Whatever ends it.
    struct Ending
    {
        const char* name;
        std::function<void (EngineRig&)> end;
    };
    const Ending endings[] {
        { "hold switched off", [] (EngineRig& r) { r.settings.chordHold = false; r.play ({}); } },
        { "panic", [] (EngineRig& r) { r.engine->allNotesOff(); r.play ({}); } },
        { "All Sound Off", [] (EngineRig& r) { r.play ({ message (0xb0, 120) }); } },
        { "All Notes Off", [] (EngineRig& r) { r.play ({ message (0xb1, 123) }); } },
        { "bypass", [] (EngineRig& r) { r.engine->endChordHold(); r.play ({}); } },
    };
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.name);
        rig.settings.chordHold = true;
        rig.play ({ on (55, 2) });
        rig.play ({ off (55, 2) });
        ASSERT_EQ (rig.chord(), (Notes { 55, 59, 62, 67 }));
        ending.end (rig);
        EXPECT_TRUE (rig.chord().empty());
        EXPECT_EQ (rig.engine->getSoundingChord().kind, ChordKind::none);

        // Hold is still set (but the switch): the next chord is held again.
        rig.play ({ on (48, 2), off (48, 2) });
        rig.play ({});
        EXPECT_EQ (rig.chord().empty(), ! rig.settings.chordHold);
        rig.play ({ message (0xb0, 120) });
    }

    // Keys still down when hold goes off: the chord follows them.
    rig.settings.chordHold = true;
    rig.play ({ on (48, 2), on (50, 2) });
    rig.play ({ off (50, 2) });
    EXPECT_EQ (rig.chord(), (Notes { 48, 51, 55, 60 }));
    rig.settings.chordHold = false;
    rig.play ({});
    EXPECT_EQ (rig.chord(), (Notes { 48, 52, 55, 60 }));
}

//==============================================================================
TEST (Fingering, ChordsOfEachModeFromTheirKeys)
{
    using K = ChordKind;
    struct Case
    {
        Fingering mode;
        std::vector<std::uint8_t> keys;
        std::vector<int> notes;
        SoundingChord name;
    };
    const auto M = Fingering::asTheOrgan, S = Fingering::singleFinger, F = Fingering::fingered;
    const Case cases[] {
        // As the organ: one key major, two minor on the lower, three as played.
        { M, { 48 }, { 48, 52, 55, 60 }, { 0, K::major } },
        { M, { 48, 50 }, { 48, 51, 55, 60 }, { 0, K::minor } },
        { M, { 52, 55, 60 }, { 52, 55, 60, 64 }, { 0, K::major } },
        { M, { 48, 49, 50 }, { 48, 49, 50, 60 }, { 0, K::asPlayed } },
        // Single finger: the highest key is the root; a black key below makes it minor, a
        // white one a seventh, both a minor seventh.
        { S, { 48 }, { 48, 52, 55, 60 }, { 0, K::major } },
        { S, { 46, 48 }, { 48, 51, 55, 60 }, { 0, K::minor } },
        { S, { 45, 48 }, { 48, 52, 55, 58, 60 }, { 0, K::seventh } },
        { S, { 44, 45, 48 }, { 48, 51, 55, 58, 60 }, { 0, K::minorSeventh } },
        { S, { 40, 43 }, { 43, 47, 50, 53, 55 }, { 7, K::seventh } },
        { S, { 36, 48 }, { 48, 52, 55, 58, 60 }, { 0, K::seventh } },
        // Fingered: any inversion, voiced from the root at or below the lowest key.
        { F, { 52, 55, 60 }, { 48, 52, 55, 60 }, { 0, K::major } },
        { F, { 55, 58, 62 }, { 55, 58, 62, 67 }, { 7, K::minor } },
        { F, { 51, 55, 60 }, { 48, 51, 55, 60 }, { 0, K::minor } },
        { F, { 52, 55, 58, 60 }, { 48, 52, 55, 58, 60 }, { 0, K::seventh } },
        { F, { 46, 48, 51, 55 }, { 36, 39, 43, 46, 48 }, { 0, K::minorSeventh } },
        { F, { 48, 51, 54 }, { 48, 51, 54, 60 }, { 0, K::diminished } },
        { F, { 51, 54, 60 }, { 48, 51, 54, 60 }, { 0, K::diminished } },
        { F, { 52, 56, 60 }, { 52, 56, 60, 64 }, { 4, K::augmented } },
        { F, { 53, 55, 60 }, { 48, 53, 55, 60 }, { 0, K::suspendedFourth } },
        { F, { 48, 60, 64, 67 }, { 48, 52, 55, 60 }, { 0, K::major } },
        // Keys that spell none of them play as the organ plays them.
        { F, { 48 }, { 48, 52, 55, 60 }, { 0, K::major } },
        { F, { 48, 50 }, { 48, 51, 55, 60 }, { 0, K::minor } },
        { F, { 48, 49, 50 }, { 48, 49, 50, 60 }, { 0, K::asPlayed } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) c.mode) + ", keys from " + std::to_string (c.keys.front()));
        const auto choice = chordOfKeys (c.keys, c.mode);
        EXPECT_EQ (std::vector<int> (choice.notes.view().begin(), choice.notes.view().end()), c.notes);
        EXPECT_EQ (choice.name, c.name);
    }
}

TEST (Fingering, TheModeDecidesWhatTheChordKeysPlayAndWhatIsLit)
{
    // The same three keys (E, G, C) in each mode, through MIDI.
    struct Case
    {
        int mode;
        std::vector<int> notes;
        SoundingChord lit;
    };
    for (const auto& c : { Case { 0, { 52, 55, 60, 64 }, { 0, ChordKind::major } },
                           Case { 1, { 60, 64, 67, 70, 72 }, { 0, ChordKind::seventh } },
                           Case { 2, { 48, 52, 55, 60 }, { 0, ChordKind::major } } })
    {
        EngineSettings s;
        s.splitActive = false;
        s.chordSettleMs = 0;
        s.fingering = c.mode;
        EngineRig rig (s);
        rig.play ({ on (52, 2), on (55, 2), on (60, 2) });
        EXPECT_EQ (rig.chord(), c.notes) << "mode " << c.mode;
        EXPECT_EQ (rig.engine->getSoundingChord(), c.lit) << "mode " << c.mode;
    }
}
