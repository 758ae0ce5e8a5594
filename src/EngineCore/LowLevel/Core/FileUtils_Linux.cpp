// Host file utilities over the C library and POSIX.
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// The host's one separator: a '\\' is a character of a name on Linux.
bool IsSeparator(char c)
{
    return c == '/';
}

// A name that content gives may be looked up in a pack, whose format reads '\\' as '/'
// (PakFile::NormalizePath): such names are checked at either.
bool IsContentSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool StatPath(const String &path, struct stat &info)
{
    return !path.IsEmpty() && stat(path.GetBuffer(), &info) == 0;
}

String JoinPath(const String &directory, const char *name)
{
    String joined(directory);
    joined.AppendChar('/');
    joined.AppendText(name);
    return joined;
}

// scandir sorted by alphasort; the caller frees with FreeEntries. -1 on failure.
int ListDirectory(const String &directory, struct dirent ***entries)
{
    return scandir(directory.GetBuffer(), entries, nullptr, alphasort);
}

void FreeEntries(struct dirent **entries, int count)
{
    for (int i = 0; i < count; ++i)
        std::free(entries[i]);
    std::free(entries);
}

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Temporary files of FileReplacement: "<target>.qel-<pid>-<n>.tmp".
const char kTemporaryMark[] = ".qel-";
const char kTemporaryExtension[] = ".tmp";
// The longest name that a temporary file repeats in front of its suffix (names are at most
// 255 bytes).
const u32 kLongestTemporaryStem = 200;
const u32 kMostLinksFollowed = FilePlace::kMostLinksFollowed;
std::atomic<u32> temporaryCounter{0};

// Index of the first of the decimal digits that end name[0, end); `end` when there are none.
size_t DigitsStart(const char *name, size_t end)
{
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
        --end;
    return end;
}

// Whether `name` is a temporary file's; `targetLength` is then the length of the target's
// name in front of the mark.
bool ParseTemporaryName(const char *name, size_t &targetLength)
{
    const size_t length = std::strlen(name);
    const size_t extension = sizeof(kTemporaryExtension) - 1;
    const size_t mark = sizeof(kTemporaryMark) - 1;
    if (length <= extension || std::strcmp(name + length - extension, kTemporaryExtension) != 0)
        return false;
    // Backwards over "<n>", "-", "<pid>", then the mark.
    const size_t countEnd = length - extension;
    const size_t countStart = DigitsStart(name, countEnd);
    if (countStart == countEnd || countStart == 0 || name[countStart - 1] != '-')
        return false;
    const size_t pidEnd = countStart - 1;
    const size_t pidStart = DigitsStart(name, pidEnd);
    if (pidStart == pidEnd || pidEnd - pidStart > 9 || pidStart < mark ||
        std::strncmp(name + pidStart - mark, kTemporaryMark, mark) != 0)
        return false;
    targetLength = pidStart - mark;
    return true;
}

// The next temporary name of a target, from its stem (the target's path, its name cut to
// the longest stem).
String NextTemporaryName(const String &stem)
{
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), "%s%d-%u%s", kTemporaryMark, (int)getpid(),
                  temporaryCounter.fetch_add(1), kTemporaryExtension);
    return String::ConcatCString(stem, suffix);
}

// A name near the system's limit leaves no room for the suffix: its temporary files take the
// name's first bytes only.
String TemporaryStem(const String &target)
{
    const char *text = target.GetBuffer();
    const char *name = std::strrchr(text, '/');
    name = name ? name + 1 : text;
    return std::strlen(name) > kLongestTemporaryStem
               ? String::Left(target, (u32)(name - text) + kLongestTemporaryStem)
               : target;
}

bool IsSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry `name` of `folder` (not followed as a link) is the open file `descriptor`.
bool NameGivesFile(int folder, const char *name, int descriptor)
{
    struct stat held, named;
    return fstat(descriptor, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           IsSameFile(held, named);
}

// Takes the writer's lock on a temporary file it has just made under `name`. A clean-up may
// have opened the file between its creation and now: false when it holds the lock, or has
// removed the name, so that the writer takes another name. Only a lock held by another
// (EWOULDBLOCK) stops the writer: a file system that cannot lock at all (ENOLCK on NFS, EIO)
// leaves the file unlocked, as files were written before the locks, and a clean-up that
// cannot lock it either leaves it alone.
bool HoldAsWriter(int descriptor, int folder, const char *name)
{
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    return NameGivesFile(folder, name, descriptor);
}

// Removes `name` from `folder` when it still gives the open file `descriptor`: a temporary
// file given up is never left behind, whoever else was about to remove it.
void RemoveIfSame(int descriptor, int folder, const char *name)
{
    if (NameGivesFile(folder, name, descriptor))
        unlinkat(folder, name, 0);
}

// Removes the temporary file `name` of the open folder when no writer holds it: the lock is
// taken on the file about to go, which must then still be the one the name gives.
bool RemoveIfUnheld(int folder, const char *name)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int descriptor = openat(folder, name, O_RDONLY | flags);
    // A file of a write-only mode (its target's) still takes a lock.
    if (descriptor < 0 && errno == EACCES)
        descriptor = openat(folder, name, O_WRONLY | flags);
    if (descriptor < 0)
        return false;
    struct stat held, named;
    const bool removed = fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) &&
                         flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
                         fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(held, named) &&
                         unlinkat(folder, name, 0) == 0;
    close(descriptor);
    return removed;
}

// Removes the stale temporary files of the open `folder`, which it closes; with `target`,
// only those of that name, with `isTarget` only those of the names it accepts.
u32 RemoveStaleTemporaries(DIR *folder, const char *target,
                           FileUtils::TemporaryTargetFilter isTarget = nullptr)
{
    if (!folder)
        return 0;
    u32 removed = 0;
    size_t stemLength = target ? std::strlen(target) : 0;
    if (stemLength > kLongestTemporaryStem)
        stemLength = kLongestTemporaryStem;
    while (const struct dirent *entry = readdir(folder))
    {
        size_t nameLength;
        if (!ParseTemporaryName(entry->d_name, nameLength) ||
            (target && (nameLength != stemLength || std::strncmp(entry->d_name, target, stemLength) != 0)) ||
            (isTarget && !isTarget(entry->d_name, (u32)nameLength)))
            continue;
        if (RemoveIfUnheld(dirfd(folder), entry->d_name))
            ++removed;
    }
    closedir(folder);
    return removed;
}

