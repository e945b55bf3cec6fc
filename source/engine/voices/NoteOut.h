#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace cantoria
{
// Which half of the organ played a note.
enum class NotePart : std::uint8_t
{
    chord = 0,
    melody = 1
};

// One note the organ starts or ends, at its sample within the render call (the shell adds the
// call's place in the host block). Velocity 0 ends the note.
struct NoteOutEvent
{
    int sampleOffset = 0;
    NotePart part = NotePart::chord;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
};

// The notes of one block, in time order, in fixed storage filled on the audio thread. A block
// can start and end at most every note of both halves a few times over; beyond the capacity
// further starts are dropped, never an end: an end always finds room, because the list keeps
// a reserve of one slot per note that may be sounding.
class NoteOutList
{
public:
    static constexpr int capacity = 2048;
    static constexpr int endReserve = 2 * 128;

    void clear() noexcept { count = 0; base = 0; }

    // Offsets added from now on are counted from `offset` (the shell renders a host block in pieces).
    void setBase (int offset) noexcept { base = offset; }

    bool add (int sampleOffset, NotePart part, int note, int velocity) noexcept
    {
        if (count >= (velocity > 0 ? capacity - endReserve : capacity))
            return false;

        events[(std::size_t) count++] = { base + sampleOffset, part, (std::uint8_t) (note & 127), (std::uint8_t) (velocity & 127) };
        return true;
    }

    std::span<const NoteOutEvent> view() const noexcept { return { events.data(), (std::size_t) count }; }
    int size() const noexcept { return count; }

private:
    std::array<NoteOutEvent, (std::size_t) capacity> events {};
    int count = 0;
    int base = 0;
};

// What each half's notes are doing as MIDI sees them, so that every start that went out is
// ended exactly once. A note is off, on, or held: ended by its key while the sustain pedal is
// down, which keeps the organ's voice sounding, so its end goes out when the pedal lifts.
// Audio thread only; writes into the list attached (none: it only keeps count).
class NoteOutTracker
{
public:
    void attach (NoteOutList* list) noexcept { out = list; }
    void setTime (int sampleOffset) noexcept { now = sampleOffset; }

    // A new onset. A note that still sounds is ended first: it is struck anew.
    void started (NotePart part, int note, int velocity) noexcept
    {
        auto& s = stateOf (part, note);
        if (s != off)
            send (part, note, 0);
        s = on;
        velocities[(std::size_t) part][note & 127] = (std::uint8_t) velocity;
        send (part, note, velocity);
    }

    // A releasing voice taken back without an onset: held by the pedal it simply goes on; once
    // ended it starts again at its last velocity, as the voice keeps its gain.
    void resumed (NotePart part, int note) noexcept
    {
        auto& s = stateOf (part, note);
        if (s == off)
            send (part, note, std::max (1, (int) velocities[(std::size_t) part][note & 127]));
        s = on;
    }

    void ended (NotePart part, int note, bool pedalDown) noexcept
    {
        auto& s = stateOf (part, note);
        if (s != on)
            return;
        s = pedalDown ? held : off;
        if (s == off)
            send (part, note, 0);
    }

    void pedalLifted() noexcept { endWhere ([] (std::uint8_t s) { return s == held; }); }
    void endAll() noexcept { endWhere ([] (std::uint8_t s) { return s != off; }); }

    bool isSounding (NotePart part, int note) const noexcept { return states[(std::size_t) part][(std::size_t) (note & 127)] != off; }

private:
    static constexpr std::uint8_t off = 0, on = 1, held = 2;

    std::uint8_t& stateOf (NotePart part, int note) noexcept { return states[(std::size_t) part][(std::size_t) (note & 127)]; }

    void send (NotePart part, int note, int velocity) noexcept
    {
        if (out != nullptr)
            out->add (now, part, note, velocity);
    }

    template <typename Which>
    void endWhere (Which which) noexcept
    {
        for (int p = 0; p < 2; ++p)
            for (int n = 0; n < 128; ++n)
                if (which (states[(std::size_t) p][(std::size_t) n]))
                {
                    states[(std::size_t) p][(std::size_t) n] = off;
                    send ((NotePart) p, n, 0);
                }
    }

    std::array<std::array<std::uint8_t, 128>, 2> states {};
    std::uint8_t velocities[2][128] {};
    NoteOutList* out = nullptr;
    int now = 0;
};
} // namespace cantoria
