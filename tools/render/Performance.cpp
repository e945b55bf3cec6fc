#include "Performance.h"

#include "plugin/files/SafeFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

namespace cantoria::render
{
namespace
{
// Big-endian and variable-length reads that never pass the end of their range.
class ByteReader
{
public:
    ByteReader (const std::uint8_t* start, size_t size) : p (start), end (start + size) {}

    size_t remaining() const noexcept { return (size_t) (end - p); }
    const std::uint8_t* position() const noexcept { return p; }
    bool startsWith (const char* tag) const noexcept { return remaining() >= 4 && std::memcmp (p, tag, 4) == 0; }

    bool byte (std::uint8_t& v) noexcept
    {
        if (p == end)
            return false;
        v = *p++;
        return true;
    }

    bool bigEndian (std::uint32_t& v, int numBytes) noexcept
    {
        if (remaining() < (size_t) numBytes)
            return false;
        v = 0;
        for (int i = 0; i < numBytes; ++i)
            v = (v << 8) | *p++;
        return true;
    }

    // At most four bytes, as the file format allows (values below 2^28).
    bool variableLength (std::uint32_t& v) noexcept
    {
        v = 0;
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t b = 0;
            if (! byte (b))
                return false;
            v = (v << 7) | (b & 0x7f);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

    bool skip (size_t n) noexcept
    {
        if (remaining() < n)
            return false;
        p += n;
        return true;
    }

private:
    const std::uint8_t* p;
    const std::uint8_t* end;
};

struct TimedEvent
{
    std::int64_t tick = 0;
    double seconds = 0.0;
    int track = 0;
    int order = 0; // position in its track
    juce::MidiMessage message;
};

struct Tempo
{
    std::int64_t tick;
    int track, order;
    double secondsPerQuarter;
};

using Failure = juce::String; // empty: no failure

int dataBytesOf (std::uint8_t status) noexcept
{
    const auto kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

Failure readTrack (ByteReader track, int trackIndex, std::vector<TimedEvent>& events, std::vector<Tempo>& tempi)
{
    const auto where = "track " + juce::String (trackIndex + 1);
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0; // none at the start of a track
    int order = 0;

    while (track.remaining() > 0)
    {
        if (events.size() >= (size_t) kMaxMidiEvents)
            return "more than " + juce::String (kMaxMidiEvents) + " events";

        std::uint32_t delta = 0;
        if (! track.variableLength (delta))
            return where + (track.remaining() == 0 ? " ends inside an event's time" : " has a time of more than four bytes");
        tick += delta;

        const auto* eventStart = track.position();
        std::uint8_t status = 0;
        if (! track.byte (status))
            return where + " ends after an event's time";

        juce::MidiMessage message;

        if (status < 0xf0)
        {
            std::uint8_t bytes[3] {};
            int have = 0;

            if (status < 0x80)
            {
                if (runningStatus == 0)
                    return where + " has a data byte where its first status byte belongs";
                bytes[0] = runningStatus;
                bytes[1] = status;
                have = 2;
            }
            else
            {
                runningStatus = status;
                bytes[0] = status;
                have = 1;
            }

            for (const int size = 1 + dataBytesOf (bytes[0]); have < size; ++have)
                if (! track.byte (bytes[have]))
                    return where + " ends inside an event";

            for (int i = 1; i <= dataBytesOf (bytes[0]); ++i)
                if (bytes[i] >= 0x80)
                    return where + " has an event with a data byte above 127";

            message = juce::MidiMessage (bytes, 1 + dataBytesOf (bytes[0]));
        }
        else if (status == 0xff)
        {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (! track.byte (type) || ! track.variableLength (length) || ! track.skip (length))
                return where + " ends inside a meta event";

            // The event as stored: status, type, length and data, which is the framework's form.
            message = juce::MidiMessage (eventStart, (int) (track.position() - eventStart));

            if (type == 0x51)
            {
                if (length < 3)
                    return where + " has a tempo event of " + juce::String ((int) length) + " bytes";
                const auto* d = track.position() - length;
                const auto microseconds = ((std::uint32_t) d[0] << 16) | ((std::uint32_t) d[1] << 8) | d[2];
                tempi.push_back ({ tick, trackIndex, order, microseconds / 1.0e6 });
            }

            if (type == 0x2f)
            {
                events.push_back ({ tick, 0.0, trackIndex, order++, std::move (message) });
                break; // end of track: whatever follows is not part of it
            }
        }
        else if (status == 0xf0 || status == 0xf7)
        {
            std::uint32_t length = 0;
            if (! track.variableLength (length) || ! track.skip (length))
                return where + " ends inside a system exclusive message";

            if (status == 0xf7)
                continue; // an escape for raw bytes: nothing an instrument is sent from a file

            const auto* d = track.position() - length;
            const int payload = (int) length - (length > 0 && d[length - 1] == 0xf7 ? 1 : 0);
            message = juce::MidiMessage::createSysExMessage (d, payload);
        }
        else
        {
            return where + " has the status byte 0x" + juce::String::toHexString ((int) status).toUpperCase()
                   + ", which a MIDI file cannot hold";
        }

        events.push_back ({ tick, 0.0, trackIndex, order++, std::move (message) });
    }

    return {};
}

// Header and tracks, with each event's tick; the time format in `timeFormat`.
Failure readFile (const std::uint8_t* data, size_t size, int& timeFormat, std::vector<TimedEvent>& events, std::vector<Tempo>& tempi)
{
    ByteReader file (data, size);

    // A RIFF-wrapped file (RMID) carries the Standard MIDI File a few words in.
    if (file.startsWith ("RIFF"))
        for (int i = 0; i < 8 && ! file.startsWith ("MThd"); ++i)
            file.skip (4);

    std::uint32_t headerLength = 0, format = 0, numTracks = 0, division = 0;
    if (! file.startsWith ("MThd") || ! file.skip (4) || ! file.bigEndian (headerLength, 4) || headerLength < 6
        || headerLength > file.remaining())
        return "no header";

    file.bigEndian (format, 2);
    file.bigEndian (numTracks, 2);
    file.bigEndian (division, 2);
    file.skip (headerLength - 6);

    if (format > 2)
        return "format " + juce::String ((int) format);
    if (format == 0 && numTracks != 1)
        return "format 0 with " + juce::String ((int) numTracks) + " tracks";

    timeFormat = (int) (std::int16_t) division;

    for (int track = 0; track < (int) numTracks;)
    {
        std::uint32_t length = 0;
        const bool isTrack = file.startsWith ("MTrk");
        if (! file.skip (4) || ! file.bigEndian (length, 4))
            return "it ends before track " + juce::String (track + 1);
        if (length > file.remaining())
            return (isTrack ? "track " + juce::String (track + 1) : juce::String ("a chunk")) + " claims "
                   + juce::String ((juce::int64) length) + " bytes, only " + juce::String ((juce::int64) file.remaining())
                   + " follow";

        // Chunks of other kinds are skipped, as the format asks.
        if (isTrack)
        {
            if (auto failed = readTrack (ByteReader (file.position(), length), track, events, tempi); failed.isNotEmpty())
                return failed;
            ++track;
        }
        file.skip (length);
    }

    return {};
}

// Tick to seconds for every event: one pass over the tempo changes, a binary search per event.
void applyTempoMap (int timeFormat, std::vector<Tempo>& tempi, std::vector<TimedEvent>& events)
{
    if (timeFormat < 0)
    {
        const double ticksPerSecond = (double) (-(timeFormat >> 8)) * (double) (timeFormat & 0xff);
        for (auto& e : events)
            e.seconds = (double) e.tick / ticksPerSecond;
        return;
    }

    const double ticksPerQuarter = timeFormat & 0x7fff;
    std::sort (tempi.begin(), tempi.end(), [] (const Tempo& a, const Tempo& b)
               { return std::tie (a.tick, a.track, a.order) < std::tie (b.tick, b.track, b.order); });

    // From each change on: its tick, the seconds there, and the seconds per tick. Of several
    // changes at one tick the last counts. 120 beats per minute until the first.
    struct Segment
    {
        std::int64_t tick;
        double seconds, secondsPerTick;
    };
    std::vector<Segment> segments { { 0, 0.0, 0.5 / ticksPerQuarter } };
    for (const auto& t : tempi)
    {
        const auto& last = segments.back();
        const Segment next { t.tick, last.seconds + (double) (t.tick - last.tick) * last.secondsPerTick, t.secondsPerQuarter / ticksPerQuarter };
        if (t.tick == last.tick)
            segments.back() = next;
        else
            segments.push_back (next);
    }

    for (auto& e : events)
    {
        const auto after = std::upper_bound (segments.begin(), segments.end(), e.tick,
                                             [] (std::int64_t tick, const Segment& s) { return tick < s.tick; });
        const auto& s = *std::prev (after);
        e.seconds = s.seconds + (double) (e.tick - s.tick) * s.secondsPerTick;
    }
}
} // namespace

juce::Result loadPerformance (const void* data, size_t size, const juce::String& description, Performance& result)
{
    const auto notMidi = [&] (const juce::String& reason)
    {
        return juce::Result::fail ("not a Standard MIDI File" + (reason.isEmpty() ? juce::String() : " (" + reason + ")")
                                   + ": " + description);
    };

    if (data == nullptr || size == 0)
        return notMidi ({});
    if (size > kMaxMidiFileBytes)
        return notMidi ("larger than " + juce::String ((int) (kMaxMidiFileBytes >> 20)) + " MB");

    int timeFormat = 0;
    std::vector<TimedEvent> events;
    std::vector<Tempo> tempi;
    // An event takes two bytes at least (a time and a data byte under running status).
    events.reserve (std::min (size / 2, (size_t) kMaxMidiEvents));
    if (auto failed = readFile (static_cast<const std::uint8_t*> (data), size, timeFormat, events, tempi); failed.isNotEmpty())
        return notMidi (failed == "no header" ? juce::String() : failed);

    // Time division 0 leaves the time stamps in ticks, and SMPTE with 0 subframes divides by 0.
    if (timeFormat == 0 || (timeFormat < 0 && (timeFormat & 0xff) == 0))
        return juce::Result::fail ("MIDI file has an invalid time division: " + description);

    applyTempoMap (timeFormat, tempi, events);

    // Tracks merged by time; at one instant track order, and within a track note-offs before
    // note-ons so that a repeated key sounds again.
    std::sort (events.begin(), events.end(), [] (const TimedEvent& a, const TimedEvent& b)
               {
                   const int rankA = a.message.isNoteOff() ? 0 : 1, rankB = b.message.isNoteOff() ? 0 : 1;
                   return std::tie (a.seconds, a.track, rankA, a.order) < std::tie (b.seconds, b.track, rankB, b.order);
               });

    Performance performance;
    for (auto& e : events)
    {
        if (! std::isfinite (e.seconds) || e.seconds < 0.0)
            return juce::Result::fail ("MIDI file has events at impossible times: " + description);
        performance.lengthSeconds = std::max (performance.lengthSeconds, e.seconds);
    }

    if (performance.lengthSeconds > kMaxPerformanceSeconds)
        return juce::Result::fail ("MIDI file lasts " + juce::String (performance.lengthSeconds, 0) + " s, more than the "
                                   + juce::String (kMaxPerformanceSeconds, 0) + " s the renderer plays: " + description);

    // In time order, so each addition lands at the end of the sequence.
    for (auto& e : events)
    {
        e.message.setTimeStamp (e.seconds);
        performance.events.addEvent (std::move (e.message));
    }

    result = std::move (performance);
    return juce::Result::ok();
}

juce::Result loadPerformance (const juce::File& file, Performance& result)
{
    const auto path = file.getFullPathName();

    // A FIFO or a device is never opened, and nothing is read past the size limit.
    const auto contents = readRegularFile (file, kMaxMidiFileBytes);
    using Status = FileContents::Status;
    switch (contents.status)
    {
        case Status::read:       break;
        case Status::missing:    return juce::Result::fail ("MIDI file not found: " + path);
        case Status::folder:     return juce::Result::fail ("MIDI file is a folder: " + path);
        case Status::notRegular: return juce::Result::fail ("MIDI file is not a regular file (a FIFO or a device): " + path);
        case Status::tooLarge:   return juce::Result::fail ("not a Standard MIDI File (larger than "
                                                            + juce::String ((int) (kMaxMidiFileBytes >> 20)) + " MB): " + path);
        case Status::unreadable: return juce::Result::fail ("cannot read MIDI file: " + path + " (" + contents.error + ")");
    }

    return loadPerformance (contents.bytes.data(), contents.bytes.size(), path, result);
}
} // namespace cantoria::render
