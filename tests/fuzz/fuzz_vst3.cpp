// libFuzzer target: arbitrary bytes handed to the VST3 component as the stream a host restores,
// through the framework's VST3 wrapper as the module builds it (with our mends to it): the
// wrapper's own framing (its private data and marker at the end) and then our state reader.
// Nothing may crash or read outside the stream; the component goes on saving its state.
#include "plugin/TesselAudioProcessor.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using namespace Steinberg;

void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// A host's state stream over fixed bytes; hands out `chunk` bytes a read at most, as some
// hosts do, to take the wrapper through its partial reads.
class Stream : public IBStream, public ISizeableStream
{
public:
    Stream (const std::uint8_t* d, std::size_t s, int32 c) : bytes (d, d + s), chunk (c) {}
    virtual ~Stream() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<IBStream*> (this);
            addRef();
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            *object = static_cast<ISizeableStream*> (this);
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; } // owned by the caller's scope

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<std::size_t> ((std::size_t) std::max<int32> (0, std::min (numBytes, chunk)), bytes.size() - position);
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (std::size_t) n);
        position += (std::size_t) n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        bytes.erase (bytes.begin() + (std::ptrdiff_t) position, bytes.end());
        if (numBytes > 0)
            bytes.insert (bytes.end(), static_cast<std::uint8_t*> (buffer), static_cast<std::uint8_t*> (buffer) + numBytes);
        position = bytes.size();
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        const auto target = base + pos;
        if (target < 0 || target > (int64) bytes.size())
            return kInvalidArgument;
        position = (std::size_t) target;
        if (result != nullptr)
            *result = target;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    int32 chunk;
    uint32 references = 1;
};

Vst::IComponent& component()
{
    // Made once: the component's processor holds megabytes of sample memory.
    static auto* instance = []
    {
        static juce::ScopedJuceInitialiser_GUI framework;
        auto* factory = GetPluginFactory();
        require (factory != nullptr);

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                Vst::IComponent* c = nullptr;
                if (factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &c) == kResultOk && c != nullptr)
                {
                    c->initialize (nullptr);
                    return c;
                }
            }
        }
        require (false);
        return (Vst::IComponent*) nullptr;
    }();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& c = component();

    // The first byte picks how the host hands the stream over: whole, or in small pieces.
    const int32 chunk = size > 0 && (data[0] & 1) != 0 ? 1 + data[0] : 0x7fffffff;
    Stream state (data, size, chunk);
    c.setState (&state);

    Stream saved (nullptr, 0, 0x7fffffff);
    require (c.getState (&saved) == kResultOk);
    int64 savedSize = 0;
    saved.getStreamSize (savedSize);
    require (savedSize > 0);
    return 0;
}
