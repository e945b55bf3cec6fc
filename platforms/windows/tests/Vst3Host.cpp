// A small VST3 host for Windows that loads Cantoria's module the way hosts do and checks what
// it shows them: exports, factory and class information, class identifiers, buses, sound after
// a note-on, and the editor when a display is present. Written against the VST3 interface
// headers alone: interface identifiers are used as plain 16-byte arrays, nothing of the SDK's
// helper code is compiled in.
//
// Usage: cantoria-vst3-host.exe <path to Cantoria.vst3 bundle or module file>
// Prints one line per check and ends with "N passed, M failed"; the exit code is 0 only when
// every check passed.

#define NOMINMAX
#include <windows.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// Tallies of every check call. wmain prints them at the end, and its exit code is 0 only while
// failed is still zero.
int passed = 0;
int failed = 0;

// Prints one line per check and flushes at once, so each result is out before the next call into
// the module. Returns ok unchanged, so callers can write if (check (...)) to gate the steps that
// depend on it, as checkAudio and wmain do.
bool check (bool ok, const std::string& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush (stdout);
    (ok ? passed : failed)++;
    return ok;
}

// Reads at most capacity UTF-16 units and stops at the first zero, so a fixed-size field with no
// terminator still ends inside its buffer. Any unit at or above 0x80 becomes '?', so a comparison
// with an ASCII name matches only pure ASCII text. Example: "Ab" followed by zeros in a 128-unit
// field gives "Ab".
std::string fromUtf16 (const char16* text, size_t capacity)
{
    std::string result;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i)
        result += text[i] < 0x80 ? static_cast<char> (text[i]) : '?';
    return result;
}

std::string quoted (const std::string& s) { return "\"" + s + "\""; }

// Writes the 16 bytes in memory order as two upper-case hex digits each, with a space before every
// byte but the first. Example: bytes 0x0A, 0xFF begin "0A FF". Four chars hold a space, two digits
// and the terminator.
std::string hexBytes (const TUID id)
{
    std::string result;
    char byte[4];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (byte, sizeof (byte), i == 0 ? "%02X" : " %02X", static_cast<unsigned char> (id[i]));
        result += byte;
    }
    return result;
}

// This host keeps interface and class ids as plain arrays, so equality is a byte-for-byte
// comparison of all 16 bytes.
bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The classes' identifiers as a Windows host stores them.
constexpr std::array<unsigned char, 16> componentId { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                                      0x42, 0x77, 0x63, 0x6B, 0x46, 0x66, 0x74, 0x6F };
// checkFactory compares this, over all 16 bytes with memcmp, against the id of the class whose
// category is the component controller class.
constexpr std::array<unsigned char, 16> controllerId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                                       0x42, 0x77, 0x63, 0x6B, 0x46, 0x66, 0x74, 0x6F };

