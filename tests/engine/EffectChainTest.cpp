#include "engine/output/EffectChain.h"
#include "engine/output/OutputStage.h"

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace cantoria
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

using test::noise;

std::unique_ptr<EffectChain> preparedChain()
{
    auto chain = std::make_unique<EffectChain>();
    chain->reset ((int) rate);
    return chain;
}

// Runs whole blocks the way the render loop does: switch-on check, then the effects.
void play (EffectChain& chain, std::vector<float>& left, std::vector<float>& right, const EffectSettings& s)
{
    for (size_t done = 0; done < left.size(); done += blockSize)
    {
        const int n = (int) std::min<size_t> (blockSize, left.size() - done);
        chain.switchOnCheck (s.eqOn, rate);
        chain.process (left.data() + done, right.data() + done, n, s, rate);
    }
}

EffectSettings allOn()
{
    EffectSettings s;
    s.eqOn = s.chorusOn = s.reverbOn = true;
    s.eqLow = 2.0f;
    s.eqMid = 0.5f;
    s.eqHigh = 1.5f;
    s.chorusMix = 0.8f;
    s.chorusSpeed = 2.0f;
    s.roomSize = 3.0f;
    s.reverbMix = 0.6f;
    s.tail = 0.4f;
    s.reflection = 0.7f;
    return s;
}
} // namespace

