// Host file system utilities: existence, creation, removal, sizes, times and listings.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/DateTime.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;

// Local date and time of a file, with the full year (1900 added).
typedef DateTime FileDateTime;

// Replaces the file at a path so that a kill or a full disk at any moment leaves the old file
// or the new one whole, never a mix: the bytes go to a temporary file beside it, named
// "<name>.qel-<pid>-<n>.tmp", which is flushed to the disk, given the old file's mode and
// owner, and renamed over the old file. A failure removes the temporary file and leaves the
// old file as it was; the caller says so. A link is followed (the file it names is replaced).
// A device or a pipe at the path is written in place.
class FileReplacement
{
  public:
    FileReplacement();
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Creates the temporary file; false (with errno set) when the folder cannot take it or
    // an existing file may not be written.
    bool Begin(const char *path);
    bool Write(const void *bytes, u64 count);
    // Flushes and renames; false, with errno set to the first failure's, when any step of
    // the write failed.
    bool Commit();
    // Drops the temporary file; the old file stays. Done by the destructor when uncommitted.
    void Abandon();

  private:
    String target;
    String temporary;
    int descriptor;
    int error;
    bool inPlace;
};

// Free functions over host paths; they keep no state, take no locks and log nothing,
// except CreateDirectory, which reports each level it could not create. A path of length
// 0 or 1 is empty. The storage kind of the second forms is accepted and ignored, except
// by CreateFile, which accepts kinds 0 to 2 only.
namespace FileUtils
{
bool DirectoryExists(const String &path);
bool DirectoryExists(u32 kind, const String &path);
bool FileExists(const String &path);
// Creates the file or empties an existing one.
bool CreateFile(u32 kind, const String &path);
bool LoadFile(u32 kind, const String &path, Buffer &buffer);
bool SaveFile(u32 kind, const String &path, const Buffer &buffer);
// Fails for files of 4 GiB or more, whose size does not fit.
bool GetFileSize(const String &path, u32 &size);
bool GetModificationTime(const String &path, FileDateTime &time);
bool GetAccessTime(const String &path, FileDateTime &time);
bool GetStatusChangeTime(const String &path, FileDateTime &time);
// True for a regular file (a link is followed); false for a folder, a FIFO, a device or
// nothing, which an open for reading may wait on or never finish reading.
bool IsRegularFile(const String &path);
bool ComputeFileCRC(const String &path, u32 &crc);
// True only when the file was removed.
bool DeleteFile(const String &path);
bool DeleteFile(u32 kind, const String &path);
// "file:///data/x/" becomes "/data/x"; "file:///" becomes "/".
void ConvertURLToPath(String &path);
// Creates every missing level; true only when the directory exists afterwards.
bool CreateDirectory(const String &path);
bool CreateDirectory(u32 kind, const String &path);
// Listings append bare names in descending byte order; true when at least one was added.
bool FindDirectories(const String &directory, Array<String> &names);
// `pattern` is directory/* or directory/*.ext (the last three characters filter).
bool FindFiles(const String &pattern, Array<String> &names);
bool GetDirectorySize(u32 kind, const String &directory, u32 &size);
// Not offered on this platform: they answer false and change nothing.
bool CopyFile(const String &from, const String &to, bool overwrite);
bool RemoveDirectory(const String &path, bool recursive);
bool RemoveDirectory(u32 kind, const String &path, bool recursive);
bool GetDirectoryFreeSpace(const String &path, u32 &freeBytes);

// A name that content or a script gave, safe to join under a root: relative (no leading
// separator or drive) and without ".." components.
bool IsSafeRelativePath(const char *name);
// The absolute path without "." or ".." components or links that `path` names; false,
// leaving `out` as it was, when it names nothing that exists.
bool ResolvePath(const String &path, String &out);
// Whether the resolved path `path` is `root` or lies below it.
bool IsPathWithin(const String &path, const String &root);
// A name that content or a script gave for one entry of a folder: `length` bytes forming
// exactly one path component (not empty, no '/', '\\' or NUL, neither "." nor "..").
bool IsPlainName(const char *name, u32 length);

// Writes `count` bytes as the whole new contents of the file (FileReplacement).
bool ReplaceFile(const char *path, const void *bytes, u64 count);
// Removes from the folder (not below it) the temporary files of FileReplacement left by
// processes that no longer run: the pid in the name is not a running process, or it is
// this process's own and the file is older than this process. Returns how many went.
u32 RemoveStaleTemporaryFiles(const String &directory);
// Those of the temporary files of one target only: for files written outside the folders
// the start-up clean-up looks into.
u32 RemoveStaleTemporaryFilesOf(const char *path);
} // namespace FileUtils