// Returns null both when object is null and when the call fails, so callers test only the result.
// On success the pointer carries the reference that queryInterface added, which a Ref then owns
// and releases.
template <typename Interface>
Interface* queryInterface (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Owns one reference. The constructor adopts the pointer without adding a reference, and reset or
// the destructor releases it exactly once. Copying is deleted and no move is declared, so a Ref
// never hands its reference on and never releases it twice.
template <typename Interface>
struct Ref
{
    Interface* ptr = nullptr;
    Ref() = default;
    explicit Ref (Interface* p) : ptr (p) {}
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { reset(); }
    void reset()
    {
        if (ptr != nullptr)
            ptr->release();
        ptr = nullptr;
    }
    Interface* operator->() const { return ptr; }
    Interface& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

//==============================================================================
// The host's side of the conversation. Both objects live on the stack for the whole run,
// so their reference counts only need to be plausible.
class HostApplication final : public Vst::IHostApplication
{
public:
    // Answers only for FUnknown and IHostApplication, adding a reference as the interface rules
    // require. Any other id clears obj and returns kNoInterface, so the plug-in sees every other
    // host service as absent.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown_iid) || sameId (iid, Vst::IHostApplication_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override { return --refCount; }

    // Copies the ASCII name one unit at a time into the 128-unit field. The name is far shorter
    // than the field, so the terminator written after it always fits.
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* ours = "Cantoria test host";
        size_t i = 0;
        for (; ours[i] != 0; ++i)
            name[i] = static_cast<Vst::TChar> (ours[i]);
        name[i] = 0;
        return kResultOk;
    }

    // The plug-in cannot have the host create objects: any class and interface gets
    // kNotImplemented and a null obj.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

private:
    // Starts at 1 for the creator's own reference.
    uint32 refCount = 1;
};

class EventList final : public Vst::IEventList
{
public:
    // Same rule as the host object: only FUnknown and IEventList are answered, with a reference
    // added.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown_iid) || sameId (iid, Vst::IEventList_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override { return --refCount; }

    int32 PLUGIN_API getEventCount() override { return static_cast<int32> (events.size()); }

    // An index outside 0 to count-1 gets kInvalidArgument instead of a read past the vector.
    // Otherwise the stored event is copied into e.
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[static_cast<size_t> (index)];
        return kResultOk;
    }

    // Accepts any event the plug-in adds. It stays in the list until clear, which processBlock
    // calls after every block.
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    void clear() { events.clear(); }

    // Builds a note on bus 0 at the block's first sample. The braces follow the SDK's member
    // order: NoteOnEvent is channel, pitch, tuning, velocity, length, noteId, and NoteOffEvent is
    // channel, pitch, velocity, noteId, tuning. A noteId of -1 means no note id.
    void addNote (bool on, int16 pitch, float velocity)
    {
        Vst::Event e {};
        e.busIndex = 0;
        e.sampleOffset = 0;
        e.type = on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
        // Only the union member that matches e.type is filled; the rest of e stays zeroed from the
        // {} above.
        if (on)
            e.noteOn = { 0, pitch, 0.0f, velocity, 0, -1 };
        else
            e.noteOff = { 0, pitch, velocity, -1, 0.0f };
        events.push_back (e);
    }

private:
    std::vector<Vst::Event> events;
    uint32 refCount = 1;
};

//==============================================================================
struct Classes
{
    // Copied from the classes whose category is the audio module class and the controller class.
    // found is true only when both were seen, and wmain creates no object unless it is.
    TUID component {};
    TUID controller {};
    bool found = false;
};

// Reads the factory-wide information, then for each class both the ASCII description
// (IPluginFactory2) and the UTF-16 one (IPluginFactory3). It checks them against each other and
// against the expected values, and keeps the identifiers by category. If either newer factory
// interface is missing, the loop never runs and found stays false.
Classes checkFactory (IPluginFactory* factory)
{
    Classes classes;

    PFactoryInfo info {};
    // info is zero-initialised, so the print below shows empty strings, not stray bytes, if this
    // call fails.
    check (factory->getFactoryInfo (&info) == kResultOk, "factory info");
    std::printf ("     vendor %s, url %s, e-mail %s, flags %d\n", quoted (info.vendor).c_str(),
                 quoted (info.url).c_str(), quoted (info.email).c_str(), static_cast<int> (info.flags));
    check (std::string (info.vendor) == "Brasswick", "factory vendor is \"Brasswick\"");
    check (info.url[0] != 0 && info.email[0] != 0, "factory names a web address and an e-mail address");
    check (info.flags == PFactoryInfo::kUnicode, "factory flags are 16 (Unicode class information)");

    const auto count = factory->countClasses();
    check (count == 2, "factory has two classes (found " + std::to_string (count) + ")");

    // Both Refs release the references queryInterface added when checkFactory returns.
    Ref<IPluginFactory2> factory2 (queryInterface<IPluginFactory2> (factory, IPluginFactory2_iid));
    Ref<IPluginFactory3> factory3 (queryInterface<IPluginFactory3> (factory, IPluginFactory3_iid));
    check (bool (factory2) && bool (factory3), "factory offers IPluginFactory2 and IPluginFactory3");

    bool haveComponent = false, haveController = false;

    for (int32 i = 0; i < count && factory2 && factory3; ++i)
    {
        PClassInfo2 c {};
        PClassInfoW w;
        check (factory2->getClassInfo2 (i, &c) == kResultOk && factory3->getClassInfoUnicode (i, &w) == kResultOk,
               "class " + std::to_string (i) + " information");

        const std::string category (c.category);
        std::printf ("     class %d: category %s, name %s, subcategories %s, vendor %s, version %s, sdk %s,\n"
                     "              cardinality 0x%X, flags %u, id %s\n",
                     static_cast<int> (i), quoted (category).c_str(), quoted (c.name).c_str(),
                     quoted (c.subCategories).c_str(), quoted (c.vendor).c_str(), quoted (c.version).c_str(),
                     quoted (c.sdkVersion).c_str(), static_cast<unsigned> (c.cardinality),
                     static_cast<unsigned> (c.classFlags), hexBytes (c.cid).c_str());

        const std::string label = "class " + quoted (category) + ": ";
        check (std::string (c.name) == "Cantoria" && fromUtf16 (w.name, PClassInfo::kNameSize) == "Cantoria",
               label + "name \"Cantoria\" (ASCII and Unicode)");
        check (std::string (c.subCategories) == "Instrument|Synth", label + "subcategories \"Instrument|Synth\"");
        check (std::string (c.vendor) == "Brasswick" && fromUtf16 (w.vendor, PClassInfoW::kVendorSize) == "Brasswick",
               label + "vendor \"Brasswick\"");
        check (std::string (c.version) == CANTORIA_VERSION && fromUtf16 (w.version, PClassInfoW::kVersionSize) == CANTORIA_VERSION,
               label + "version \"" CANTORIA_VERSION "\"");
        check (std::string (c.sdkVersion) == "VST 3.7.2", label + "SDK version \"VST 3.7.2\"");
        check (c.cardinality == PClassInfo::kManyInstances, label + "any number of instances");
        check (c.classFlags == 2, label + "class flags 2");
        // The ASCII and UTF-16 descriptions of one class must carry the same id, whichever of them
        // a host reads.
        check (sameId (c.cid, w.cid), label + "same identifier in both descriptions");

        // The id is stored before its value is checked, so a class with an unexpected id is still
        // created later and the checks that follow still run.
        if (category == kVstAudioEffectClass)
        {
            haveComponent = true;
            std::memcpy (classes.component, c.cid, sizeof (TUID));
            check (std::memcmp (c.cid, componentId.data(), 16) == 0, label + "identifier " + hexBytes (c.cid));
        }
        else if (category == kVstComponentControllerClass)
        {
            haveController = true;
            std::memcpy (classes.controller, c.cid, sizeof (TUID));
            check (std::memcmp (c.cid, controllerId.data(), 16) == 0, label + "identifier " + hexBytes (c.cid));
        }
    }

    check (haveComponent && haveController,
           "classes \"Audio Module Class\" and \"Component Controller Class\" are both there");
    classes.found = haveComponent && haveController;
    return classes;
}

