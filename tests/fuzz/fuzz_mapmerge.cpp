// libFuzzer target: the controller map as a shared document. The input is a map file, then
// changes from two instances sharing it (learn, forget, defaults, the start-up pass of builds
// with more or fewer parameters, the file replaced by hand), three bytes each. After every
// change: it landed on what the file held (never on a stale copy), the file is what the changing
// instance holds and is read again as it is, and the other instance takes it up and agrees.
#include "plugin/midi/MidiControllerMap.h"
#include "plugin/midi/MidiLearn.h"

#include <algorithm>
#include <cstdint>

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// A user-data folder of this run's own, removed when the fuzzer exits.
struct Scratch
{
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("cantoria-fuzz-mapmerge-" + juce::String (juce::Random().nextInt64()));
    ~Scratch() { base.deleteRecursively(); }
};

cantoria::MidiMappings fileEntries (const juce::File& base)
{
    cantoria::MidiControllerMap reader (base);
    reader.loadMidiMap();
    return reader.getMappings();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::ScopedJuceInitialiser_GUI framework;
    static Scratch scratch;
    const auto base = scratch.base.getChildFile ("input");

    // The first byte says how much of the rest is the file.
    const std::size_t fileBytes = size > 0 ? std::min<std::size_t> (size - 1, (std::size_t) data[0] * 16) : 0;
    const auto* ops = data + 1 + fileBytes;
    const std::size_t numOps = size > 1 + fileBytes ? (size - 1 - fileBytes) / 3 : 0;

    cantoria::MidiControllerMap first (base), second (base);
    const auto file = first.getMapFile();
    require (file.getParentDirectory().createDirectory());
    if (fileBytes > 0)
        require (file.replaceWithData (data + 1, fileBytes));

    constexpr int parameters = cantoria::kParameterCount;
    for (auto* map : { &first, &second })
    {
        map->loadMidiMap();
        map->assignDefaultControllers (parameters);
    }

    for (std::size_t i = 0; i < numOps && i < 64; ++i)
    {
        const auto op = ops[3 * i], a = ops[3 * i + 1], b = ops[3 * i + 2];
        auto& map = (op & 1) != 0 ? second : first;
        const int parameter = a % (parameters + 8); // some of a later build's parameters too
        const int controller = b & 127;

        // What the file holds when the change starts: the change must land on it, whatever this
        // instance last saw.
        const auto before = fileEntries (base);
        cantoria::MidiMappings expected;
        switch ((op >> 1) % 5)
        {
            case 0:
                require (map.change ([=] (auto e) { return cantoria::withLearnedController (std::move (e), parameter, controller); }));
                expected = cantoria::withLearnedController (before, parameter, controller);
                require (map.parameterForController (controller) == parameter);
                break;
            case 1:
                require (map.change ([=] (auto e) { return cantoria::withForgottenController (std::move (e), parameter); }));
                expected = cantoria::withForgottenController (before, parameter);
                break;
            case 2:
                require (map.change ([] (const auto& e) { return cantoria::withDefaultControllers (e, parameters); }));
                expected = cantoria::withDefaultControllers (before, parameters);
                break;
            case 3:
            {
                // A build with a few parameters more or fewer starts: every entry stays in its place.
                const int count = parameters - 4 + a % 12;
                map.assignDefaultControllers (count);
                expected = cantoria::withMissingDefaults (before, count);
                require (std::equal (before.begin(), before.end(), expected.begin()));
                break;
            }
            default:
            {
                // A hand edit: a few entries, written over the map.
                cantoria::MidiMappings edited;
                for (int k = 0; k < b % 5; ++k)
                    edited.push_back ({ (a + 31 * k) % 130 - 1, (a * 7 + k) % (parameters + 3) - 1 });
                require (file.replaceWithText (cantoria::MidiControllerMap::mapText (edited), false, false, nullptr));
                continue;
            }
        }

        const auto& after = map.getMappings();
        require (after == expected);
        const auto inFile = fileEntries (base);
        require (inFile.size() == std::min (after.size(), (std::size_t) cantoria::MidiControllerMap::maxEntries));
        require (std::equal (inFile.begin(), inFile.end(), after.begin()));

        // The other instance takes the file up and agrees.
        auto& other = &map == &first ? second : first;
        other.refresh();
        require (std::equal (inFile.begin(), inFile.end(), other.getMappings().begin()) && other.getMappings().size() >= inFile.size());
    }

    base.deleteRecursively();
    return 0;
}
