// Counts heap allocations made inside processBlock. The engine test program replaces the
// global allocation functions; they count only on the thread that has switched counting on.

#include "EngineTestSupport.h"
#include "realtime/BusyPassage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    const auto align = juce::jmax ((std::size_t) alignment, sizeof (void*));

    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr && countingAllocations)
        ++allocationCount;

    std::free (p);
}

struct CountingScope
{
    CountingScope() { countingAllocations = true; }
    ~CountingScope() { countingAllocations = false; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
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
    allocationCount = 0;
    {
        CountingScope counting;
        auto* p = new int (3);
        delete p;
    }
    EXPECT_EQ (allocationCount, 2) << "the replacement allocation functions are in use";
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesOverABusyPassage)
{
    cantoria::test::ProcessorRig rig;
    long blocks = 0;
    allocationCount = 0;

    cantoria::test::runBusyPassage (*rig.processor, [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        CountingScope counting;
        rig.processor->processBlock (buffer, midi);
        ++blocks;
    });

    EXPECT_GT (blocks, 30);
    EXPECT_EQ (allocationCount, 0);
}
