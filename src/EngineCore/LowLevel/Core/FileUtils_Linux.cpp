// Host file utilities over the C library and POSIX.
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
bool IsSeparator(char c)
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
std::atomic<u32> temporaryCounter{0};

// When this process started, as near as static initialisation tells: a temporary file that
// carries this process's pid but is older was left by an earlier process with the same pid.
struct timespec ProcessStart()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}
const struct timespec processStart = ProcessStart();

// Index of the first of the decimal digits that end name[0, end); `end` when there are none.
size_t DigitsStart(const char *name, size_t end)
{
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
        --end;
    return end;
}

// The pid in a temporary file's name, when `name` is one; `targetLength` is the length of
// the target's name in front of the mark.
bool ParseTemporaryName(const char *name, pid_t &pid, size_t &targetLength)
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
    const unsigned long value = std::strtoul(name + pidStart, nullptr, 10);
    if (value == 0)
        return false;
    pid = (pid_t)value;
    targetLength = pidStart - mark;
    return true;
}

bool IsOlderThanThisProcess(const struct stat &info)
{
    return info.st_mtim.tv_sec < processStart.tv_sec ||
           (info.st_mtim.tv_sec == processStart.tv_sec && info.st_mtim.tv_nsec < processStart.tv_nsec);
}

// Whether the process that made a temporary file (of status `info`) is gone for good.
bool IsLeftByEndedProcess(const struct stat &info, pid_t pid)
{
    if (pid == getpid())
        return IsOlderThanThisProcess(info);
    // EPERM: the process runs under another user; only ESRCH says that it is gone.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the stale temporary files in `directory`; with `target`, only those of that name.
u32 RemoveStaleTemporaries(const String &directory, const char *target)
{
    DIR *folder = opendir(directory.IsEmpty() ? "." : directory.GetBuffer());
    if (!folder)
        return 0;
    u32 removed = 0;
    const size_t targetLength = target ? std::strlen(target) : 0;
    while (const struct dirent *entry = readdir(folder))
    {
        pid_t pid;
        size_t nameLength;
        if (!ParseTemporaryName(entry->d_name, pid, nameLength) ||
            (target &&
             (nameLength != targetLength || std::strncmp(entry->d_name, target, targetLength) != 0)))
            continue;
        const String path = directory.IsEmpty() ? String(entry->d_name) : JoinPath(directory, entry->d_name);
        struct stat info;
        if (lstat(path.GetBuffer(), &info) == 0 && S_ISREG(info.st_mode) && IsLeftByEndedProcess(info, pid) &&
            unlink(path.GetBuffer()) == 0)
            ++removed;
    }
    closedir(folder);
    return removed;
}

bool WriteAllBytes(int descriptor, const u8 *bytes, u64 count)
{
    while (count)
    {
        const size_t piece = count < (1u << 30) ? (size_t)count : (size_t)(1u << 30);
        const ssize_t written = write(descriptor, bytes, piece);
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

// The folder of a path, for the fsync that makes a rename last: "." for a bare name.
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

bool FileUtils::DirectoryExists(const String &path)
{
    DIR *directory = opendir(path.GetBuffer());
    if (!directory)
        return false;
    closedir(directory);
    return true;
}

bool FileUtils::DirectoryExists(u32, const String &path)
{
    return DirectoryExists(path);
}

bool FileUtils::FileExists(const String &path)
{
    if (path.IsEmpty())
        return false;
    FILE *file = std::fopen(path.GetBuffer(), "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool FileUtils::CreateFile(u32 kind, const String &path)
{
    if (kind > 2 || path.IsEmpty())
        return false;
    FILE *file = std::fopen(path.GetBuffer(), "wb");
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
    struct stat info;
    if (!StatPath(path, info) || (u64)info.st_size > 0xFFFFFFFFull)
        return false;
    size = (u32)info.st_size;
    return true;
}

bool FileUtils::GetModificationTime(const String &path, FileDateTime &time)
{
    struct stat info;
    return StatPath(path, info) && DateTime::FromLocalTime(info.st_mtime, 1900, time);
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
    struct stat info;
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool FileUtils::ComputeFileCRC(const String &path, u32 &crc)
{
    u32 size;
    if (!GetFileSize(path, size))
        return false;
    FILE *file = std::fopen(path.GetBuffer(), "rb");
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
    // A private copy whose separators are cut one at a time gives each level's prefix.
    String prefix(path);
    char *text = prefix.GetData();
    u32 count = prefix.GetCharCount();
    u32 start = 0;
    if (count > 1 && text[1] == ':')
        start = 3;
    else if (IsSeparator(text[0]))
        start = 1;
    for (u32 i = start; i <= count; ++i)
    {
        if (i < count && !IsSeparator(text[i]))
            continue;
        char saved = text[i];
        text[i] = 0;
        if (i > 0 && mkdir(text, 0755) != 0 && errno != EEXIST)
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
    if (directory.IsEmpty() || !DirectoryExists(directory))
        return false;
    struct dirent **entries;
    int count = ListDirectory(directory, &entries);
    if (count < 0)
        return false;
    bool found = false;
    for (int i = count - 1; i >= 0; --i)
    {
        const char *name = entries[i]->d_name;
        if (IsDotOrDotDot(name) || !DirectoryExists(JoinPath(directory, name)))
            continue;
        if (names.Add(String(name)) != 0xFFFFFFFF)
            found = true;
    }
    FreeEntries(entries, count);
    return found;
}

bool FileUtils::FindFiles(const String &pattern, Array<String> &names)
{
    if (pattern.IsEmpty())
        return false;
    const char *text = pattern.GetBuffer();
    u32 count = pattern.GetCharCount();
    const char *lastSlash = std::strrchr(text, '/');
    if (!lastSlash)
        return false;
    String directory = String::Left(pattern, (u32)(lastSlash - text));
    const char *filter = text[count - 1] == '*' ? "" : text + (count >= 3 ? count - 3 : 0);

    struct dirent **entries;
    int entryCount = ListDirectory(directory, &entries);
    if (entryCount < 0)
        return false;
    bool found = false;
    for (int i = entryCount - 1; i >= 0; --i)
    {
        const char *name = entries[i]->d_name;
        size_t length = std::strlen(name);
        bool listed;
        if (!*filter && name[0] != '.')
            listed = true;
        else
            listed = length > 3 && name[length - 4] == '.' &&
                     (!*filter || std::strcmp(name + length - 3, filter) == 0);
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
    if (IsSeparator(name[0]) || (name[0] && name[1] == ':'))
        return false;
    for (const char *part = name; *part;)
    {
        const char *end = part;
        while (*end && !IsSeparator(*end))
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
        if (IsSeparator(name[i]) || name[i] == '\0')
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

// ---- Replacing files whole ----

FileReplacement::FileReplacement() : descriptor(-1), error(0), inPlace(false) {}

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::Begin(const char *path)
{
    Abandon();
    error = 0;
    inPlace = false;
    if (!path || !*path)
    {
        errno = ENOENT;
        return false;
    }
    target.AssignText(path);
    struct stat info;
    // A link stays a link: the file it names is the one replaced.
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
        FileUtils::ResolvePath(String(path), target);
    const bool exists = stat(target.GetBuffer(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    {
        // A device or a pipe cannot be replaced by a rename: it takes the bytes as they come.
        // (A folder in the way fails at the rename, as it would at an open.)
        inPlace = true;
        descriptor = open(target.GetBuffer(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return descriptor >= 0;
    }
    // An existing file that may not be written stays refused, as opening it would be.
    if (exists && access(target.GetBuffer(), W_OK) != 0)
        return false;
    // A name near the system's limit leaves no room for the suffix: its temporary file takes
    // the name's first bytes only.
    const char *text = target.GetBuffer();
    const char *name = std::strrchr(text, '/');
    name = name ? name + 1 : text;
    const u32 nameLength = (u32)std::strlen(name);
    const String stem = nameLength > kLongestTemporaryStem
                            ? String::Left(target, (u32)(name - text) + kLongestTemporaryStem)
                            : target;
    for (u32 attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), "%s%d-%u%s", kTemporaryMark, (int)getpid(),
                      temporaryCounter.fetch_add(1), kTemporaryExtension);
        temporary = String::ConcatCString(stem, suffix);
        descriptor = open(temporary.GetBuffer(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
    {
        temporary.Clear();
        return false;
    }
    // The new file takes the old one's mode, and its owner where this process may give it
    // away (elsewhere it stays this process's own).
    if (exists)
    {
        const int ownerKept = fchown(descriptor, info.st_uid, info.st_gid);
        (void)ownerKept;
        fchmod(descriptor, info.st_mode & 07777);
    }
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

bool FileReplacement::Commit()
{
    if (descriptor < 0)
    {
        errno = error ? error : EBADF;
        return false;
    }
    // On the disk before the rename: a crash leaves either the old file or the new one.
    if (!error && !inPlace && fsync(descriptor) != 0)
        error = errno;
    if (close(descriptor) != 0 && !error)
        error = errno;
    descriptor = -1;
    if (!error && !inPlace && rename(temporary.GetBuffer(), target.GetBuffer()) != 0)
        error = errno;
    if (error)
    {
        Abandon();
        errno = error;
        return false;
    }
    if (!inPlace)
    {
        // The rename itself lasts once the folder is on the disk too.
        const int folder = open(FolderOf(target).GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            fsync(folder);
            close(folder);
        }
    }
    temporary.Clear();
    return true;
}

void FileReplacement::Abandon()
{
    const int saved = errno;
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    if (!temporary.IsEmpty())
        unlink(temporary.GetBuffer());
    temporary.Clear();
    errno = saved;
}

bool FileUtils::ReplaceFile(const char *path, const void *bytes, u64 count)
{
    FileReplacement replacement;
    return replacement.Begin(path) && replacement.Write(bytes, count) && replacement.Commit();
}

u32 FileUtils::RemoveStaleTemporaryFiles(const String &directory)
{
    return RemoveStaleTemporaries(directory, nullptr);
}

u32 FileUtils::RemoveStaleTemporaryFilesOf(const char *path)
{
    if (!path || !*path)
        return 0;
    const char *slash = std::strrchr(path, '/');
    return RemoveStaleTemporaries(FolderOf(String(path)), slash ? slash + 1 : path);
}
