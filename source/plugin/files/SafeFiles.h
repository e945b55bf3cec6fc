#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace cantoria
{
// Every file the instrument and its tools read from outside (the controller map, the
// standalone's settings, MIDI files) goes through readRegularFile, and every file they keep
// for the user through writeFileAtomically: a device, a FIFO or a folder in a file's place
// never blocks a host and never fills memory, and a failed write never leaves a broken file.

struct FileContents
{
    enum class Status
    {
        read,       // `bytes` holds the whole file
        missing,    // nothing there (a link that leads nowhere included)
        folder,     // a folder stands there
        notRegular, // a FIFO, a device or a socket: never opened for reading
        tooLarge,   // more than the limit; only the limit and one byte were read
        unreadable  // there, but it could not be opened or read (`error` says why)
    };

    Status status = Status::missing;
    std::string bytes;
    juce::String error;

    bool wasRead() const noexcept { return status == Status::read; }

    // A few words for a person: "it is a FIFO or a device", "it is larger than 64 KB", ...
    juce::String problem (std::size_t maxBytes) const;
};

// Reads `file` whole when it is a regular file (or a link to one) of at most `maxBytes`.
// Anything else is checked without being opened, or opened without waiting, and never read
// past `maxBytes` + 1 bytes.
[[nodiscard]] FileContents readRegularFile (const juce::File& file, std::size_t maxBytes);

// Writes `bytes` into a new file beside `target` and renames it over `target`, creating the
// folders first. Either `target` holds exactly `bytes` afterwards or it is as it was and nothing
// is left behind. A link at `target` is replaced, never followed; a folder there is refused.
[[nodiscard]] juce::Result writeFileAtomically (const juce::File& target, const void* bytes, std::size_t size);

// Moves `file` (the entry itself: a link, a FIFO or a device node is moved, not what it leads
// to) aside as "<name>.bad", "<name>(2).bad", ..., numbered after every one kept so far, and
// removes all but the `keep` newest of them. Returns where it went, or an empty File when it
// could not be moved.
juce::File keepFileAside (const juce::File& file, int keep = 5);
} // namespace cantoria