// Set once the process is asked to end. Constant-initialised plain data: a signal handler may
// set it before the program's static objects are built.
std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// How often a write waiting for room in a pipe or a device looks at the termination request:
// the signal that makes it may be taken by another thread, which does not wake this one.
constexpr s32 kStreamWaitSliceMs = 100;

// How long a write to a pipe or a device may wait for room now: a slice while the process is
// not asked to end. Once it is, the write's first wait sets `deadline`, the grace from then,
// and the write may wait what is left of it: 0 once it has passed.
s32 StreamWaitMs(u64 &deadline)
{
    if (!terminationRequested.load())
        return kStreamWaitSliceMs;
    const u64 now = MonotonicNanoseconds();
    if (deadline == 0)
        deadline = now + u64(FileUtils::kTerminationGraceMs) * 1000000u;
    if (now >= deadline)
        return 0;
    const u64 left = (deadline - now + 999999u) / 1000000u;
    return left < u64(kStreamWaitSliceMs) ? s32(left) : kStreamWaitSliceMs;
}

size_t NextPiece(u64 count)
{
    return count < (1u << 30) ? (size_t)count : (size_t)(1u << 30);
}

// A regular file takes the bytes without waiting on any other process.
bool WriteToRegularFile(int descriptor, const u8 *bytes, u64 count)
{
    while (count)
    {
        const ssize_t written = write(descriptor, bytes, NextPiece(count));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0)
        {
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        count -= (u64)written;
    }
    return true;
}

// A pipe, a FIFO or a device takes the bytes as its reader makes room. The descriptor is
// written without blocking, so that every wait for room is a poll that looks at the
// termination request (StreamWaitMs); once the grace after the request has passed, the write
// gives up with EINTR. A descriptor that cannot be made non-blocking is written as it is, and
// given up when the request's signal interrupts it: nothing would wake it again.
bool WriteToStream(int descriptor, const u8 *bytes, u64 count)
{
    u64 deadline = 0;
    const int status = fcntl(descriptor, F_GETFL);
    const bool madeNonBlocking =
        status >= 0 && !(status & O_NONBLOCK) && fcntl(descriptor, F_SETFL, status | O_NONBLOCK) == 0;
    const bool nonBlocking = madeNonBlocking || (status >= 0 && (status & O_NONBLOCK));
    int error = 0;
    while (count && !error)
    {
        const ssize_t written = write(descriptor, bytes, NextPiece(count));
        if (written > 0)
        {
            bytes += written;
            count -= (u64)written;
        }
        else if (written == 0)
            error = ENOSPC;
        else if (errno == EINTR)
        {
            if (!nonBlocking && FileUtils::IsTerminationRequested())
                error = EINTR;
        }
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = errno;
        else if (const s32 waitMs = StreamWaitMs(deadline))
        {
            struct pollfd entry = {descriptor, POLLOUT, 0};
            poll(&entry, 1, waitMs);
        }
        else
            error = EINTR;
    }
    if (madeNonBlocking)
        fcntl(descriptor, F_SETFL, status);
    if (error)
        errno = error;
    return error == 0;
}

bool WriteAllBytes(int descriptor, const u8 *bytes, u64 count)
{
    struct stat info;
    if (fstat(descriptor, &info) == 0 && !S_ISREG(info.st_mode))
        return WriteToStream(descriptor, bytes, count);
    return WriteToRegularFile(descriptor, bytes, count);
}

// The folder of a path: "." for a bare name.
String FolderOf(const String &path)
{
    const char *text = path.GetBuffer();
    const char *slash = std::strrchr(text, '/');
    if (!slash)
        return String(".");
    if (slash == text)
        return String("/");
    return String::Left(path, (u32)(slash - text));
}

bool DirectorySize(const String &directory, u64 &total)
{
    if (!FileUtils::DirectoryExists(directory))
        return false;
    struct dirent **entries;
    int count = ListDirectory(directory, &entries);
    if (count < 0)
        return false;
    total = 0;
    for (int i = 0; i < count; ++i)
    {
        if (IsDotOrDotDot(entries[i]->d_name))
            continue;
        String entry = JoinPath(directory, entries[i]->d_name);
        u64 part = 0;
        struct stat info;
        if (!FileUtils::DirectoryExists(entry))
        {
            if (StatPath(entry, info))
                total += (u64)info.st_size;
        }
        else if (DirectorySize(entry, part))
            total += part;
    }
    FreeEntries(entries, count);
    return true;
}
} // namespace

const char *FileUtils::DescribeError(int error)
{
    return error == kNotRegularFile ? "not a regular file" : std::strerror(error);
}