//==============================================================================
struct BlockResult
{
    // peak starts at 0 and finite at true: the scan can only raise peak and only clear finite.
    float peak = 0.0f;
    bool finite = true;
    bool ok = false;
};

// Runs one block with one stereo output, no input and the given events. It returns whether process
// succeeded, whether every sample is finite, and the largest absolute sample. The buffers are
// static, so their storage is reused from call to call. The events are cleared afterwards, so a
// note reaches exactly one block.
BlockResult processBlock (Vst::IAudioProcessor& processor, EventList& events, int32 numSamples)
{
    static std::vector<float> left, right;
    left.assign (static_cast<size_t> (numSamples), 0.5f); // garbage the plug-in must overwrite
    right.assign (static_cast<size_t> (numSamples), 0.5f);
    float* channels[] = { left.data(), right.data() };

    Vst::AudioBusBuffers output;
    output.numChannels = 2;
    output.channelBuffers32 = channels;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = &events;

    BlockResult result;
    result.ok = processor.process (data) == kResultOk;
    // The whole block is always scanned. A NaN sample leaves peak unchanged, because std::max
    // (peak, NaN) compares peak < NaN, which is false, and so returns peak; finite records it
    // instead.
    for (auto* channel : channels)
        for (int32 i = 0; i < numSamples; ++i)
        {
            result.finite = result.finite && std::isfinite (channel[i]);
            result.peak = std::max (result.peak, std::fabs (channel[i]));
        }
    events.clear();
    return result;
}

