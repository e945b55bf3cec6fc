// Every event at its own sample: onsets land on their time stamps and one performance gives
// the same output whatever the host's block size. The engine alone, with the test banks.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace cantoria;
using namespace cantoria::test;

namespace
{
using Stamped = std::pair<long, MidiEvent>;
using Organ = EngineRig;


// Twenty short melody notes, 50 ms apart, each alone.
std::vector<Stamped> shortNotes (long start, long length)
{
    std::vector<Stamped> p;

    for (int i = 0; i < 20; ++i)
    {
        // Samples are 2437 apart, so onsets drift across any power-of-two block grid; with start
        // 3001, note 1 starts at 3001 + 2400 + 37 = 5438.
        const long on = start + i * 2400 + i * 37; // never on a block boundary pattern
        // The events go in as on/off pairs, so even indices are note-ons, which the first test
        // relies on when it steps by two. Keys cycle through 70 to 74, and each note ends 720
        // samples after its start, well before the next onset.
        p.push_back ({ on, message (0x90, 70 + i % 5, 100) });
        p.push_back ({ on + length, message (0x80, 70 + i % 5, 0) });
    }

    return p;
}

// Returns the index of the first nonzero sample at or after from, or -1 if all remaining samples
// are silent; from must not be negative.
long firstSoundFrom (const std::vector<float>& x, long from)
{
    for (auto i = (size_t) from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (long) i;

    return -1;
}
} // namespace

TEST (Timing, EveryNoteStartsOnItsSampleAtAnyBlockSize)
{
    const auto performance = shortNotes (3001, 720); // 15 ms notes

    // The render is 20 * 2500 + 4000 = 54000 samples, so a block of 65536 takes the whole
    // performance at once, while 1 checks sample-by-sample delivery.
    for (const int block : { 1, 64, 512, 2048, 4096, 8192, 65536 })
    {
        Organ organ;
        // The callable gives the size of each block in turn, here always the same.
        organ.perform (performance, 20 * 2500 + 4000, [&] { return block; });

        long sounding = 0;

        for (size_t n = 0; n < performance.size(); n += 2)
        {
            const long on = performance[n].first;
            // The search begins 200 samples early, so sound that starts before its time stamp is
            // found too early and fails.
            EXPECT_EQ (firstSoundFrom (organ.left, on - 200), on) << "block " << block << ", note " << n / 2;
            // Counts notes whose right channel also starts exactly on the onset; all 20 must.
            sounding += firstSoundFrom (organ.right, on) == on ? 1 : 0;
        }

        EXPECT_EQ (sounding, 20) << "block " << block << ": every 15 ms note sounds";
    }
}

TEST (Timing, ANoteShorterThanTheBlockSoundsAndEnds)
{
    // A 0.1 s and a 0.7 s note inside one 65,536-sample block.
    Organ organ;
    const std::vector<Stamped> p { { 1000, message (0x90, 72, 100) }, { 5800, message (0x80, 72, 0) },
                                   { 20000, message (0x90, 76, 100) }, { 53600, message (0x80, 76, 0) } };
    // Both notes and their releases fall inside one block of 65536 samples.
    organ.perform (p, 65536, [] { return 65536; });

    EXPECT_EQ (firstSoundFrom (organ.left, 0), 1000);
    // Searching from 1500 samples after the first note-off must skip straight to the second note
    // at 20000, so nothing of the first note is left by then.
    EXPECT_EQ (firstSoundFrom (organ.left, 5800 + 1500), 20000) << "the first note ended in its release";
    // From 55100 to the end of the block there must be only silence.
    EXPECT_EQ (firstSoundFrom (organ.left, 53600 + 1500), -1);
}

// Random performances (both halves, pedal, wheel, controllers 120, 121 and 123, program
// change, chords that change under held notes) at random block sizes give one output.
TEST (Timing, RandomPerformancesGiveTheSameOutputAtEveryBlockSize)
{
    // A fixed seed makes every random performance and block sequence repeat on each run.
    std::mt19937 random (20261213);

    for (int round = 0; round < 4; ++round)
    {
        // Each round lasts between 90000 and 129999 samples; note-offs may fall past the end.
        const long length = 90000 + (long) (random() % 40000);
        std::vector<Stamped> p;

        for (int i = 0; i < 120; ++i)
        {
            const long t = (long) (random() % (unsigned) length);
            const int key = 36 + (int) (random() % 60);

            // Cases 0 to 3 send controllers, wheel or program change; the other six of ten play a
            // note that ends 1 to 20000 samples later.
            switch (random() % 10)
            {
                case 0: p.push_back ({ t, message (0xb0, 64, random() % 2 ? 127 : 0) }); break;
                case 1: p.push_back ({ t, message (0xe0, 0, (int) (random() % 128)) }); break;
                case 2: p.push_back ({ t, message (0xb0, (int) std::array { 120, 121, 123 }[random() % 3], 0) }); break;
                case 3: if (random() % 4 == 0) p.push_back ({ t, message (0xc0, 3, 0) }); break;
                default:
                    p.push_back ({ t, message (0x90, key, 1 + (int) (random() % 127)) });
                    p.push_back ({ t + 1 + (long) (random() % 20000), message (0x80, key, 0) });
                    break;
            }
        }

        // Sorting by time stamp only, stably, keeps events with equal stamps in the order they
        // were made.
        std::stable_sort (p.begin(), p.end(), [] (const Stamped& a, const Stamped& b) { return a.first < b.first; });

        EngineSettings s;
        // Attack takes one of 0, 0.01, 0.02, 0.03 or 0.04.
        s.attack = 0.01f * (float) (random() % 5);
        s.decay = 0.02f;
        s.sustain = 0.6f;
        s.release = 0.05f;
        s.tremOn = round % 2 == 1;
        s.tremStereo = true;

        Organ whole (s);
        whole.perform (p, length, [&] { return (int) length; });
        // A silent reference would make the comparisons pass trivially.
        ASSERT_GT (*std::max_element (whole.left.begin(), whole.left.end()), 0.0f);

        // A size of 0 means a fresh random size from 1 to 65536 for every block.
        for (const int fixed : { 0, 1, 64, 4096, 65536 })
        {
            Organ pieces (s);
            pieces.perform (p, length, [&] { return fixed > 0 ? fixed : 1 + (int) (random() % 65536); });

            float worst = 0.0f;

            for (size_t i = 0; i < (size_t) length; ++i)
                worst = std::max ({ worst, std::abs (pieces.left[i] - whole.left[i]), std::abs (pieces.right[i] - whole.right[i]) });

            // Any difference at all fails: the test allows no tolerance.
            EXPECT_EQ (worst, 0.0f) << "round " << round << ", blocks of " << (fixed > 0 ? std::to_string (fixed) : "random size");
        }
    }
}

// With every effect on and a long reverb, a bounce in huge blocks is what was played in small
// ones: any block sequence gives the same output, bit for bit.
TEST (Timing, EveryEffectOnGivesOneOutputAtAnyBlockSequence)
{
    std::mt19937 random (23);
    const long length = 3 * 48000;
    std::vector<Stamped> p;

    for (int i = 0; i < 12; ++i)
    {
        const long t = 1000 + i * 9000 + (long) (random() % 3000);
        // Even notes fall in 40 to 59 and odd ones in 70 to 89, so low and high notes overlap.
        const int key = i % 2 == 0 ? 40 + (int) (random() % 20) : 70 + (int) (random() % 20);
        p.push_back ({ t, message (0x90, key, 100) });
        p.push_back ({ t + 4000 + (long) (random() % 20000), message (0x80, key, 0) });
    }

    std::stable_sort (p.begin(), p.end(), [] (const Stamped& a, const Stamped& b) { return a.first < b.first; });

    EngineSettings s;
    s.release = 0.05f;
    auto& e = s.effects;
    e.eqOn = e.chorusOn = e.reverbOn = true;
    e.eqLow = 2.0f;
    e.eqHigh = 0.5f;
    e.roomSize = 6.0f;
    e.reflection = 0.95f;
    e.reverbMix = 0.5f;
    e.tail = 0.4f;

    Organ whole (s);
    whole.perform (p, length, [&] { return 65536; });

    for (int round = 0; round < 4; ++round)
    {
        Organ pieces (s);
        pieces.perform (p, length, [&] {
            // Drawing a scale per block mixes tiny and huge blocks within one render; round 0 uses
            // blocks of 64 throughout.
            const unsigned scale = std::array { 3u, 100u, 3000u, 65536u }[random() % 4];
            return round == 0 ? 64 : 1 + (int) (random() % scale);
        });

        EXPECT_TRUE (pieces.left == whole.left && pieces.right == whole.right) << "round " << round;
    }
}
