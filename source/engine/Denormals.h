#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace cantoria
{
// Flush-to-zero and denormals-are-zero for one scope, the previous mode restored at its end:
// decaying envelopes and effect tails would otherwise slow the render to a crawl.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        previous = _mm_getcsr();
        _mm_setcsr (previous | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#elif defined(__aarch64__)
        asm volatile ("mrs %0, fpcr" : "=r"(previous));
        const unsigned long long flushing = previous | (1ull << 24); // FZ
        asm volatile ("msr fpcr, %0" : : "r"(flushing));
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(__SSE2__) || defined(_M_X64)
        _mm_setcsr (previous);
#elif defined(__aarch64__)
        asm volatile ("msr fpcr, %0" : : "r"(previous));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if defined(__aarch64__)
    unsigned long long previous = 0;
#else
    unsigned int previous = 0;
#endif
};
} // namespace cantoria
