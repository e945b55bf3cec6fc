// The render loop as the processor drives it: only a stereo output layout sounds.

#include "ProcessorRig.h"

#include <gtest/gtest.h>

using namespace cantoria;
using namespace cantoria::test;

TEST (RenderLoop, OnlyAStereoLayoutSounds)
{
    ProcessorRig rig;
    rig.processor->setPlayConfigDetails (0, 1, 48000.0, 512);

    // A voice that would sound loudly on a stereo layout.
    auto& banks = banksOf (rig.engine());
    for (auto* bank : { &banks.rightBank, &banks.leftBank })
        std::fill (bank->headers[15].data, bank->headers[15].data + bank->headers[15].length, (std::int16_t) 32767);
    EngineProbe probe { rig.engine() };
    probe.startNote (probe.melodyVoices, 60, 127);

    auto& out = rig.render (64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 64), 0.0f);
}
