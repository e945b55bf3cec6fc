#include "plugin/files/SafeFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <chrono>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/file.h>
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

juce::Result checkReplaceable (const juce::File& target)
{
    if (target == juce::File())
        return juce::Result::fail ("there is no folder to write it in");

    // What the name leads to: a link to a device is refused like the device, while a link to
    // a regular file is replaced by the rename, never written through.
    std::error_code error;
    const auto status = std::filesystem::status (toPath (target), error);
    if (error || ! std::filesystem::exists (status))
        return juce::Result::ok(); // nothing there, or a link that leads nowhere: created or replaced
    if (std::filesystem::is_directory (status))
        return juce::Result::fail ("a folder stands in its place");
    if (! std::filesystem::is_regular_file (status))
        return juce::Result::fail ("it is not a regular file (a device, a FIFO or a socket)");
    return juce::Result::ok();
}

juce::Result writeFileAtomically (const juce::File& target, const void* bytes, std::size_t size)
{
    if (auto checked = checkReplaceable (target); checked.failed())
        return checked;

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

    // Looked at again just before: something else may have been put there meanwhile.
    if (auto checked = checkReplaceable (target); checked.failed())
        return checked;

    // The rename replaces a link at the target itself; the temporary file is removed on failure.
    std::error_code error;
    std::filesystem::rename (toPath (temporary.getFile()), toPath (target), error);
    if (error)
        return juce::Result::fail (juce::String (error.message()));
    return juce::Result::ok();
}

juce::Result writeNewFile (const juce::File& target, const void* bytes, std::size_t size)
{
    if (target == juce::File())
        return juce::Result::fail ("there is no folder to write it in");
    const auto there = juce::Result::fail ("something of that name is there already");
    if (target.exists() || target.isSymbolicLink())
        return there;
    if (auto made = target.getParentDirectory().createDirectory(); made.failed())
        return made;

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
    if (temporary.getFile().getSize() != (juce::int64) size)
        return juce::Result::fail ("it could not be written completely (is the disk full?)");

   #if JUCE_WINDOWS
    // Without MOVEFILE_REPLACE_EXISTING the move fails where anything stands.
    if (MoveFileExW (temporary.getFile().getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                     MOVEFILE_WRITE_THROUGH))
        return juce::Result::ok();
    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? there : juce::Result::fail ("it could not be moved into place");
   #else
    // A second name for the finished file: link() never replaces anything, links included.
    if (::link (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return juce::Result::ok(); // the temporary name goes with `temporary`
    if (errno == EEXIST)
        return there;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK)
        return juce::Result::fail (std::strerror (errno));

    // No hard links here (some network and FAT file systems): made exclusively, written in place.
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? there : juce::Result::fail (std::strerror (errno));
    const auto* p = static_cast<const char*> (bytes);
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = ::write (fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (std::size_t) n;
    }
    const bool complete = done == size && ::fsync (fd) == 0;
    ::close (fd);
    if (complete)
        return juce::Result::ok();
    ::unlink (target.getFullPathName().toRawUTF8());
    return juce::Result::fail ("it could not be written completely (is the disk full?)");
   #endif
}

FileStamp stampOf (const juce::File& file)
{
    FileStamp stamp;
   #if JUCE_WINDOWS
    if (! file.exists())
        return stamp;
    stamp.exists = true;
    stamp.size = file.getSize();
    stamp.modified = file.getLastModificationTime().toMilliseconds();
    stamp.identity = (juce::uint64) file.getCreationTime().toMilliseconds();
   #else
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = (juce::int64) info.st_size;
    stamp.modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    stamp.identity = (juce::uint64) info.st_ino;
   #endif
    return stamp;
}

FileLock::FileLock (const juce::File& lockFile, int timeoutMs)
{
    if (lockFile == juce::File())
    {
        why = "there is no folder for it";
        return;
    }
    if (auto made = lockFile.getParentDirectory().createDirectory(); made.failed())
    {
        why = made.getErrorMessage();
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    const auto waitOrGiveUp = [&deadline]
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return true;
    };

   #if JUCE_WINDOWS
    const auto h = CreateFileW (lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        why = "its lock file " + lockFile.getFullPathName() + " cannot be opened";
        return;
    }
    handle = h;
    for (;;)
    {
        OVERLAPPED overlapped {};
        if (LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped))
        {
            held = true;
            return;
        }
        if (! waitOrGiveUp())
            break;
    }
   #else
    // Without waiting and never a terminal: whatever stands at the name, opening it does not block.
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        why = "its lock file " + lockFile.getFullPathName() + " cannot be opened (" + juce::String (std::strerror (errno)) + ")";
        return;
    }
    // flock, not fcntl: its locks belong to the open file, so that two instances in one
    // process exclude each other too.
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || ! waitOrGiveUp())
            break;
    }
   #endif
    why = "another program held its lock for more than " + juce::String (timeoutMs / 1000.0, 1) + " s";
}

FileLock::~FileLock()
{
   #if JUCE_WINDOWS
    if (handle != nullptr)
    {
        if (held)
        {
            OVERLAPPED overlapped {};
            UnlockFileEx (handle, 0, 1, 0, &overlapped);
        }
        CloseHandle (handle);
    }
   #else
    if (fd >= 0)
        ::close (fd); // releases the lock
   #endif
}

int removeStaleTemporaryFiles (const juce::File& target)
{
    // The framework's hidden temporary file: "." + name + "_temp" + hexadecimal digits + extension.
    const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it (toPath (target.getParentDirectory()), error), end; ! error && it != end; it.increment (error))
    {
        const auto entry = nameOf (it->path());
        if (! entry.startsWith (prefix) || ! entry.endsWith (target.getFileExtension()))
            continue;
        const auto middle = entry.substring (prefix.length(), entry.length() - target.getFileExtension().length());
        std::error_code ignored;
        if (middle.isNotEmpty() && middle.containsOnly ("0123456789abcdefABCDEF ()") && it->is_regular_file (ignored)
            && std::filesystem::remove (it->path(), ignored))
            ++removed;
    }
    return removed;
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
