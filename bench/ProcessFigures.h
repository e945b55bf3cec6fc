#pragma once

// What a benchmark reads off its own process on Linux: the resident memory, and the processor
// time of the calling thread (what it spent, not the time others took on a loaded machine).
// Header only, so that the hosted benchmark, which links no code of ours, shares it too.
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace cantoria::bench
{
inline double residentMiB()
{
    long pages = 0, resident = 0;

    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
} // namespace cantoria::bench
