#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace cantoria
{
// The chord keys that are down: ascending, duplicates allowed, at most `capacity` of them.
// Fixed storage inside its owner, so holding and releasing keys never touches the heap on the
// audio thread. The operations follow juce::Array's names.
template <int capacity>
class HeldKeys
{
public:
    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    bool isFull() const noexcept { return count == capacity; }
    std::uint8_t getFirst() const noexcept { return count > 0 ? keys[0] : 0; }
    std::uint8_t getUnchecked (int index) const noexcept { return keys[(size_t) index]; }
    const std::uint8_t* begin() const noexcept { return keys.data(); }
    const std::uint8_t* end() const noexcept { return keys.data() + count; }

    // Inserts after any equal keys. Returns false, changing nothing, when full.
    bool addSorted (std::uint8_t key) noexcept
    {
        if (isFull())
            return false;

        auto* at = std::upper_bound (keys.data(), keys.data() + count, key);
        std::move_backward (at, keys.data() + count, keys.data() + count + 1);
        *at = key;
        ++count;
        return true;
    }

    // Removes the first key equal to `key`, if any; the rest keep their order.
    void removeFirstMatchingValue (std::uint8_t key) noexcept
    {
        auto* found = std::find (keys.data(), keys.data() + count, key);

        if (found == keys.data() + count)
            return;

        std::move (found + 1, keys.data() + count, found);
        --count;
    }

    void clearQuick() noexcept { count = 0; }

private:
    std::array<std::uint8_t, (size_t) capacity> keys {};
    int count = 0;
};
} // namespace cantoria
