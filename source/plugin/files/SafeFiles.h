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

// Whether a file may be written at `target`: nothing is there, or a regular file, or a link to
// one (the link itself is what gets replaced). A device, a FIFO, a socket or a link to one fails
// with "it is not a regular file (...)", a folder with "a folder stands in its place".
[[nodiscard]] juce::Result checkReplaceable (const juce::File& target);

// Writes `bytes` into a new file beside `target` and renames it over `target`, creating the
// folders first. Either `target` holds exactly `bytes` afterwards or it is as it was and nothing
// is left behind. A link at `target` is replaced, never followed; whatever checkReplaceable
// refuses is left alone.
[[nodiscard]] juce::Result writeFileAtomically (const juce::File& target, const void* bytes, std::size_t size);

// Writes `bytes` as a new file at `target`, never replacing anything there: fails (and leaves
// nothing behind) when something stands at `target`, a link that leads nowhere included, or
// comes to stand there meanwhile. The file appears whole or not at all where the file system
// has hard links; elsewhere it is written in place, and removed again when that fails.
[[nodiscard]] juce::Result writeNewFile (const juce::File& target, const void* bytes, std::size_t size);

// What a file looked like when it was last read or written: a file replaced by a rename, or
// written again within the same second, compares unequal.
struct FileStamp
{
    bool exists = false;
    juce::int64 size = 0;
    juce::int64 modified = 0; // nanoseconds where the system keeps them
    juce::uint64 identity = 0; // the file's number on its device (0 where unknown)

    bool operator== (const FileStamp&) const = default;
};
FileStamp stampOf (const juce::File& file); // a folder's too

// An advisory lock between every process and every instance that changes a shared file: held
// on `lockFile` (created if missing, never removed, never read) from construction until
// destruction. Instances in one process exclude each other as processes do. Waits at most
// `timeoutMs` for another holder; isHeld() says whether it got it, and `problem` why not.
class FileLock
{
public:
    FileLock (const juce::File& lockFile, int timeoutMs);
    ~FileLock();

    bool isHeld() const noexcept { return held; }
    const juce::String& problem() const noexcept { return why; }

private:
   #if JUCE_WINDOWS
    void* handle = nullptr;
   #else
    int fd = -1;
   #endif
    bool held = false;
    juce::String why;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};

// Removes the temporary files that writeFileAtomically leaves beside `target` when its process
// is killed mid-write (".<name>_temp<digits>"). Only where no writer can be at work: under the
// file's lock.
int removeStaleTemporaryFiles (const juce::File& target);

// Moves `file` (the entry itself: a link, a FIFO or a device node is moved, not what it leads
// to) aside as "<name>.bad", "<name>(2).bad", ..., numbered after every one kept so far, and
// removes all but the `keep` newest of them. Returns where it went, or an empty File when it
// could not be moved.
juce::File keepFileAside (const juce::File& file, int keep = 5);
} // namespace cantoria
