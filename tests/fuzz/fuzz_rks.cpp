// libFuzzer target: arbitrary bytes as an ".rks" stream. The decoder must neither read past
// the input nor write past the bank, and a stream it rejects must leave the headers alone.
#include "engine/banks/RksDecoder.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
cantoria::SampleBank& bank()
{
    // 4 MB: allocated once, not per input.
    static const auto instance = std::make_unique<cantoria::SampleBank>();
    return *instance;
}

void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& b = bank();
    const auto countBefore = b.count;
    unsigned char headersBefore[sizeof (b.headers)];
    std::memcpy (headersBefore, b.headers, sizeof (b.headers));

    if (cantoria::decodeRks (data, size, b))
    {
        require (b.count >= 0 && b.count <= cantoria::kMaxSamples);

        for (int i = 0; i < b.count; ++i)
        {
            const auto& h = b.headers[i];
            require (h.data >= b.memory && h.length >= 1 && h.data + h.length <= b.memory + cantoria::kBankFrames);
            require (! h.looped || (h.loopLength >= 1 && h.loopLength <= h.length));
            require (h.secondData == nullptr);
        }
    }
    else
    {
        require (b.count == countBefore && std::memcmp (headersBefore, b.headers, sizeof (b.headers)) == 0);
    }

    return 0;
}
