// Host file system utilities: existence, creation, removal, sizes, times and listings.
#pragma once

#include <climits>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/DateTime.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class FilePlace;

// Local date and time of a file, with the full year (1900 added).
typedef DateTime FileDateTime;

// The one writer of the files the player writes whole. Where the folder takes a new file, the
// bytes go to a temporary file beside the target, "<name>.qel-<pid>-<n>.tmp", which its writer
// holds locked (flock) from its creation to its end: the clean-up of any process, in any PID
// namespace, removes only temporary files whose lock it can take, so never one a live writer
// holds. The file is flushed to the disk, given the old file's mode and owner, and renamed over
// the target, whose folder is then flushed too: a kill or a full disk at any moment leaves the
// old file or the new one whole. A failure removes the temporary file and leaves the old file;
// the caller says so. Every step acts in the target's folder, held open from Begin on: the
// temporary file is made, renamed and removed there, whatever the folder's path names since.
// A path's link is written through: the file it names, made when the link dangles, is the one
// replaced, but only a link that the kernel's protection of links in sticky folders lets this
// user follow (FileUtils::FollowLinks). A held place (FilePlace) is written as it is: a link
// planted at its name since it was reached is refused (ELOOP). The lock is a courtesy
// between players, never a condition of the write: where the file system cannot lock (ENOLCK
// on NFS), the file is written unlocked. Where the folder takes no new file (no write permission), or
// will not let the new file replace the old one (a sticky folder and another user's file),
// while the file itself may be written, it is rewritten in place as a plain open would (the
// new bytes over the old ones, the rest cut off at Commit), and a failure or a kill during that
// write leaves it damaged: the log says so. A device or a pipe is written in place; a FIFO
// that no process reads is refused at once rather than waited on, and one whose reader stops
// reading holds the write only until the process is asked to end (FileUtils::RequestTermination).
// The rename is made only while the temporary name still gives the file written, and the
// target's name must give it afterwards: in a folder that others may write, another user's file
// renamed over the temporary one is never put in place as the writer's (Commit fails with
// ESTALE, logged, and leaves that file where it lies).
class FileReplacement
{
  public:
    // Options of Begin.
    enum
    {
        // The descriptor goes to another writer (the sound device's), which may read it back:
        // it is opened for reading too, and has no name until Commit where the file system
        // can make unnamed files, so that a kill before then leaves nothing behind.
        kHandedOn = 1,
        // An existing file is never replaced: Commit fails with EEXIST when the name is taken
        // (the file is made by a link in place of the rename; where the file system makes no
        // links, by a rename that replaces nothing; where it makes neither, by a rename over
        // an empty file that an exclusive create made at the name first, which a kill before
        // the rename leaves there).
        kKeepExisting = 2,
        // Only a rename replaces the file: where the folder takes no new file, or will not let
        // the new file replace the old one, or the name gives a device or a pipe, nothing is
        // written (Begin or Commit fails with that error), never the old file in place. For
        // files that readers must find whole or not at all (the download cache's).
        kReplaceOnly = 4,
    };