// Checks the bus layout, then follows a host's order before audio: setBusArrangements,
// setupProcessing, bus activation, setActive (true), setProcessing (true). Then it processes
// blocks and undoes the last two steps. It returns early, with no deactivation, when
// IAudioProcessor is missing or activation fails.
void checkAudio (Vst::IComponent& component)
{
    using namespace Vst;

    check (component.getBusCount (kAudio, kInput) == 0, "no audio input bus");
    check (component.getBusCount (kAudio, kOutput) == 1, "one audio output bus");
    BusInfo bus {};
    // The stereo main-bus check runs only when the bus information can be read; otherwise no
    // result is counted for it.
    if (component.getBusInfo (kAudio, kOutput, 0, bus) == kResultOk)
        check (bus.channelCount == 2 && bus.busType == kMain,
               "audio output bus is a stereo main bus (" + std::to_string (bus.channelCount) + " channels, \""
                   + fromUtf16 (bus.name, 128) + "\")");
    check (component.getBusCount (kEvent, kInput) == 1, "one event input bus");
    check (component.getBusCount (kEvent, kOutput) == 0, "no event output bus");

    Ref<IAudioProcessor> processor (queryInterface<IAudioProcessor> (&component, IAudioProcessor_iid));
    if (! check (bool (processor), "component offers IAudioProcessor"))
        return;

    check (processor->canProcessSampleSize (kSample32) == kResultOk, "processes 32-bit samples");
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // A null pointer with count 0 asks for no input buses at all, beside one stereo output.
    check (processor->setBusArrangements (nullptr, 0, &stereo, 1) == kResultOk, "accepts no inputs and a stereo output");

    constexpr int32 blockSize = 512;
    // The aggregate order is processMode, symbolicSampleSize, maxSamplesPerBlock, sampleRate, so
    // every block below may be the full 512 samples.
    ProcessSetup setup { kRealtime, kSample32, blockSize, 48000.0 };
    check (processor->setupProcessing (setup) == kResultOk, "setupProcessing at 48000 Hz, 512 samples");
    component.activateBus (kAudio, kOutput, 0, true);
    component.activateBus (kEvent, kInput, 0, true);
    if (! check (component.setActive (true) == kResultOk, "component activates"))
        return;
    processor->setProcessing (true);

    EventList events;
    const auto before = processBlock (*processor, events, blockSize);
    // The 0.5 prefill must have been overwritten with near silence: every sample must be below
    // 1e-6.
    check (before.ok && before.finite && before.peak < 1.0e-6f, "silence before any note");

    // The note-on reaches only the first of the 16 blocks, since processBlock clears the list. The
    // peak is then the largest over 16 × 512 = 8192 samples, about 171 ms at 48 kHz.
    events.addNote (true, 60, 0.8f);
    float peak = 0.0f;
    bool allOk = true, allFinite = true;
    for (int block = 0; block < 16; ++block)
    {
        const auto r = processBlock (*processor, events, blockSize);
        allOk = allOk && r.ok;
        allFinite = allFinite && r.finite;
        peak = std::max (peak, r.peak);
    }
    check (allOk && allFinite, "16 blocks processed after a note-on, all samples finite");
    // Above 1e-3 rules out silence. The bound of 4.0 rejects a runaway output while leaving room
    // above full scale.
    check (peak > 1.0e-3f && peak <= 4.0f, "sound after a note-on (peak " + std::to_string (peak) + ")");

    events.addNote (false, 60, 0.0f);
    check (processBlock (*processor, events, blockSize).ok, "note-off processed");

    processor->setProcessing (false);
    check (component.setActive (false) == kResultOk, "component deactivates");
}

//==============================================================================
LRESULT CALLBACK hostWindowProc (HWND window, UINT message, WPARAM w, LPARAM l)
{
    // Every message gets default handling: the window exists only as the editor's parent.
    return DefWindowProcW (window, message, w, l);
}

// Dispatches every queued message on this thread for about the given milliseconds, sleeping 10 ms
// between passes. This is how the editor's windows receive their creation, layout and paint
// messages.
void pumpMessages (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    while (GetTickCount() < end)
    {
        MSG msg;
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
        Sleep (10);
    }
}

