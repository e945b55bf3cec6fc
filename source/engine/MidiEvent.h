#pragma once

#include <cstdint>

namespace cantoria
{
// One short MIDI message of a block, as the engine takes it. Data bytes a message does not
// carry are 0. The offset is the event's sample within its block; the engine applies every
// event of a block at the block's start, before any sample is rendered.
struct MidiEvent
{
    int sampleOffset = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};
} // namespace cantoria
