#pragma once

#include <cstdint>

namespace cantoria
{
// One short MIDI message of a block, as the engine takes it. Data bytes a message does not
// carry are 0. The offset is the event's sample within its block: the event takes effect
// just before that sample is rendered. Events come in time order.
struct MidiEvent
{
    int sampleOffset = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};
} // namespace cantoria