// The number of distinct colours in a grid of samples over a window's client area: a plain
// or empty editor shows a handful, the organ's photograph and panels hundreds.
size_t countColours (HWND window)
{
    RECT area {};
    GetClientRect (window, &area);
    // An empty client area returns 0, which fails the editor's check of at least 100 colours.
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return 0;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes a top-down bitmap, so row y starts at pixel y * width.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel is one uint32 and rows need no padding, which the y * width indexing
    // below relies on.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    HDC windowDC = GetDC (window);
    HDC memoryDC = CreateCompatibleDC (windowDC);
    HBITMAP bitmap = CreateDIBSection (windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32> colours;
    if (bitmap != nullptr && bits != nullptr)
    {
        HGDIOBJ old = SelectObject (memoryDC, bitmap);
        // Copies the window's on-screen pixels into the bitmap. GdiFlush finishes any pending
        // drawing before the bits are read directly.
        BitBlt (memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* pixels = static_cast<const uint32*> (bits);
        // Samples every fourth pixel in each direction, e.g. 1100 × 800 gives 275 × 200 = 55,000
        // samples. The mask drops the top byte, so only red, green and blue count.
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4)
                colours.push_back (pixels[y * width + x] & 0xFFFFFFu);
        SelectObject (memoryDC, old);
        DeleteObject (bitmap);
    }
    // The DCs are released whether or not the bitmap could be made; in that case colours is empty
    // and 0 is returned.
    DeleteDC (memoryDC);
    ReleaseDC (window, windowDC);

    // std::unique after a sort leaves each value once at the front; the distance to its result is
    // the distinct count.
    std::sort (colours.begin(), colours.end());
    return static_cast<size_t> (std::unique (colours.begin(), colours.end()) - colours.begin());
}

// Creates and shows a 1100 × 825 top-level window and attaches the editor view to it as a host
// does. After messages run, it checks that a child window appeared and draws at least 100 colours.
// It then detaches the view, releases it and destroys the window, in that order.
void checkEditor (Vst::IEditController& controller)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"CantoriaTestHostWindow";
    RegisterClassW (&windowClass);

    // Without a display no top-level window can be made: the editor check is then skipped.
    HWND window = CreateWindowExW (0, windowClass.lpszClassName, L"Cantoria", WS_OVERLAPPEDWINDOW,
                                   0, 0, 1100, 825, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr)
    {
        std::printf ("skip editor: no display\n");
        return;
    }
    ShowWindow (window, SW_SHOW);

    // Ref owns the view's reference until view.reset below.
    Ref<IPlugView> view (controller.createView (Vst::ViewType::kEditor));
    if (check (bool (view), "controller creates the editor view"))
    {
        check (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "editor view supports HWND");
        ViewRect rect {};
        const bool sized = view->getSize (&rect) == kResultOk;
        check (sized && rect.getWidth() > 0 && rect.getHeight() > 0,
               "editor size " + std::to_string (rect.getWidth()) + " x " + std::to_string (rect.getHeight()));
        // removed is called only for a view that attached.
        if (check (view->attached (window, kPlatformTypeHWND) == kResultOk, "editor attaches to a host window"))
        {
            pumpMessages (1000);
            // The host window's first child is taken to be the editor.
            HWND editor = GetWindow (window, GW_CHILD);
            if (check (editor != nullptr, "editor shows a child window"))
            {
                // The framework defers its repaints to the display's vertical blank, which wine's
                // virtual displays never report: ask for one full paint the ordinary way.
                RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                pumpMessages (300);
                const auto colours = countColours (editor);
                check (colours >= 100, "editor draws its pictures (" + std::to_string (colours) + " colours seen)");
            }
            check (view->removed() == kResultOk, "editor detaches");
        }
    }
    // The view is released, and messages pumped, before the parent window is destroyed, so the
    // editor tears down its own windows while their parent still exists.
    view.reset();
    pumpMessages (200);
    DestroyWindow (window);
}

// For a bundle folder, appends the path of the module for the architecture this host was built
// for. Any other path, including one that does not exist, comes back unchanged for LoadLibraryW to
// judge.
std::wstring modulePath (std::wstring path)
{
    // A bundle folder: the module for this architecture inside it.
    const DWORD attributes = GetFileAttributesW (path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
       #if defined(_WIN64)
        path += L"\\Contents\\x86_64-win\\Cantoria.vst3";
       #else
        path += L"\\Contents\\x86-win\\Cantoria.vst3";
       #endif
    }
    return path;
}
} // namespace

