#include "plugin/files/SafeFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace cantoria
{
namespace
{
std::filesystem::path toPath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toStdString());
   #endif
}

juce::String nameOf (const std::filesystem::path& path)
{
   #if JUCE_WINDOWS
    return juce::String (path.filename().c_str());
   #else
    return juce::String::fromUTF8 (path.filename().c_str());
   #endif
}

juce::String sizeText (std::size_t bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return juce::String ((juce::int64) (bytes / (1024 * 1024))) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return juce::String ((juce::int64) (bytes / 1024)) + " KB";
    return juce::String ((juce::int64) bytes) + " bytes";
}

// Appends up to `limit` + 1 bytes from `read` (a function filling a buffer, returning the count,
// 0 at the end, negative on failure).
template <typename ReadFunction>
bool readAtMost (std::string& bytes, std::size_t limit, ReadFunction&& read)
{
    char chunk[16384];
    while (bytes.size() <= limit)
    {
        const auto wanted = std::min (sizeof (chunk), limit + 1 - bytes.size());
        const auto got = read (chunk, wanted);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        bytes.append (chunk, (std::size_t) got);
    }
    return true;
}
} // namespace

juce::String FileContents::problem (std::size_t maxBytes) const
{
    switch (status)
    {
        case Status::read:       return {};
        case Status::missing:    return "it does not exist";
        case Status::folder:     return "it is a folder";
        case Status::notRegular: return "it is not a regular file (a FIFO, a device or a socket)";
        case Status::tooLarge:   return "it is larger than " + sizeText (maxBytes);
        case Status::unreadable: return "it could not be read" + (error.isNotEmpty() ? " (" + error + ")" : juce::String());
    }
    return {};
}

FileContents readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    FileContents result;
    if (file == juce::File())
        return result;

   #if JUCE_WINDOWS
    if (file.isDirectory())
    {
        result.status = FileContents::Status::folder;
        return result;
    }
    if (! file.existsAsFile())
        return result;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        result.status = FileContents::Status::unreadable;
        result.error = in.getStatus().getErrorMessage();
        return result;
    }
    const bool complete = readAtMost (result.bytes, maxBytes, [&] (char* buffer, std::size_t size)
                                      { return (long) in.read (buffer, (int) size); });
   #else
    const auto path = file.getFullPathName().toStdString();
    const auto failure = [&result] (int error)
    {
        result.status = error == ENOENT || error == ENOTDIR ? FileContents::Status::missing : FileContents::Status::unreadable;
        result.error = std::strerror (error);
        return result;
    };

    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
        return failure (errno);
    if (S_ISDIR (info.st_mode))
    {
        result.status = FileContents::Status::folder;
        return result;
    }
    if (! S_ISREG (info.st_mode))
    {
        result.status = FileContents::Status::notRegular;
        return result;
    }

    // Without waiting, and checked again once open: it may have been swapped for a FIFO meanwhile.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failure (errno);
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        result.status = FileContents::Status::notRegular;
        return result;
    }

    result.bytes.reserve (std::min ((std::size_t) std::max ((off_t) 0, info.st_size), maxBytes + 1));
    int readError = 0;
    const bool complete = readAtMost (result.bytes, maxBytes, [&] (char* buffer, std::size_t size)
                                      {
                                          for (;;)
                                          {
                                              const auto got = ::read (fd, buffer, size);
                                              if (got >= 0 || errno != EINTR)
                                              {
                                                  readError = got < 0 ? errno : 0;
                                                  return (long) got;
                                              }
                                          }
                                      });
    ::close (fd);
    if (! complete)
        return failure (readError);
   #endif

   #if JUCE_WINDOWS
    if (! complete)
    {
        result.status = FileContents::Status::unreadable;
        return result;
    }
   #endif

    if (result.bytes.size() > maxBytes)
    {
        result.status = FileContents::Status::tooLarge;
        result.bytes.clear();
        return result;
    }

    result.status = FileContents::Status::read;
    return result;
}

juce::Result writeFileAtomically (const juce::File& target, const void* bytes, std::size_t size)
{
    if (target == juce::File())
        return juce::Result::fail ("there is no folder to write it in");
    if (target.isDirectory())
        return juce::Result::fail ("a folder stands in its place");

    if (auto made = target.getParentDirectory().createDirectory(); made.failed())
        return made;

    // Beside the target, so that the last step is a rename within one file system.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
            return out.getStatus();
        const bool written = out.write (bytes, size);
        out.flush();
        if (! written || out.getStatus().failed())
            return out.getStatus().failed() ? out.getStatus() : juce::Result::fail ("it could not be written");
    }

    // A short write (a full disk, a file-size limit) sets no error in the stream: the size says.
    if (temporary.getFile().getSize() != (juce::int64) size)
        return juce::Result::fail ("it could not be written completely (is the disk full?)");

    // The rename replaces a link at the target itself; the temporary file is removed on failure.
    std::error_code error;
    std::filesystem::rename (toPath (temporary.getFile()), toPath (target), error);
    if (error)
        return juce::Result::fail (juce::String (error.message()));
    return juce::Result::ok();
}

juce::File keepFileAside (const juce::File& file, int keep)
{
    const auto folder = file.getParentDirectory();
    const auto name = file.getFileName();

    // The number of each kept file: 1 for "<name>.bad", n for "<name>(n).bad".
    std::vector<std::pair<int, std::filesystem::path>> kept;
    std::error_code error;
    for (std::filesystem::directory_iterator it (toPath (folder), error), end; ! error && it != end; it.increment (error))
    {
        const auto entry = nameOf (it->path());
        if (entry == name + ".bad")
        {
            kept.emplace_back (1, it->path());
        }
        else if (entry.startsWith (name + "(") && entry.endsWith (").bad"))
        {
            const auto number = entry.substring (name.length() + 1, entry.length() - 5);
            if (number.containsOnly ("0123456789") && number.length() <= 6)
                kept.emplace_back (number.getIntValue(), it->path());
        }
    }

    int next = 1;
    for (const auto& k : kept)
        next = std::max (next, k.first + 1);

    const auto aside = folder.getChildFile (next == 1 ? name + ".bad" : name + "(" + juce::String (next) + ").bad");
    std::filesystem::rename (toPath (file), toPath (aside), error);
    if (error)
        return {};

    // The newest are those with the highest numbers; the new one is one of them.
    std::sort (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = (size_t) std::max (0, keep - 1); i < kept.size(); ++i)
        std::filesystem::remove (kept[i].second, error);

    return aside;
}
} // namespace cantoria
