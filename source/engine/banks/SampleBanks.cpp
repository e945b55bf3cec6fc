#include "engine/banks/SampleBanks.h"

#include "engine/banks/RksDecoder.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace cantoria
{
std::unique_ptr<SampleBanks> expandSampleBanks (const BankStreams& streams)
{
    // Default-initialised: the 16-bit frames past the decoded samples are never written, and
    // stay out of memory (the decoder writes every frame it hands out).
    std::unique_ptr<SampleBanks> banks (new SampleBanks);

    const auto expand = [] (const BankStream& stream, SampleBank& bank)
    {
        if (stream.data == nullptr || stream.size == 0)
            return BankLoad::missing;

        if (! decodeRks (stream.data, stream.size, bank))
            return BankLoad::damaged;

        return bank.count > 0 ? BankLoad::loaded : BankLoad::empty;
    };

    banks->leftLoad = expand (streams.left, banks->leftBank);
    banks->rightLoad = expand (streams.right, banks->rightBank);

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

std::string describeBankLoads (BankLoad left, BankLoad right)
{
    std::string text;

    for (const auto& [side, load] : { std::pair { "left", left }, std::pair { "right", right } })
    {
        if (load == BankLoad::loaded)
            continue;

        text += std::string (text.empty() ? "The " : "; the ") + side + " sample bank "
                + (load == BankLoad::missing ? "is missing" : load == BankLoad::damaged ? "is damaged" : "holds no recordings");
    }

    return text.empty() ? text : text + ": the notes it should give are silent.";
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
