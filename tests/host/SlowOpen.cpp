/*
 * Stands in for the C library's open() in the test host. Paths ending in "/MIDIMAP" are counted,
 * counted again when stat() finds something other than a regular file, and delayed while
 * slowMapOpenMilliseconds is above zero. Every call then goes on to the next open() after this
 * program.
 */
#include "SlowOpen.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace cantoria::test
{
std::atomic<int> slowMapOpenMilliseconds { 0 };
std::atomic<int> mapOpens { 0 };
std::atomic<int> nonRegularMapOpens { 0 };
} // namespace cantoria::test

namespace
{
bool isMapFile (const char* path)
{
    const auto length = path != nullptr ? std::strlen (path) : 0;
    return length >= 8 && std::strcmp (path + length - 8, "/MIDIMAP") == 0;
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    mode_t mode = 0;
    // The mode argument is only present with O_CREAT or O_TMPFILE, so reading it otherwise would
    // take an argument that was never passed.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    {
        va_list arguments;
        va_start (arguments, flags);
        mode = va_arg (arguments, mode_t);
        va_end (arguments);
    }

    if (isMapFile (path))
    {
        ++cantoria::test::mapOpens;
        // stat() follows links, so a link to a device counts as non-regular.
        if (struct stat info {}; ::stat (path, &info) == 0 && ! S_ISREG (info.st_mode))
            ++cantoria::test::nonRegularMapOpens;
        if (const int ms = cantoria::test::slowMapOpenMilliseconds.load(); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    using Open = int (*) (const char*, int, ...);
    static const auto realOpen = reinterpret_cast<Open> (dlsym (RTLD_NEXT, "open"));
    return realOpen (path, flags, mode);
}