    FileReplacement();
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Creates the temporary file, or opens the file to rewrite in place; false (with errno
    // set) when neither can be done or an existing file may not be written.
    bool Begin(const char *path, u32 options = 0);
    bool Begin(const FilePlace &place, u32 options = 0);
    bool Write(const void *bytes, u64 count);
    // Writes over bytes already written, `offset` bytes from the file's start, without moving
    // where Write goes on: a field whose value is known only at the end (a length).
    bool WriteAt(u64 offset, const void *bytes, u64 count);
    // Flushes, renames and flushes the folder; false, with errno set to the first failure's,
    // when any step of the write failed (a failed flush of the folder too: the new file is
    // then in place, but a crash may still take it back).
    bool Commit();
    // Drops the temporary file; the old file stays. Done by the destructor when uncommitted.
    void Abandon();
    // Where the bytes go until Commit (a writer may hand it on); -1 when not begun.
    int GetDescriptor() const { return descriptor; }
    // The file is written in place: a failure or a kill leaves it damaged.
    bool IsInPlace() const { return method != kMethodReplace; }
    // Commit gave the new file the target's name. After a failed Commit, the new file is then
    // in place and the old one gone: only the flush of its folder failed, so a crash may still
    // undo the rename.
    bool IsNamed() const { return named; }

  private:
    enum Method : u8
    {
        kMethodReplace,
        kMethodInPlace,
        kMethodDevice,
    };
    // Begin's work once the target's folder is held.
    bool BeginInFolder();
    // Drops the temporary file and lets the folder go.
    void Release();
    // The target's path, for messages.
    String DescribeTarget() const;
    bool CreateUnnamed(u32 mode);
    bool CreateTemporary(u32 mode);
    bool OpenInPlace(int cause);
    // O_RDWR for a descriptor handed on, else O_WRONLY.
    int OpenFlags() const;
    bool NameTemporary();
    // Commit's rename of the temporary file over the target (or its copy in place), and the
    // flush of the folder.
    bool RenameIn();
    // Takes `text` as the temporary file's name; false (ENAMETOOLONG) when it is no name.
    bool TakeTemporaryName(const String &text);
    bool CopyInPlace(int cause);

    // The target's path when it was given by one; else DescribeTarget asks the folder's.
    String target;
    // The target's folder, held from Begin to the end, and the target's name in it.
    int folder;
    String name;
    // The temporary file's name in the folder; empty while the file has no name (kHandedOn).
    // Characters of its own, not a String: a replacement begun on one thread may be committed
    // on another (the file manager's), which must give back no buffer of the first thread's
    // string pools.
    char temporary[NAME_MAX + 1];
    int descriptor;
    int error;
    u32 options;
    Method method;
    bool named;
};

// Free functions over host paths; they keep no state, take no locks and log nothing,
// except CreateDirectory, which reports each level it could not create. A path of length
// 0 or 1 is empty. The storage kind of the second forms is accepted and ignored, except
// by CreateFile, which accepts kinds 0 to 2 only.
namespace FileUtils
{
// The error of a file that is not a regular one where one is expected (a FIFO, a socket, a
// device), for which errno has no word; a folder gives EISDIR.
constexpr int kNotRegularFile = 0x10000;
// strerror's text for an errno value, or "not a regular file" for kNotRegularFile.
const char *DescribeError(int error);
// Reads `length` bytes (0: up to the end) of the open `descriptor` from `offset` on, appended to
// `out`; fewer at the end of the file. False with errno when a read fails or memory runs out.
bool ReadDescriptor(int descriptor, u64 offset, u32 length, Buffer &out);
// The size of the open `descriptor`'s file; false for one of 4 GiB or more.
bool GetDescriptorSize(int descriptor, u32 &size);
// Opens a host file as open(2) would, without ever waiting on it: the open of a FIFO waits for
// its other end and a device's may never return, so the file is opened with O_NONBLOCK, which
// is cleared again unless `flags` holds it. With `regularOnly`, anything but a regular file is
// refused (errno kNotRegularFile, or EISDIR). A read lets the kernel follow links; an open
// that may write or create follows a link of the last component only as FollowLinks does,
// and opens the file it reaches without following anything more (O_NOFOLLOW). The descriptor
// is closed on exec; -1 with errno on failure.
int OpenFile(const char *path, int flags, u32 mode, bool regularOnly);
// OpenFile of a place: a held one is opened in its folder, its name never followed as a link
// (ELOOP); a path as OpenFile opens it.
int OpenFile(const FilePlace &place, int flags, u32 mode, bool regularOnly);
// OpenFile as a C stream, mode "rb", "wb" or "ab" (with "+" for both ways): a regular file only.
FILE *OpenStream(const char *path, const char *mode);
FILE *OpenStream(const FilePlace &place, const char *mode);

// The place forms of the operations below act on the entry of a held place without following
// it as a link, and on a path as the path forms do.
bool DirectoryExists(const FilePlace &place);
bool FileExists(const FilePlace &place);
bool GetFileSize(const FilePlace &place, u32 &size);
bool GetModificationTime(const FilePlace &place, FileDateTime &time);
bool IsRegularFile(const FilePlace &place);
bool DeleteFile(const FilePlace &place);
// Whether the folder a held place lies in (a folder's place: that folder) is this user's or
// root's: the user made it, or let the system do so. False for another user's folder, for a
// place that is not held, or when the folder cannot be looked at.
bool IsOwnFolder(const FilePlace &place);
// Whether the file open as `descriptor` is this user's or root's (the owner check above, on
// the very file a read or write goes through). False for another user's file, or when it
// cannot be looked at.
bool IsOwnDescriptor(int descriptor);
// Whether two held places lie in the same folder, whatever names it now.
bool IsSameFolder(const FilePlace &first, const FilePlace &second);
// The listings of a folder's place. `filter` is the last part of a FindFiles pattern ("*" or
// "*.ext"). A link in a held folder is listed as a folder only when `isFolder` says its name
// leads to one (the caller judges where it leads); without it, never.
bool FindFiles(const FilePlace &folder, const char *filter, Array<String> &names);
typedef bool (*LinkedFolderJudge)(const char *name, void *user);
bool FindDirectories(const FilePlace &folder, Array<String> &names, LinkedFolderJudge isFolder = nullptr,
                     void *user = nullptr);

bool DirectoryExists(const String &path);
bool DirectoryExists(u32 kind, const String &path);
// Whether the file may be opened for reading; it is not opened (a pipe would wait for a writer).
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
// Creates every missing level, levels parted by '/' only; true only when the directory
// exists afterwards.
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
// separator or drive) and without ".." components. The name may be looked up in a pack,
// whose format reads '\\' as '/': a '\\' counts as a separator here, so that such a name is
// refused rather than read two ways (on the host it is a character of a name).
bool IsSafeRelativePath(const char *name);
// The absolute path without "." or ".." components or links that `path` names; false,
// leaving `out` as it was, when it names nothing that exists.
bool ResolvePath(const String &path, String &out);
// The absolute path the kernel would reach through `path` (a relative one from the working
// directory), naming no link: each component is looked at in turn and every link followed
// where it stands, as the kernel follows it, a dangling one too (its target is what a write
// through it would create); ".." takes away the last component of what was reached. What
// does not exist is taken by name. False for an empty path, one of PATH_MAX bytes or more
// (ENAMETOOLONG, as the kernel refuses it), more than 40 links, a link that cannot be read,
// or when the working directory cannot be read.
bool ResolvePathAsFar(const String &path, String &out);
// The path the system gives the open `descriptor` now ("" when it gives none): for messages,
// never to be opened again.
String GetDescriptorPath(int descriptor);
// The path of the entry `name` of the open `folder` as the system names the folder now (the
// folder's own for "."): for messages, never to be opened again.
String DescribeEntry(int folder, const char *name);
// Whether a failed walk or open found nothing there (ENOENT, or ENOTDIR: a file where a
// folder was on the way), rather than something that could not be reached or read.
bool IsMissing(int error);
// The next component of `text` from `at` on, past any '/': its first byte and length, `at`
// left at its end; false at the end of the text.
bool NextPathComponent(const char *text, u32 &at, const char *&name, u32 &length);
// The absolute `path` with "." and repeated '/' taken out and each ".." taking away the
// component before it, as text: nothing on the disk is looked at, so a link is a name like any
// other. False, leaving `out` as it was, for a relative path.
bool NormalizePath(const String &path, String &out);
// Whether the resolved path `path` is `root` or lies below it.
bool IsPathWithin(const String &path, const String &root);
// A name that content or a script gave for one entry of a folder: `length` bytes forming
// exactly one path component (not empty, no '/', '\\' or NUL, neither "." nor "..").
bool IsPlainName(const char *name, u32 length);

// The file that `path` names once the links of its last component are followed (a relative
// link from the link's folder), whether or not that file exists. A link is followed only where
// the kernel's protection of links (fs.protected_symlinks) would let this user follow it,
// whether or not the machine turns that protection on: in a sticky folder that others may
// write, only a link that this user or the folder's owner owns; any other is another user's
// trap, which would make the writer replace or create a file of its choice. False with errno
// EACCES for such a link (named in `refused` when given), ELOOP after 40 links, or the error
// of a link that cannot be read.
bool FollowLinks(const char *path, String &out, String *refused = nullptr);

// The process is asked to end (SIGTERM, SIGINT or SIGHUP: the platform's signal handlers
// call it, whichever thread takes the signal; it is safe in a handler). A pipe, a FIFO or a
// device takes bytes only as its reader makes room, which a reader that never reads never
// does: from then on, a write of FileReplacement to such a file that has to wait for room
// waits kTerminationGraceMs at most (a reader that reads takes the rest meanwhile), then gives
// up (errno EINTR), on whatever thread it waits, so that the player ends as it was asked. A
// write to a regular file is never cut short. The request stays until ClearTerminationRequest.
constexpr u32 kTerminationGraceMs = 300;
void RequestTermination();
void ClearTerminationRequest();
bool IsTerminationRequested();

// Writes `count` bytes as the whole new contents of the file (FileReplacement).
bool ReplaceFile(const char *path, const void *bytes, u64 count);
// Whether a name of a folder's entry is that of a FileReplacement temporary file.
bool IsTemporaryFileName(const char *name);
// Removes from the folder (not below it) the temporary files of FileReplacement that no
// writer holds any more: each one's lock is taken first, and the file removed only if the name
// still gives it. Returns how many went.
u32 RemoveStaleTemporaryFiles(const String &directory);
// The same in the folder of a place (a held one's name not followed); with `isTarget`, only
// the temporary files of the targets whose names (`length` bytes) it accepts.
typedef bool (*TemporaryTargetFilter)(const char *name, u32 length);
u32 RemoveStaleTemporaryFiles(const FilePlace &directory, TemporaryTargetFilter isTarget = nullptr);
// Those of the temporary files of one target only: for files written outside the folders
// the start-up clean-up looks into.
u32 RemoveStaleTemporaryFilesOf(const char *path);
} // namespace FileUtils
