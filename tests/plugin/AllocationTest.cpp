// Counts heap allocations made inside processBlock. The plug-in test program replaces the
// global allocation functions and, with glibc, the C allocation functions too (the framework's
// own containers use those); they count only on the thread that has switched counting on.

#include "ProcessorRig.h"
#include "realtime/BusyPassage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
// Set only through CountingScope; because it is per thread, work on other threads never counts.
thread_local bool countingAllocations = false;
// Atomic so that the compiler reloads it: it takes the C allocation functions for builtins that
// touch no other memory.
thread_local std::atomic<long> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    // A zero size becomes 1, so new of zero bytes still returns a usable pointer instead of
    // throwing.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    // Alignment is raised to at least a pointer's size. The size is then rounded up to a whole
    // multiple of it, as aligned_alloc requires: 10 bytes at alignment 16 become 16.
    const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));

    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Frees count as well, so a release on the audio thread fails the test just like an
    // allocation. A null pointer is not counted.
    if (p != nullptr && countingAllocations)
        ++allocationCount;

    std::free (p);
}

#if defined(__GLIBC__)
// glibc's __libc_ entry points reach its allocator directly, so these replacements count the call
// without calling themselves again.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    *result = __libc_memalign (alignment, size);
    // posix_memalign reports failure by its return value, not errno.
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* p)
{
    if (p != nullptr && countingAllocations)
        ++allocationCount;
    __libc_free (p);
}
}
#endif

// Switches counting on for the current thread until the scope ends. Scopes do not nest: an inner
// one's destructor turns counting off for the outer one too.
struct CountingScope
{
    CountingScope() { countingAllocations = true; }
    ~CountingScope() { countingAllocations = false; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn the bad_alloc from allocate into a null pointer.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

TEST (RealtimeSafety, CountingCatchesAnAllocation)
{
    // The count is reset before each check because it keeps growing for the whole life of the
    // thread.
    allocationCount = 0;
    {
        CountingScope counting;
        auto* p = new int (3);
        delete p;
    }
    // At least one for the new and one for the delete.
    EXPECT_GE (allocationCount.load(), 2) << "the replacement allocation functions are in use";

   #if defined(__GLIBC__)
    allocationCount = 0;
    {
        CountingScope counting;
        // The block is declared after the scope, so it is destroyed while counting is still on.
        // Its malloc, realloc and free give the three counts.
        juce::HeapBlock<char> block (100); // the framework's containers allocate with malloc
        block.realloc (200);
    }
    EXPECT_GE (allocationCount.load(), 3) << "the C allocation functions are counted too";
   #endif
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesOverABusyPassage)
{
    cantoria::test::ProcessorRig rig;
    long blocks = 0;
    double tailSeconds = 0.0;
    // Counting is only on inside each callback, so work the rig and passage do between blocks is
    // not counted.
    allocationCount = 0;

    cantoria::test::runBusyPassage (*rig.processor, [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        CountingScope counting;
        rig.processor->processBlock (buffer, midi);
        // A host may ask for the tail from its audio thread too.
        tailSeconds += rig.processor->getTailLengthSeconds();
        ++blocks;
    },
    [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        CountingScope counting;
        rig.processor->processBlockBypassed (buffer, midi);
        ++blocks;
    });

    // Many blocks are required so that a zero count cannot come from a passage that hardly ran.
    EXPECT_GT (blocks, 30);
    EXPECT_GT (tailSeconds, 0.0);
    EXPECT_EQ (allocationCount.load(), 0);
}
