// Host file utilities over the C library and POSIX.
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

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