TEST (EffectChain, AllSwitchesOffLeaveBothBuffersExactly)
{
    auto chain = preparedChain();
    auto s = allOn();
    s.eqOn = s.chorusOn = s.reverbOn = false;

    const auto inLeft = noise (5000, 1), inRight = noise (5000, 2);
    auto left = inLeft, right = inRight;
    play (*chain, left, right, s);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

TEST (EffectChain, EachEffectWorksOnBothChannels)
{
    struct Case { const char* name; bool eq, chorus, reverb; };
    const Case cases[] { { "eq", true, false, false }, { "chorus", false, true, false }, { "reverb", false, false, true },
                         { "all", true, true, true } };

    const auto a = noise (6000, 3), b = noise (6000, 4);

    for (const auto& c : cases)
    {
        auto s = allOn();
        s.eqOn = c.eq;
        s.chorusOn = c.chorus;
        s.reverbOn = c.reverb;

        // The same input on both sides comes out the same on both sides, and changed.
        auto chain = preparedChain();
        auto left = a, right = a;
        play (*chain, left, right, s);
        EXPECT_NE (left, a) << c.name;
        EXPECT_EQ (right, left) << c.name;

        // Each side has its own effect state: the right side of (a, b) is the left side of (b, a).
        auto one = preparedChain();
        auto two = preparedChain();
        auto l1 = a, r1 = b, l2 = b, r2 = a;
        play (*one, l1, r1, s);
        play (*two, l2, r2, s);
        EXPECT_EQ (r1, l2) << c.name;
        EXPECT_EQ (l1, r2) << c.name;
    }
}

TEST (EffectChain, EqualiserStartsAfreshWhenSwitchedOn)
{
    auto s = allOn();
    s.chorusOn = s.reverbOn = false;

    auto toggled = preparedChain();
    auto steady = preparedChain();
    auto fresh = preparedChain();
    EXPECT_FALSE (toggled->getEqWasOn());

    auto warmL = noise (2000, 5), warmR = noise (2000, 6);
    auto warmL2 = warmL, warmR2 = warmR;
    play (*toggled, warmL, warmR, s);
    play (*steady, warmL2, warmR2, s);
    EXPECT_TRUE (toggled->getEqWasOn());

    // One block off: the equaliser fades out over 5 ms (240 samples), then the buffers pass
    // untouched; back on, it fades in from cleared filters, and once the fade is over the
    // output is a fresh equaliser's.
    constexpr int fade = 240;
    auto off = s;
    off.eqOn = false;
    auto quietL = noise (blockSize, 7), quietR = quietL;
    const auto quiet = quietL;
    play (*toggled, quietL, quietR, off);
    EXPECT_NE (quietL[0], quiet[0]);
    EXPECT_TRUE (std::equal (quietL.begin() + fade, quietL.end(), quiet.begin() + fade));
    EXPECT_FALSE (toggled->getEqWasOn());

    std::vector<float> impulse (3000, 0.0f);
    impulse[0] = 1.0f;
    auto tL = impulse, tR = impulse, sL = impulse, sR = impulse, fL = impulse, fR = impulse;
    play (*toggled, tL, tR, s);
    play (*steady, sL, sR, s);
    play (*fresh, fL, fR, s);
    EXPECT_TRUE (std::equal (tL.begin() + fade, tL.end(), fL.begin() + fade));
    EXPECT_TRUE (std::equal (tR.begin() + fade, tR.end(), fR.begin() + fade));
    EXPECT_NE (tL[0], fL[0]) << "fading in from the dry impulse";
    EXPECT_NE (sL, fL);

    // A reset designs and clears but does not touch the switch memory.
    toggled->reset (44100);
    EXPECT_TRUE (toggled->getEqWasOn());
}

TEST (EffectChain, SwitchOnDesignsForTheCurrentRate)
{
    // Reset at 44.1 kHz, switched on while the host runs at 48 kHz: the 48 kHz filters are used.
    auto s = allOn();
    s.chorusOn = s.reverbOn = false;
    auto chain = std::make_unique<EffectChain>();
    chain->reset (44100);
    chain->switchOnCheck (true, 48000.0);

    auto eq = std::make_unique<ThreeBandEq>();
    eq->design (48000);

    auto left = noise (blockSize, 8), right = left, expected = left;
    chain->process (left.data(), right.data(), blockSize, s, 48000.0);
    eq->process (expected.data(), blockSize, s.eqLow, s.eqMid, s.eqHigh);
    EXPECT_EQ (left, expected);
    EXPECT_EQ (right, expected);
}

TEST (EffectChain, SwitchedOffEffectsFreezeAndResume)
{
    // The reverb fades out over 5 ms when switched off, then keeps its state however long it
    // stays off: a short pause and a long one (alike in their first block) give the same sound
    // when it comes back. (The chorus keeps listening while off, so that it comes back with
    // the true recent past.)
    auto s = allOn();
    s.eqOn = s.chorusOn = false;
    auto off = s;
    off.reverbOn = false;

    auto shortPause = preparedChain();
    auto longPause = preparedChain();
    auto a1 = noise (3000, 9), a2 = a1, ar1 = a1, ar2 = a1;
    play (*shortPause, a1, ar1, s);
    play (*longPause, a2, ar2, s);

    auto gap = noise (blockSize, 10), gapR = gap;
    auto longGap = noise (blockSize * 20, 14);
    std::copy (gap.begin(), gap.end(), longGap.begin());
    auto longGapR = longGap;
    play (*shortPause, gap, gapR, off);
    play (*longPause, longGap, longGapR, off);

    auto b1 = noise (3000, 11), b2 = b1, br1 = b1, br2 = b1;
    play (*shortPause, b1, br1, s);
    play (*longPause, b2, br2, s);
    EXPECT_EQ (b1, b2);
    EXPECT_EQ (br1, br2);

    // The long pause was silent of effects once the fade was over.
    auto expectedGap = noise (blockSize * 20, 14);
    EXPECT_TRUE (std::equal (longGap.begin() + blockSize, longGap.end(), expectedGap.begin() + blockSize));
}

TEST (EffectChain, SwitchesFadeWithoutClicks)
{
    // Each switch, on or off, on a smooth chord: the largest kink (second difference) near the
    // switch stays within twice the chord's own largest kinks, and once the 5 ms fade is over
    // an effect switched on plays exactly as if it had come on at once.
    struct Case { const char* name; bool EffectSettings::* which; };
    const Case cases[] { { "equaliser", &EffectSettings::eqOn }, { "chorus", &EffectSettings::chorusOn },
                         { "reverb", &EffectSettings::reverbOn } };
    constexpr int change = 40 * blockSize, length = change + 24000;
    std::vector<float> chord ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        for (double f : { 130.81, 164.81, 196.0, 261.63 })
            for (int h = 1; h <= 6; ++h)
                x += 0.06 / h * std::sin (2.0 * 3.141592653589793 * f * h * i / rate + h);
        chord[(size_t) i] = (float) (x * std::min (1.0, i / 4800.0));
    }
    auto kink = [] (const std::vector<float>& v, int i) { return std::abs ((double) v[(size_t) i + 1] - 2.0 * v[(size_t) i] + v[(size_t) i - 1]); };
    auto ownKinks = [&] (const std::vector<float>& v, int from, int to)
    {
        std::vector<double> k;
        for (int i = from; i < to; ++i)
            k.push_back (kink (v, i));
        const auto at = k.begin() + (std::ptrdiff_t) (0.999 * (double) (k.size() - 1));
        std::nth_element (k.begin(), at, k.end());
        return *at;
    };

    for (const auto& c : cases)
    {
        for (bool switchOn : { true, false })
        {
            auto before = allOn(), after = allOn();
            before.*c.which = ! switchOn;
            after.*c.which = switchOn;
            auto chain = preparedChain();
            auto left = chord, right = chord;
            for (int done = 0; done < length; done += blockSize)
            {
                const auto& settings = done < change ? before : after;
                chain->switchOnCheck (settings.eqOn, rate);
                chain->process (left.data() + done, right.data() + done, std::min (blockSize, length - done), settings, rate);
            }

            double largest = 0.0;
            for (int i = change - 2; i < change + 2400; ++i)
                largest = std::max (largest, kink (left, i));
            const double ratio = largest / std::max (ownKinks (left, change - 8000, change), ownKinks (left, length - 8000, length - 1));
            RecordProperty (std::string (c.name) + (switchOn ? " on" : " off"), std::to_string (ratio));
            EXPECT_LE (ratio, 2.0) << c.name << (switchOn ? " on" : " off");
        }
    }
}

