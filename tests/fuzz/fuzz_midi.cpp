// libFuzzer target: arbitrary bytes read as a MIDI file by the renderer. Reading must never
// crash, must stay within its limits, and a file it accepts must come out in time order,
// inside the longest performance the renderer plays.
//
// The renderer is not part of the sanitizer build's library, so its MIDI reader (which needs
// only the framework's MIDI classes) is compiled into this program directly.
#include "../../tools/render/Performance.cpp"

#include <cmath>
#include <cstdint>

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    cantoria::render::Performance performance;
    const auto result = cantoria::render::loadPerformance (data, size, "fuzz input", performance);

    if (result.failed())
    {
        require (result.getErrorMessage().endsWith ("fuzz input"));
        require (! result.getErrorMessage().containsAnyOf ("\r\n"));
        return 0;
    }

    require (performance.events.getNumEvents() <= cantoria::render::kMaxMidiEvents);
    require (performance.lengthSeconds <= cantoria::render::kMaxPerformanceSeconds);

    double previous = 0.0;
    for (const auto* holder : performance.events)
    {
        const auto time = holder->message.getTimeStamp();
        require (std::isfinite (time) && time >= previous && time <= performance.lengthSeconds);
        require (holder->message.getRawDataSize() > 0);
        previous = time;
    }
    return 0;
}