namespace
{
// Opens `name` in `folder` as open(2) would, without ever waiting on it: the open of a FIFO
// waits for its other end and a device's may never return, so the file is opened with
// O_NONBLOCK, which is cleared again unless `flags` holds it.
int OpenAt(int folder, const char *name, int flags, u32 mode, bool regularOnly)
{
    const int descriptor = openat(folder, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, (mode_t)mode);
    struct stat info;
    if (descriptor < 0)
    {
        // A FIFO that no process reads, or a socket, gives ENXIO to an open for writing.
        const int flagsNoFollow = (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
        if (errno == ENXIO && regularOnly && fstatat(folder, name, &info, flagsNoFollow) == 0 &&
            !S_ISREG(info.st_mode))
            errno = FileUtils::kNotRegularFile;
        return -1;
    }
    int error = 0;
    if (fstat(descriptor, &info) != 0)
        error = errno;
    else if (regularOnly && !S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : FileUtils::kNotRegularFile;
    else if (!(flags & O_NONBLOCK))
    {
        // Reads and writes wait as usual once the file is open.
        const int status = fcntl(descriptor, F_GETFL);
        if (status < 0 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error)
    {
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

// The fstatat flags of a place: a held one's name is never followed.
int StatFlags(const FilePlace &place)
{
    return place.IsHeld() ? AT_SYMLINK_NOFOLLOW : 0;
}

bool StatPlace(const FilePlace &place, struct stat &info)
{
    return !place.IsEmpty() && fstatat(place.GetFolder(), place.GetName(), &info, StatFlags(place)) == 0;
}

// The stdio mode's open flags; -1 (EINVAL) for a mode that is none.
int StreamFlags(const char *mode)
{
    if (!mode)
    {
        errno = EINVAL;
        return -1;
    }
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0])
    {
    case 'r':
        return both ? O_RDWR : O_RDONLY;
    case 'w':
        return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        errno = EINVAL;
        return -1;
    }
}

// The folder of a place opened for listing (a held place's name not followed); -1 on failure.
int OpenFolder(const FilePlace &place)
{
    if (place.IsEmpty())
    {
        errno = ENOENT;
        return -1;
    }
    const int follow = place.IsHeld() ? O_NOFOLLOW : 0;
    return openat(place.GetFolder(), place.GetName(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
}

// The entries of the open `folder` sorted by alphasort, which the caller frees with
// FreeEntries; -1 on failure.
int ListOpenFolder(int folder, struct dirent ***entries)
{
    return scandirat(folder, ".", entries, nullptr, alphasort);
}

// Whether the entry `name` of the open `folder` is a folder this process may list: a link
// of a held folder only when `isFolder` says where it leads is one.
bool IsListedFolder(int folder, const char *name, bool held, FileUtils::LinkedFolderJudge isFolder,
                    void *user)
{
    const int entry = openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (held ? O_NOFOLLOW : 0));
    if (entry >= 0)
    {
        close(entry);
        return true;
    }
    struct stat info;
    return held && isFolder && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode) && isFolder(name, user);
}

FILE *StreamOf(int descriptor, const char *mode)
{
    if (descriptor < 0)
        return nullptr;
    FILE *file = fdopen(descriptor, mode);
    if (!file)
    {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}
} // namespace

bool FileUtils::ReadDescriptor(int descriptor, u64 offset, u32 length, Buffer &out)
{
    u8 block[65536];
    for (u32 left = length;;)
    {
        const size_t wanted = length == 0 || left > sizeof(block) ? sizeof(block) : left;
        const ssize_t got = pread(descriptor, block, wanted, (off_t)offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!out.Append((u32)got, block))
        {
            errno = ENOMEM;
            return false;
        }
        offset += (u64)got;
        if (length)
        {
            left -= (u32)got;
            if (left == 0)
                return true;
        }
    }
}

bool FileUtils::GetDescriptorSize(int descriptor, u32 &size)
{
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return false;
    if ((u64)info.st_size >= 0xFFFFFFFFull)
    {
        errno = EFBIG;
        return false;
    }
    size = (u32)info.st_size;
    return true;
}

int FileUtils::OpenFile(const char *path, int flags, u32 mode, bool regularOnly)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return -1;
    }
    String target;
    const char *name = path;
    if (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC))
    {
        if (!FollowLinks(path, target))
            return -1;
        name = target.GetBuffer();
        flags |= O_NOFOLLOW;
    }
    return OpenAt(AT_FDCWD, name, flags, mode, regularOnly);
}

int FileUtils::OpenFile(const FilePlace &place, int flags, u32 mode, bool regularOnly)
{
    if (!place.IsHeld())
        return OpenFile(place.GetName(), flags, mode, regularOnly);
    return OpenAt(place.GetFolder(), place.GetName(), flags | O_NOFOLLOW, mode, regularOnly);
}

FILE *FileUtils::OpenStream(const char *path, const char *mode)
{
    const int flags = StreamFlags(mode);
    return flags < 0 ? nullptr : StreamOf(OpenFile(path, flags, 0666, true), mode);
}

FILE *FileUtils::OpenStream(const FilePlace &place, const char *mode)
{
    const int flags = StreamFlags(mode);
    return flags < 0 ? nullptr : StreamOf(OpenFile(place, flags, 0666, true), mode);
}

bool FileUtils::DirectoryExists(const String &path)
{
    DIR *directory = opendir(path.GetBuffer());
    if (!directory)
        return false;
    closedir(directory);
    return true;
}

bool FileUtils::DirectoryExists(const FilePlace &place)
{
    const int folder = OpenFolder(place);
    if (folder < 0)
        return false;
    close(folder);
    return true;
}

bool FileUtils::DirectoryExists(u32, const String &path)
{
    return DirectoryExists(path);
}

bool FileUtils::FileExists(const String &path)
{
    return FileExists(FilePlace::OfPath(path));
}

bool FileUtils::FileExists(const FilePlace &place)
{
    // Whether the file could be opened for reading, asked without opening it: an open of a
    // pipe waits for a writer, so a pipe planted at the name would stop the caller.
    return !place.IsEmpty() &&
           faccessat(place.GetFolder(), place.GetName(), R_OK, AT_EACCESS | StatFlags(place)) == 0;
}

bool FileUtils::GetFileSize(const FilePlace &place, u32 &size)
{
    struct stat info;
    if (!StatPlace(place, info) || (u64)info.st_size > 0xFFFFFFFFull)
        return false;
    size = (u32)info.st_size;
    return true;
}

bool FileUtils::GetModificationTime(const FilePlace &place, FileDateTime &time)
{
    struct stat info;
    return StatPlace(place, info) && DateTime::FromLocalTime(info.st_mtime, 1900, time);
}

bool FileUtils::IsRegularFile(const FilePlace &place)
{
    struct stat info;
    return StatPlace(place, info) && S_ISREG(info.st_mode);
}

bool FileUtils::DeleteFile(const FilePlace &place)
{
    if (!place.IsHeld())
        return DeleteFile(String(place.GetName()));
    // As remove(3): a file, or an empty folder.
    return unlinkat(place.GetFolder(), place.GetName(), 0) == 0 ||
           (errno == EISDIR && unlinkat(place.GetFolder(), place.GetName(), AT_REMOVEDIR) == 0);
}

bool FileUtils::IsOwnFolder(const FilePlace &place)
{
    return place.IsHeld() && IsOwnDescriptor(place.GetFolder());
}

bool FileUtils::IsOwnDescriptor(int descriptor)
{
    struct stat info;
    return descriptor >= 0 && fstat(descriptor, &info) == 0 && (info.st_uid == geteuid() || info.st_uid == 0);
}

bool FileUtils::IsSameFolder(const FilePlace &first, const FilePlace &second)
{
    struct stat one, other;
    return first.IsHeld() && second.IsHeld() && fstat(first.GetFolder(), &one) == 0 &&
           fstat(second.GetFolder(), &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool FileUtils::CreateFile(u32 kind, const String &path)
{
    if (kind > 2 || path.IsEmpty())
        return false;
    FILE *file = OpenStream(path.GetBuffer(), "wb");
    if (!file)
        return false;
    return std::fclose(file) == 0;
}

bool FileUtils::LoadFile(u32, const String &path, Buffer &buffer)
{
    return !path.IsEmpty() && buffer.LoadFile(path.GetBuffer(), 0, 0);
}

bool FileUtils::SaveFile(u32, const String &path, const Buffer &buffer)
{
    return !path.IsEmpty() && buffer.SaveFile(path.GetBuffer());
}

bool FileUtils::GetFileSize(const String &path, u32 &size)
{
    return GetFileSize(FilePlace::OfPath(path), size);
}

bool FileUtils::GetModificationTime(const String &path, FileDateTime &time)
{
    return GetModificationTime(FilePlace::OfPath(path), time);
}

bool FileUtils::GetAccessTime(const String &path, FileDateTime &time)
{
    struct stat info;
    return StatPath(path, info) && DateTime::FromLocalTime(info.st_atime, 1900, time);
}

bool FileUtils::GetStatusChangeTime(const String &path, FileDateTime &time)
{
    struct stat info;
    return StatPath(path, info) && DateTime::FromLocalTime(info.st_ctime, 1900, time);
}

bool FileUtils::IsRegularFile(const String &path)
{
    return IsRegularFile(FilePlace::OfPath(path));
}

bool FileUtils::ComputeFileCRC(const String &path, u32 &crc)
{
    u32 size;
    if (!GetFileSize(path, size))
        return false;
    FILE *file = OpenStream(path.GetBuffer(), "rb");
    if (!file)
        return false;
    void *block =
        Memory::Alloc(size, kMemGeneral, "src/EngineCore/LowLevel/Core/FileUtils_Linux.cpp", __LINE__);
    if (!block)
    {
        std::fclose(file);
        return false;
    }
    bool complete = StdFile::ReadAt(block, 1, size, file, 0) == size;
    if (complete)
        crc = CRC32::Compute(size, block);
    Memory::Free(block, size);
    std::fclose(file);
    return complete;
}

bool FileUtils::DeleteFile(const String &path)
{
    return !path.IsEmpty() && std::remove(path.GetBuffer()) == 0;
}

bool FileUtils::DeleteFile(u32, const String &path)
{
    return DeleteFile(path);
}

void FileUtils::ConvertURLToPath(String &path)
{
    if (path.IsEmpty())
        return;
    if (path.BeginsWith(String("file://")))
        path.Erase(0, 7);
    u32 count = path.GetCharCount();
    if (count <= 1 || path.GetBuffer()[count - 1] != '/' || path.Equals("file:///"))
        return;
    path.Erase(count - 1, 1);
}

bool FileUtils::CreateDirectory(const String &path)
{
    if (path.IsEmpty())
        return false;
    if (DirectoryExists(path))
        return true;
    // A private copy whose separators are cut one at a time gives each level's prefix. Only
    // '/' separates levels: a '\\' or a ':' is a character of a folder's name.
    String prefix(path);
    char *text = prefix.GetData();
    u32 count = prefix.GetCharCount();
    for (u32 i = 1; i <= count; ++i)
    {
        if (i < count && !IsSeparator(text[i]))
            continue;
        char saved = text[i];
        text[i] = 0;
        if (mkdir(text, 0755) != 0 && errno != EEXIST)
            Log::WarningF(kLogDebug, "Could not create directory: '%s' (errno: %d)", text, errno);
        text[i] = saved;
    }
    return DirectoryExists(path);
}

bool FileUtils::CreateDirectory(u32, const String &path)
{
    return CreateDirectory(path);
}

bool FileUtils::FindDirectories(const String &directory, Array<String> &names)
{
    return FindDirectories(FilePlace::OfPath(directory), names);
}

bool FileUtils::FindDirectories(const FilePlace &place, Array<String> &names, LinkedFolderJudge isFolder,
                                void *user)
{
    const int folder = OpenFolder(place);
    if (folder < 0)
        return false;
    struct dirent **entries;
    const int count = ListOpenFolder(folder, &entries);
    bool found = false;
    for (int i = count - 1; i >= 0; --i)
    {
        const char *name = entries[i]->d_name;
        if (IsDotOrDotDot(name) || !IsListedFolder(folder, name, place.IsHeld(), isFolder, user))
            continue;
        if (names.Add(String(name)) != 0xFFFFFFFF)
            found = true;
    }
    if (count >= 0)
        FreeEntries(entries, count);
    close(folder);
    return found;
}

bool FileUtils::FindFiles(const String &pattern, Array<String> &names)
{
    const char *text = pattern.GetBuffer();
    const char *lastSlash = std::strrchr(text, '/');
    if (pattern.IsEmpty() || !lastSlash)
        return false;
    return FindFiles(FilePlace::OfPath(String::Left(pattern, (u32)(lastSlash - text))), lastSlash + 1, names);
}

bool FileUtils::FindFiles(const FilePlace &place, const char *filter, Array<String> &names)
{
    // The extension is the filter's last three characters, none when it ends with '*'; a
    // shorter filter takes the '/' before it in, which no name ends with.
    const size_t filterLength = filter ? std::strlen(filter) : 0;
    const bool any = filterLength && filter[filterLength - 1] == '*';
    if (!any && filterLength < 3)
        return false;
    const char *extension = any ? "" : filter + filterLength - 3;
    const int folder = OpenFolder(place);
    if (folder < 0)
        return false;
    struct dirent **entries;
    const int entryCount = ListOpenFolder(folder, &entries);
    close(folder);
    if (entryCount < 0)
        return false;
    bool found = false;
    for (int i = entryCount - 1; i >= 0; --i)
    {
        const char *name = entries[i]->d_name;
        size_t length = std::strlen(name);
        bool listed;
        if (!*extension && name[0] != '.')
            listed = true;
        else
            listed = length > 3 && name[length - 4] == '.' &&
                     (!*extension || std::strcmp(name + length - 3, extension) == 0);
        if (listed && names.Add(String(name)) != 0xFFFFFFFF)
            found = true;
    }
    FreeEntries(entries, entryCount);
    return found;
}

bool FileUtils::GetDirectorySize(u32, const String &directory, u32 &size)
{
    u64 total = 0;
    if (directory.IsEmpty() || !DirectorySize(directory, total) || total > 0xFFFFFFFFull)
        return false;
    size = (u32)total;
    return true;
}

bool FileUtils::CopyFile(const String &, const String &, bool)
{
    return false;
}

bool FileUtils::RemoveDirectory(const String &, bool)
{
    return false;
}

bool FileUtils::RemoveDirectory(u32, const String &, bool)
{
    return false;
}

bool FileUtils::GetDirectoryFreeSpace(const String &, u32 &)
{
    return false;
}

bool FileUtils::IsSafeRelativePath(const char *name)
{
    if (!name)
        return false;
    if (IsContentSeparator(name[0]) || (name[0] && name[1] == ':'))
        return false;
    for (const char *part = name; *part;)
    {
        const char *end = part;
        while (*end && !IsContentSeparator(*end))
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

bool FileUtils::IsPlainName(const char *name, u32 length)
{
    if (!name || length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (u32 i = 0; i < length; ++i)
        if (IsContentSeparator(name[i]) || name[i] == '\0')
            return false;
    return true;
}

bool FileUtils::ResolvePath(const String &path, String &out)
{
    if (path.IsEmpty())
        return false;
    char *resolved = realpath(path.GetBuffer(), nullptr);
    if (!resolved)
        return false;
    out.AssignText(resolved);
    std::free(resolved);
    return true;
}

String FileUtils::GetDescriptorPath(int descriptor)
{
    char link[32], target[PATH_MAX];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    String path;
    if (length > 0)
        path.AppendBytes(u32(length), target);
    return path;
}

String FileUtils::DescribeEntry(int folder, const char *name)
{
    String path = GetDescriptorPath(folder);
    if (std::strcmp(name, ".") == 0)
        return path;
    if (!path.EndsWith(String("/")))
        path.AppendChar('/');
    path.AppendText(name);
    return path;
}

bool FileUtils::IsMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

bool FileUtils::NextPathComponent(const char *text, u32 &at, const char *&name, u32 &length)
{
    while (text[at] == '/')
        ++at;
    if (!text[at])
        return false;
    const u32 start = at;
    while (text[at] && text[at] != '/')
        ++at;
    name = text + start;
    length = at - start;
    return true;
}

namespace
{
bool IsDot(const char *name, u32 length)
{
    return length == 1 && name[0] == '.';
}

bool IsDotDot(const char *name, u32 length)
{
    return length == 2 && name[0] == '.' && name[1] == '.';
}

// Drops the last component of the absolute `path` (never the root itself).
void DropLastComponent(String &path)
{
    const s32 slash = path.FindLast("/", 0, String::kEndOfText, true, false);
    path.Erase(slash > 0 ? u32(slash) : 1, String::kEndOfText);
}

// Appends one component to the absolute `path`.
void AppendComponent(String &path, const char *name, u32 length)
{
    if (path.GetBuffer()[path.GetCharCount() - 1] != '/')
        path.AppendChar('/');
    path.AppendBytes(length, name);
}

// Walks `rest` from the absolute `resolved`, which names no link, one component at a time, as
// the kernel walks it: "." stays, ".." takes away the last component reached, and each link
// takes the place of its name by its target (from the link's folder, or from the root for an
// absolute one), dangling or not. What does not exist (or lies below a file) is taken by name;
// the kernel would reach nothing through it, and a writer creates it as named. False with
// errno ELOOP past kMostLinksFollowed links, or the error of a link that cannot be read.
bool WalkComponents(String resolved, String rest, String &out)
{
    u32 at = 0, links = 0, length;
    for (const char *name; FileUtils::NextPathComponent(rest.GetBuffer(), at, name, length);)
    {
        if (IsDot(name, length))
            continue;
        if (IsDotDot(name, length))
        {
            DropLastComponent(resolved);
            continue;
        }
        const u32 before = resolved.GetCharCount();
        AppendComponent(resolved, name, length);
        struct stat info;
        if (lstat(resolved.GetBuffer(), &info) != 0 || !S_ISLNK(info.st_mode))
            continue;
        char target[PATH_MAX];
        const ssize_t read = readlink(resolved.GetBuffer(), target, sizeof(target));
        if (++links > kMostLinksFollowed || read < 0 || (size_t)read == sizeof(target))
        {
            errno = read < 0 ? errno : (size_t)read == sizeof(target) ? ENAMETOOLONG : ELOOP;
            return false;
        }
        resolved.Erase(before, String::kEndOfText);
        if (target[0] == '/')
            resolved.AssignText("/");
        String joined;
        joined.AppendBytes((u32)read, target);
        joined.AppendChar('/');
        joined.AppendText(rest.GetBuffer() + at);
        rest = joined;
        at = 0;
    }
    out = resolved;
    return true;
}
} // namespace

bool FileUtils::NormalizePath(const String &path, String &out)
{
    const char *text = path.GetBuffer();
    if (text[0] != '/')
        return false;
    String normal("/");
    u32 at = 0, length;
    for (const char *name; NextPathComponent(text, at, name, length);)
    {
        if (IsDotDot(name, length))
            DropLastComponent(normal);
        else if (!IsDot(name, length))
            AppendComponent(normal, name, length);
    }
    out = normal;
    return true;
}

bool FileUtils::ResolvePathAsFar(const String &path, String &out)
{
    if (path.IsEmpty())
        return false;
    // The kernel takes no longer name.
    if (path.GetCharCount() >= PATH_MAX)
    {
        errno = ENAMETOOLONG;
        return false;
    }
    String resolved("/");
    if (path.GetBuffer()[0] != '/')
    {
        char *folder = getcwd(nullptr, 0);
        if (!folder)
            return false;
        resolved.AssignText(folder);
        std::free(folder);
    }
    return WalkComponents(resolved, path, out);
}

bool FileUtils::IsPathWithin(const String &path, const String &root)
{
    const u32 rootLength = root.GetCharCount();
    if (rootLength == 0 || path.GetCharCount() < rootLength ||
        std::strncmp(path.GetBuffer(), root.GetBuffer(), rootLength) != 0)
        return false;
    // The root itself, a path below it, or anything below the file system's root.
    const char next = path.GetBuffer()[rootLength];
    return next == 0 || next == '/' || root.GetBuffer()[rootLength - 1] == '/';
}

namespace
{
// The kernel's rule for links in sticky folders that others may write (/tmp and the like),
// where anyone may plant a link under a name another user will write: such a link is followed
// only when this user or the folder's owner owns it. `link` is the status of the link `path`.
bool MayFollowLink(const String &path, const struct stat &link)
{
    if (link.st_uid == geteuid())
        return true;
    struct stat folder;
    if (stat(FolderOf(path).GetBuffer(), &folder) != 0)
        return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || folder.st_uid == link.st_uid;
}
} // namespace

bool FileUtils::FollowLinks(const char *path, String &out, String *refused)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return false;
    }
    String current(path);
    for (u32 links = 0;; ++links)
    {
        struct stat info;
        if (lstat(current.GetBuffer(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        if (links == kMostLinksFollowed)
        {
            errno = ELOOP;
            return false;
        }
        if (!MayFollowLink(current, info))
        {
            if (refused)
                *refused = current;
            errno = EACCES;
            return false;
        }
        char text[PATH_MAX];
        const ssize_t length = readlink(current.GetBuffer(), text, sizeof(text));
        if (length < 0)
            return false;
        if ((size_t)length == sizeof(text))
        {
            errno = ENAMETOOLONG;
            return false;
        }
        text[length] = 0;
        const char *slash = std::strrchr(current.GetBuffer(), '/');
        if (text[0] == '/' || !slash)
            current.AssignText(text);
        else
            current =
                String::ConcatCString(String::Left(current, (u32)(slash - current.GetBuffer()) + 1), text);
    }
    out = current;
    return true;
}

// ---- Replacing files whole ----

namespace
{
// Makes the rename of a file in `folder` last: the folder is flushed to the disk. A folder
// this process may not read cannot be opened for that: the whole file system is flushed
// instead, through `file`, a descriptor of the new file.
bool SyncFolder(int folder, int file)
{
    const int descriptor = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == EACCES && syncfs(file) == 0;
    const bool synced = fsync(descriptor) == 0;
    const int saved = errno;
    close(descriptor);
    errno = saved;
    return synced;
}

// Takes the free name `to` of `folder` by an exclusive create of an empty file, then renames
// `from`, open as `file`, over it once the name is checked to give that very file of this
// writer's: a file put at the name by anyone else is never replaced (EEXIST). A kill between
// the two steps leaves the empty file at the name, which its reader takes for a damaged file
// that the next write replaces; the name was free, so nothing earlier is lost by it.
bool NameOverOwnFile(int folder, const char *from, const char *to, int file)
{
    struct stat written;
    if (fstat(file, &written) != 0)
        return false;
    const int taken = openat(folder, to, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             (mode_t)(written.st_mode & 0777));
    if (taken < 0)
        return false;
    bool named = NameGivesFile(folder, to, taken);
    if (!named)
        errno = EEXIST;
    else
        named = renameat(folder, from, folder, to) == 0;
    const int saved = errno;
    if (!named)
        RemoveIfSame(taken, folder, to);
    close(taken);
    errno = saved;
    return named;
}

// Gives the file `from` of `folder`, open as `file`, the name `to` there only while no file
// has that name: a hard link, which leaves `from` to be removed by the caller; where the file
// system has none (vfat), a rename that replaces nothing, which leaves no `from`; where it has
// neither (sshfs and many other FUSE file systems, which refuse links with EPERM and the
// rename's flag with EINVAL), a rename over an empty file that takes the name first
// (NameOverOwnFile). False with errno (EEXIST when the name is taken).
bool NameWithoutReplacing(int folder, const char *from, const char *to, int file)
{
    if (linkat(folder, from, folder, to, 0) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    // A kernel or a file system without the rename's flag.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    return NameOverOwnFile(folder, from, to, file);
}

// Says why a file is not written when a name in its folder gives another file than the one
// written: in a folder that others may write, another user may rename a file of its own there.
void SayOtherFileNamed(const String &target, const char *what)
{
    Log::WarningF(kLogLoadSave, "'%s' is not written: %s, which is left as it is", target.GetBuffer(), what);
}

// "/proc/self/fd/N": the name through which an unnamed file gets a name.
void DescriptorPath(int descriptor, char (&path)[32])
{
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", descriptor);
}

void SayRewrittenInPlace(const String &target, const char *what, int cause)
{
    Log::WarningF(kLogLoadSave,
                  "%s '%s' (%s): it is rewritten in place, which a failure or a kill leaves damaged", what,
                  target.GetBuffer(), std::strerror(cause));
}

// Says why a link is not written through: errno alone (EACCES) would not tell.
void SayLinkRefused(const String &link)
{
    Log::WarningF(kLogLoadSave,
                  "The link '%s' is not followed: another user's link in a sticky folder that others may "
                  "write",
                  link.GetBuffer());
}

// The name of a path's last component, and its folder held (a relative one from the working
// directory): false with errno when the folder cannot be held or the path ends at a folder.
bool HoldFolderOf(const String &path, int &folder, String &name)
{
    const char *text = path.GetBuffer();
    const char *slash = std::strrchr(text, '/');
    const char *last = slash ? slash + 1 : text;
    if (!*last || std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0)
    {
        errno = EISDIR;
        return false;
    }
    folder = open(FolderOf(path).GetBuffer(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    name.AssignText(last);
    return true;
}
} // namespace

FileReplacement::FileReplacement()
    : folder(-1), temporary(), descriptor(-1), error(0), options(0), method(kMethodReplace), named(false)
{
}

bool FileReplacement::TakeTemporaryName(const String &text)
{
    if (text.GetCharCount() >= sizeof(temporary))
    {
        temporary[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(temporary, text.GetBuffer(), text.GetCharCount() + 1);
    return true;
}

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::Begin(const char *path, u32 beginOptions)
{
    Abandon();
    // Through a link to the file it names, as an open would write, where the kernel would.
    String refused;
    if (!FileUtils::FollowLinks(path, target, &refused))
    {
        if (!refused.IsEmpty())
        {
            SayLinkRefused(refused);
            errno = EACCES;
        }
        return false;
    }
    if (!HoldFolderOf(target, folder, name))
        return false;
    options = beginOptions;
    return BeginInFolder();
}

bool FileReplacement::Begin(const FilePlace &place, u32 beginOptions)
{
    if (!place.IsHeld())
        return Begin(place.GetName(), beginOptions);
    Abandon();
    if (place.IsFolder())
    {
        errno = EISDIR;
        return false;
    }
    folder = fcntl(place.GetFolder(), F_DUPFD_CLOEXEC, 0);
    if (folder < 0)
        return false;
    name.AssignText(place.GetName());
    target.Clear();
    options = beginOptions;
    return BeginInFolder();
}

bool FileReplacement::BeginInFolder()
{
    error = 0;
    method = kMethodReplace;
    named = false;
    // The name gives no link any more; one planted since is never followed.
    struct stat old;
    const bool exists = fstatat(folder, name.GetBuffer(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    int refusal = 0;
    if (exists && S_ISLNK(old.st_mode))
        refusal = ELOOP;
    else if (exists && (options & kKeepExisting))
        refusal = EEXIST;
    else if (!exists && errno != ENOENT)
        refusal = errno;
    if (refusal)
    {
        Release();
        errno = refusal;
        return false;
    }
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode))
    {
        if (options & kReplaceOnly)
        {
            Release();
            errno = FileUtils::kNotRegularFile;
            return false;
        }
        // A device or a pipe cannot be replaced by a rename: it takes the bytes as they come.
        // (A folder in the way fails at the rename, as it would at an open.)
        method = kMethodDevice;
        descriptor = OpenAt(folder, name.GetBuffer(), OpenFlags() | O_TRUNC | O_NOFOLLOW, 0, false);
        return descriptor >= 0;
    }
    // An existing file that may not be written stays refused, as opening it would be.
    if (exists && faccessat(folder, name.GetBuffer(), W_OK, AT_EACCESS) != 0)
        return false;
    // Made with no more access than the old file gives (the umask may only narrow it).
    const u32 mode = exists ? (u32)(old.st_mode & 0777) : 0666;
    if (!((options & kHandedOn) && CreateUnnamed(mode)) && !CreateTemporary(mode))
    {
        const int cause = errno;
        // The folder takes no new file, but the file itself may be written.
        if (exists && (cause == EACCES || cause == EPERM) && !(options & kReplaceOnly))
            return OpenInPlace(cause);
        errno = cause;
        return false;
    }
    // The new file takes the old one's mode, and its owner where this process may give it
    // away (elsewhere it stays this process's own).
    if (exists)
    {
        const int ownerKept = fchown(descriptor, old.st_uid, old.st_gid);
        (void)ownerKept;
        fchmod(descriptor, old.st_mode & 07777);
    }
    return true;
}

bool FileReplacement::CreateUnnamed(u32 mode)
{
    const int file = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, (mode_t)mode);
    if (file < 0)
        return false;
    // Commit names it through /proc: without it, the file takes its name now. No other
    // process can have opened it to hold its lock: a lock the file system cannot give leaves
    // it unlocked (HoldAsWriter).
    char path[32];
    DescriptorPath(file, path);
    const int locked = flock(file, LOCK_EX | LOCK_NB);
    (void)locked;
    if (access(path, F_OK) != 0)
    {
        close(file);
        return false;
    }
    descriptor = file;
    return true;
}

bool FileReplacement::CreateTemporary(u32 mode)
{
    const String stem = TemporaryStem(name);
    for (u32 attempt = 0; attempt < 16; ++attempt)
    {
        if (!TakeTemporaryName(NextTemporaryName(stem)))
            break;
        const int file =
            openat(folder, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
        if (file < 0 && errno == EEXIST)
            continue;
        if (file < 0)
            break;
        if (HoldAsWriter(file, folder, temporary))
        {
            descriptor = file;
            return true;
        }
        RemoveIfSame(file, folder, temporary);
        close(file);
    }
    const int saved = errno;
    temporary[0] = 0;
    errno = saved;
    return false;
}

int FileReplacement::OpenFlags() const
{
    return (options & kHandedOn) ? O_RDWR : O_WRONLY;
}

bool FileReplacement::OpenInPlace(int cause)
{
    // Emptied only at Commit, once the new contents are written over the old ones.
    descriptor = OpenAt(folder, name.GetBuffer(), OpenFlags() | O_NOFOLLOW, 0, true);
    if (descriptor < 0)
        return false;
    method = kMethodInPlace;
    SayRewrittenInPlace(DescribeTarget(), "Cannot make a file beside", cause);
    return true;
}

bool FileReplacement::Write(const void *bytes, u64 count)
{
    if (descriptor < 0 || error)
    {
        errno = error ? error : EBADF;
        return false;
    }
    if (count == 0 || WriteAllBytes(descriptor, static_cast<const u8 *>(bytes), count))
        return true;
    error = errno;
    return false;
}

bool FileReplacement::WriteAt(u64 offset, const void *bytes, u64 count)
{
    if (descriptor < 0 || error)
    {
        errno = error ? error : EBADF;
        return false;
    }
    const u8 *at = static_cast<const u8 *>(bytes);
    while (count)
    {
        const ssize_t written = pwrite(descriptor, at, NextPiece(count), (off_t)offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            error = written < 0 ? errno : ENOSPC;
            errno = error;
            return false;
        }
        at += written;
        offset += (u64)written;
        count -= (u64)written;
    }
    return true;
}

bool FileReplacement::NameTemporary()
{
    char path[32];
    DescriptorPath(descriptor, path);
    const String stem = TemporaryStem(name);
    for (u32 attempt = 0; attempt < 16; ++attempt)
    {
        if (!TakeTemporaryName(NextTemporaryName(stem)))
            break;
        // The file is locked already: it is never seen unlocked under its name.
        if (linkat(AT_FDCWD, path, folder, temporary, AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    const int saved = errno;
    temporary[0] = 0;
    errno = saved;
    return false;
}

bool FileReplacement::CopyInPlace(int cause)
{
    const int out = OpenAt(folder, name.GetBuffer(), O_WRONLY | O_NOFOLLOW, 0, true);
    if (out < 0)
        return false;
    SayRewrittenInPlace(DescribeTarget(), "Cannot replace", cause);
    u8 block[16384];
    bool copied = true;
    off_t at = 0;
    while (copied)
    {
        const ssize_t got = pread(descriptor, block, sizeof(block), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            copied = got == 0;
            break;
        }
        copied = WriteAllBytes(out, block, (u64)got);
        at += got;
    }
    int saved = errno;
    if (copied && (ftruncate(out, at) != 0 || fsync(out) != 0))
    {
        copied = false;
        saved = errno;
    }
    if (close(out) != 0 && copied)
    {
        copied = false;
        saved = errno;
    }
    RemoveIfSame(descriptor, folder, temporary);
    temporary[0] = 0;
    method = kMethodInPlace;
    errno = saved;
    return copied;
}

bool FileReplacement::Commit()
{
    if (descriptor < 0)
    {
        errno = error ? error : EBADF;
        return false;
    }
    // What a handed-on writer wrote is its own; after Write, what lies past the new contents
    // is the old file's.
    if (!error && method == kMethodInPlace && !(options & kHandedOn))
    {
        const off_t end = lseek(descriptor, 0, SEEK_CUR);
        if (end < 0 || ftruncate(descriptor, end) != 0)
            error = errno;
    }
    // On the disk before the rename: a crash leaves either the old file or the new one.
    if (!error && method != kMethodDevice && fsync(descriptor) != 0)
        error = errno;
    if (!error && method == kMethodReplace && !temporary[0] && !NameTemporary())
        error = errno;
    if (!error && method == kMethodReplace && !RenameIn())
        error = errno;
    // A failure gives up the temporary file while its descriptor still tells it from another.
    if (error)
    {
        Abandon();
        errno = error;
        return false;
    }
    if (close(descriptor) != 0)
        error = errno;
    descriptor = -1;
    Release();
    errno = error;
    return error == 0;
}

bool FileReplacement::RenameIn()
{
    // The temporary name must still give the file written: in a folder that others may write,
    // another user may have renamed a file of its own over it, which the rename would put in
    // place of the target.
    if (!NameGivesFile(folder, temporary, descriptor))
    {
        temporary[0] = 0;
        SayOtherFileNamed(DescribeTarget(), "another file took the name of its temporary file");
        errno = ESTALE;
        return false;
    }
    // The temporary file stays locked until it has its final name (or is gone): the descriptor
    // is closed last.
    if (options & kKeepExisting)
    {
        const bool taken = NameWithoutReplacing(folder, temporary, name.GetBuffer(), descriptor);
        const int saved = errno;
        // A link leaves the temporary name, a failure the temporary file.
        RemoveIfSame(descriptor, folder, temporary);
        temporary[0] = 0;
        errno = saved;
        if (!taken)
            return false;
    }
    else if (renameat(folder, temporary, folder, name.GetBuffer()) == 0)
        temporary[0] = 0;
    else if ((errno == EPERM || errno == EACCES) && !(options & kReplaceOnly))
        // A sticky folder keeps another user's file from being replaced, though the file may be
        // written.
        return CopyInPlace(errno);
    else
        return false;
    // Another file renamed over the temporary one between the check and the rename is the one
    // at the target's name now.
    if (!NameGivesFile(folder, name.GetBuffer(), descriptor))
    {
        SayOtherFileNamed(DescribeTarget(), "another file took its name as it was renamed in");
        errno = ESTALE;
        return false;
    }
    named = true;
    // The new name lasts once the folder is on the disk too.
    return SyncFolder(folder, descriptor);
}

void FileReplacement::Abandon()
{
    const int saved = errno;
    // The temporary file is removed from the folder it was made in while its lock is still
    // held.
    Release();
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    errno = saved;
}

String FileReplacement::DescribeTarget() const
{
    return !target.IsEmpty() || folder < 0 ? target : FileUtils::DescribeEntry(folder, name.GetBuffer());
}

void FileReplacement::Release()
{
    // Only while the name still gives the temporary file: another user's file put there
    // stays.
    if (temporary[0] && folder >= 0 && descriptor >= 0)
        RemoveIfSame(descriptor, folder, temporary);
    else if (temporary[0] && folder >= 0)
        unlinkat(folder, temporary, 0);
    temporary[0] = 0;
    if (folder >= 0)
        close(folder);
    folder = -1;
}

void FileUtils::RequestTermination()
{
    terminationRequested.store(true);
}

void FileUtils::ClearTerminationRequest()
{
    terminationRequested.store(false);
}

bool FileUtils::IsTerminationRequested()
{
    return terminationRequested.load();
}

bool FileUtils::ReplaceFile(const char *path, const void *bytes, u64 count)
{
    FileReplacement replacement;
    return replacement.Begin(path) && replacement.Write(bytes, count) && replacement.Commit();
}

bool FileUtils::IsTemporaryFileName(const char *name)
{
    size_t targetLength;
    return name && ParseTemporaryName(name, targetLength);
}

u32 FileUtils::RemoveStaleTemporaryFiles(const String &directory)
{
    return RemoveStaleTemporaries(opendir(directory.IsEmpty() ? "." : directory.GetBuffer()), nullptr);
}

u32 FileUtils::RemoveStaleTemporaryFiles(const FilePlace &directory, TemporaryTargetFilter isTarget)
{
    const int folder = OpenFolder(directory);
    if (folder < 0)
        return 0;
    DIR *listing = fdopendir(folder);
    if (!listing)
        close(folder);
    return RemoveStaleTemporaries(listing, nullptr, isTarget);
}

u32 FileUtils::RemoveStaleTemporaryFilesOf(const char *path)
{
    String target;
    if (!path || !*path || !FollowLinks(path, target))
        return 0;
    const char *text = target.GetBuffer();
    const char *slash = std::strrchr(text, '/');
    const String folder = FolderOf(target);
    return RemoveStaleTemporaries(opendir(folder.IsEmpty() ? "." : folder.GetBuffer()),
                                  slash ? slash + 1 : text);
}