TEST (EffectChain, ParameterConversions)
{
    struct RoomCase { float roomSize; int code; };
    for (const auto& c : { RoomCase { 1.0f, 10 }, RoomCase { 10.0f, 100 }, RoomCase { 2.55f, 25 }, RoomCase { 5.01f, 50 },
                           RoomCase { 0.0f, 0 }, RoomCase { -3.0f, 0 } })
        EXPECT_EQ (EffectChain::roomSizeCode (c.roomSize), c.code) << c.roomSize;

    EXPECT_EQ (EffectChain::chorusDepth (1.0f), 0.002f);
    EXPECT_EQ (EffectChain::chorusDepth (0.1f), (float) (0.1f * 0.002));

    // Through the chain: room size 2.55 plays as code 25, chorus strength 1 as 2 ms depth.
    EffectSettings s;
    s.reverbOn = true;
    s.roomSize = 2.55f;
    s.reverbMix = 0.5f;
    s.tail = 0.3f;
    s.reflection = 0.6f;
    auto chain = preparedChain();
    auto reverb = std::make_unique<Reverb>();
    auto left = noise (4000, 12), right = left, expected = left;
    play (*chain, left, right, s);
    for (size_t done = 0; done < expected.size(); done += blockSize)
        reverb->process (expected.data() + done, (int) std::min<size_t> (blockSize, expected.size() - done), 25, 0.5f, 0.3f,
                         rate, 0.6f);
    EXPECT_EQ (left, expected);

    EffectSettings c;
    c.chorusOn = true;
    c.chorusMix = 1.0f;
    c.chorusSpeed = 5.0f;
    auto chorusChain = preparedChain();
    auto chorus = std::make_unique<Chorus>();
    auto cl = noise (4000, 13), cr = cl, ce = cl;
    play (*chorusChain, cl, cr, c);
    for (size_t done = 0; done < ce.size(); done += blockSize)
        chorus->process (ce.data() + done, (int) std::min<size_t> (blockSize, ce.size() - done), 0.002f, rate, 0.5f, 5.0f);
    EXPECT_EQ (cl, ce);
}
} // namespace cantoria

namespace cantoria
{
TEST (EffectChain, SleepsThroughSilenceWithoutChangingASample)
{
    // The effect chain and the output stage in the render loop's order, one pair kept awake and
    // one left to sleep, through bursts of sound, silences longer than the tails, switches and
    // settings moving (some while asleep) and blocks of random sizes: the same samples out.
    std::mt19937 rng (41);
    auto awakeChain = preparedChain(), sleepingChain = preparedChain();
    auto awakeStage = std::make_unique<OutputStage>(), sleepingStage = std::make_unique<OutputStage>();
    awakeChain->stayAwake (true);
    awakeStage->stayAwake (true);

    auto effects = allOn();
    effects.reflection = 0.4f;
    OutputSettings output { 0.7f, true, 3.0f, 0.5f, true };
    int sleptBlocks = 0, blocks = 0;

    for (int part = 0; part < 10; ++part)
    {
        const int sound = 3000 + (int) (rng() % 12000), length = sound + 4 * (int) rate;
        auto left = noise (sound, (unsigned) part), right = noise (sound, (unsigned) part + 50);
        left.resize ((size_t) length, 0.0f);
        right.resize ((size_t) length, 0.0f);
        auto left2 = left, right2 = right;

        for (int done = 0; done < length;)
        {
            const int n = std::min (length - done, 1 + (int) (rng() % (rng() % 2 == 0 ? 64u : 3000u)));

            switch (rng() % 400)
            {
                case 0: effects.eqOn = ! effects.eqOn; break;
                case 1: effects.chorusOn = ! effects.chorusOn; break;
                case 2: effects.reverbOn = ! effects.reverbOn; break;
                case 3: output.tremoloOn = ! output.tremoloOn; break;
                case 4: effects.roomSize = 1.0f + (float) (rng() % 5); break;
                case 5: output.tremoloSpeed = 0.5f + (float) (rng() % 10); break;
                case 6: output.stereo = ! output.stereo; break;
                case 7: effects.chorusMix = 0.1f * (float) (rng() % 10); break;
                default: break;
            }

            for (auto* pair : { &left, &left2 })
            {
                const bool awake = pair == &left;
                auto& chain = awake ? *awakeChain : *sleepingChain;
                auto& stage = awake ? *awakeStage : *sleepingStage;
                float* l = (awake ? left : left2).data() + done;
                float* r = (awake ? right : right2).data() + done;
                chain.switchOnCheck (effects.eqOn, rate);
                chain.process (l, r, n, effects, rate);
                stage.process (l, r, n, output, rate);
            }

            ASSERT_EQ (std::memcmp (left.data() + done, left2.data() + done, (size_t) n * sizeof (float)), 0) << part << " at " << done;
            ASSERT_EQ (std::memcmp (right.data() + done, right2.data() + done, (size_t) n * sizeof (float)), 0) << part << " at " << done;
            ASSERT_EQ (awakeStage->tremoloPhase, sleepingStage->tremoloPhase);
            sleptBlocks += sleepingStage->isAsleep() ? 1 : 0;
            ++blocks;
            done += n;
        }
    }

    EXPECT_GT (sleptBlocks, blocks / 10);
}
} // namespace cantoria
