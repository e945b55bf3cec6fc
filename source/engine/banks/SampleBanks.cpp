#include "engine/banks/SampleBanks.h"

#include "engine/banks/RksDecoder.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace cantoria
{
std::unique_ptr<SampleBanks> expandSampleBanks (const BankStreams& streams)
{
    // Default-initialised: the 16-bit frames past the decoded samples are never written, and
    // stay out of memory (the decoder writes every frame it hands out).
    std::unique_ptr<SampleBanks> banks (new SampleBanks);

    if (streams.left.data != nullptr && streams.left.size > 0)
        decodeRks (streams.left.data, streams.left.size, banks->leftBank);

    if (streams.right.data != nullptr && streams.right.size > 0)
        decodeRks (streams.right.data, streams.right.size, banks->rightBank);

    // The kernels may load whole windows up to kFramePadding frames past a sample's end: past
    // the last sample those frames are zeroed, and only those; the frames further on stay
    // unwritten, and out of memory.
    for (auto* bank : { &banks->leftBank, &banks->rightBank })
    {
        std::int64_t end = 0;

        for (int i = 0; i < std::clamp ((int) bank->count, 0, kMaxSamples); ++i)
        {
            const auto& h = bank->headers[i];

            if (h.data != nullptr && h.data >= bank->memory && h.length > 0 && h.length <= bank->memory + kBankFrames - h.data)
                end = std::max (end, (std::int64_t) (h.data - bank->memory) + h.length);
        }

        std::fill (bank->memory + end, bank->memory + std::min (end + SampleBanks::kFramePadding, (std::int64_t) kBankFrames), (std::int16_t) 0);
    }

    return banks;
}

std::shared_ptr<const SampleBanks> sharedSampleBanks (const BankStreams& streams)
{
    if (streams.left.data == nullptr && streams.right.data == nullptr)
        return {};

    struct Entry
    {
        BankStreams streams;
        std::weak_ptr<const SampleBanks> banks;
    };

    // Weak entries: the memory goes with the last instance that plays it. Held while expanding,
    // so that instances prepared at the same time on different threads expand only once.
    static std::mutex mutex;
    static std::vector<Entry> entries;
    const std::scoped_lock lock (mutex);

    for (auto& entry : entries)
        if (entry.streams == streams)
            if (auto banks = entry.banks.lock())
                return banks;

    std::erase_if (entries, [] (const Entry& e) { return e.banks.expired(); });
    std::shared_ptr<const SampleBanks> banks = expandSampleBanks (streams);
    entries.push_back ({ streams, banks });
    return banks;
}
} // namespace cantoria
