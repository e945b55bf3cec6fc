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
} // namespace cantoria::test
