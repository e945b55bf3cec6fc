#pragma once

#include <atomic>

namespace cantoria::test
{
// While above zero, this host program's open() waits so many milliseconds before opening any
// file named "MIDIMAP": a home folder on a slow network disk, as the loaded plug-in meets it.
// The program exports its open() so that the plug-in modules it loads call it too.
extern std::atomic<int> slowMapOpenMilliseconds;

// How many files named "MIDIMAP" were opened since the program started.
extern std::atomic<int> mapOpens;

// How many of those were not regular files when opened (a FIFO, a device): a plug-in may read
// the regular map written in a FIFO's place, but never the FIFO itself.
extern std::atomic<int> nonRegularMapOpens;
} // namespace cantoria::test