// Takes wide arguments so a path with non-ASCII characters reaches LoadLibraryW intact. Exits 2 on
// wrong usage, 1 if any check failed, else 0.
int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: cantoria-vst3-host <Cantoria.vst3>\n");
        return 2;
    }

    const auto path = modulePath (argv[1]);
    HMODULE module = LoadLibraryW (path.c_str());
    // If the module does not load, nothing else can run, so the tally is printed directly.
    if (! check (module != nullptr, "module loads (LoadLibrary)"))
    {
        std::printf ("0 passed, 1 failed\n");
        return 1;
    }

    using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();
    using EntryFunction = bool (*)();
    // GetProcAddress returns one function-pointer type; the cast goes through void* to reach the
    // exported function's type.
    auto getFactory = reinterpret_cast<FactoryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
    auto initDll = reinterpret_cast<EntryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    auto exitDll = reinterpret_cast<EntryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    check (getFactory != nullptr && initDll != nullptr && exitDll != nullptr,
           "exports GetPluginFactory, InitDll and ExitDll");

    // Nothing in the module is called unless all three exports exist, but the module is still
    // freed at the end.
    if (getFactory != nullptr && initDll != nullptr && exitDll != nullptr)
    {
        // InitDll comes before GetPluginFactory, and ExitDll after the last factory release, so
        // all use of the module falls between them.
        check (initDll(), "InitDll returns true");

        // Declared before the objects that receive it in initialize, so it outlives both.
        HostApplication host;
        IPluginFactory* factory = getFactory();
        if (check (factory != nullptr, "GetPluginFactory returns a factory"))
        {
            // addRef reports the new count: probe it before and after a second call.
            const auto countBefore = factory->addRef();
            // Returns the probe's reference at once, keeping the factory's count balanced.
            factory->release();
            IPluginFactory* again = getFactory();
            check (again == factory, "a second GetPluginFactory returns the same factory");
            if (again != nullptr)
            {
                // Example: if the first probe reported 2, a factory that adds a reference on each
                // GetPluginFactory call reports 3 here.
                const auto countAfter = again->addRef();
                again->release();
                check (countAfter == countBefore + 1, "a second GetPluginFactory adds one reference");
                // Drops the reference taken by the second GetPluginFactory call.
                again->release();
            }

            const auto classes = checkFactory (factory);

            Vst::IComponent* componentPtr = nullptr;
            // createInstance takes the class id as an FIDString, so the stored TUID is
            // reinterpreted. A component is created only if both classes were found.
            if (classes.found
                && check (factory->createInstance (reinterpret_cast<FIDString> (classes.component), Vst::IComponent_iid,
                                                   reinterpret_cast<void**> (&componentPtr)) == kResultOk
                              && componentPtr != nullptr,
                          "creates the audio component"))
            {
                // Adopts the reference createInstance returned; it is released when this block
                // ends, after terminate.
                Ref<Vst::IComponent> component (componentPtr);
                check (component->initialize (&host) == kResultOk, "component initialises");

                TUID controllerClass {};
                check (component->getControllerClassId (controllerClass) == kResultOk
                           && sameId (controllerClass, classes.controller),
                       "component names the controller class");

                // The audio checks run before the controller exists or is connected.
                checkAudio (*component);

                Vst::IEditController* controllerPtr = nullptr;
                if (check (factory->createInstance (reinterpret_cast<FIDString> (classes.controller),
                                                    Vst::IEditController_iid,
                                                    reinterpret_cast<void**> (&controllerPtr)) == kResultOk
                               && controllerPtr != nullptr,
                           "creates the edit controller"))
                {
                    Ref<Vst::IEditController> controller (controllerPtr);
                    check (controller->initialize (&host) == kResultOk, "controller initialises");

                    // Each side connects to the other, as hosts do. Both are disconnected below
                    // only if both connects succeeded.
                    Ref<Vst::IConnectionPoint> componentPoint (
                        queryInterface<Vst::IConnectionPoint> (component.ptr, Vst::IConnectionPoint_iid));
                    Ref<Vst::IConnectionPoint> controllerPoint (
                        queryInterface<Vst::IConnectionPoint> (controller.ptr, Vst::IConnectionPoint_iid));
                    const bool connected = componentPoint && controllerPoint
                                        && componentPoint->connect (controllerPoint.ptr) == kResultOk
                                        && controllerPoint->connect (componentPoint.ptr) == kResultOk;
                    check (connected, "component and controller connect");

                    const auto parameters = controller->getParameterCount();
                    // Passes for any count from 29 up, since the wrapper adds parameters of its
                    // own; the actual count is printed.
                    check (parameters >= 29, "controller has the 29 parameters and the wrapper's own ("
                                                 + std::to_string (parameters) + " in all)");

                    checkEditor (*controller);

                    if (connected)
                    {
                        componentPoint->disconnect (controllerPoint.ptr);
                        controllerPoint->disconnect (componentPoint.ptr);
                    }
                    // The connection points are released before terminate, so no reference from
                    // them outlives it.
                    componentPoint.reset();
                    controllerPoint.reset();
                    check (controller->terminate() == kResultOk, "controller terminates");
                }

                check (component->terminate() == kResultOk, "component terminates");
            }

            // Drops the reference from the first GetPluginFactory call before ExitDll runs.
            factory->release();
        }

        check (exitDll(), "ExitDll returns true");
    }

    // Freed last, after every object obtained from the module has been released.
    FreeLibrary (module);
    std::printf ("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
