// A FUSE file system for the player's tests that, like sshfs to a server without hard links
// and many sync folders' file systems, makes no hard link (link fails with EPERM) and no
// rename that replaces nothing (a rename with any flag fails with EINVAL); everything else is
// passed through to a folder.
// Usage: no_link_fs FOLDER MOUNTPOINT [FUSE OPTIONS...] (run in the foreground with -f).
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

// The folder passed through, held open.
static int source = -1;

// A FUSE path ("/a/b") as a name relative to the folder ("a/b", "." for the root).
static const char *Relative(const char *path)
{
    // Every leading slash has to go: the "at" calls ignore their folder descriptor when given an
    // absolute name, and would reach the machine's own root. The result points into path, so
    // nothing is to be freed.
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

// Turns a system call's result into what FUSE expects, 0 or a negative errno. It must wrap the
// call directly, before another one changes errno, and it drops positive values, so Read and Write
// return their counts themselves.
static int Result(int value)
{
    return value < 0 ? -errno : 0;
}

static void *Init(struct fuse_conn_info *connection, struct fuse_config *config)
{
    (void)connection;
    // The real inode numbers, and nothing cached: every look is the folder's as it is now.
    config->use_ino = 1;
    // With zero timeouts the kernel asks again for names, attributes and missing names, so a
    // change made directly in the folder is seen through the mount.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return NULL;
}

// An open handle is asked through its descriptor, which still works once the name is gone. By
// name, a symbolic link is described itself, not its target.
static int GetAttributes(const char *path, struct stat *info, struct fuse_file_info *file)
{
    if (file)
        return Result(fstat((int)file->fh, info));
    return Result(fstatat(source, Relative(path), info, AT_SYMLINK_NOFOLLOW));
}

static int Access(const char *path, int mask)
{
    return Result(faccessat(source, Relative(path), mask, AT_SYMLINK_NOFOLLOW));
}

static int ReadLink(const char *path, char *buffer, size_t size)
{
    // readlinkat adds no terminator, so one byte is kept for it; a longer target is cut to size -
    // 1.
    const ssize_t length = readlinkat(source, Relative(path), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = 0;
    return 0;
}

// Lists the folder in one pass: fill is given offset 0, which makes FUSE collect the entries
// itself, so the incoming offset is not needed.
static int ReadFolder(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info *file, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)file;
    (void)flags;
    const int descriptor = openat(source, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    // On success the stream owns the descriptor and closedir closes it; only on failure is it
    // closed here.
    DIR *folder = fdopendir(descriptor);
    if (!folder)
    {
        close(descriptor);
        return -errno;
    }
    for (struct dirent *entry; (entry = readdir(folder));)
    {
        struct stat info;
        memset(&info, 0, sizeof(info));
        info.st_ino = entry->d_ino;
        // d_type holds the file type bits of st_mode moved down by 12: DT_DIR, 4, becomes 0x4000,
        // which is S_IFDIR. An unknown type, 0, leaves the mode without a type.
        info.st_mode = (mode_t)entry->d_type << 12;
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    closedir(folder);
    return 0;
}

static int MakeFolder(const char *path, mode_t mode)
{
    return Result(mkdirat(source, Relative(path), mode));
}

// Without a flag unlinkat refuses folders; RemoveFolder passes AT_REMOVEDIR, which takes only
// empty ones.
static int Unlink(const char *path)
{
    return Result(unlinkat(source, Relative(path), 0));
}

static int RemoveFolder(const char *path)
{
    return Result(unlinkat(source, Relative(path), AT_REMOVEDIR));
}

// The target is stored as given, without Relative: it is the link's text, not a name to look up in
// the folder.
static int SymbolicLink(const char *target, const char *path)
{
    return Result(symlinkat(target, source, Relative(path)));
}

static int Rename(const char *from, const char *to, unsigned int flags)
{
    // renameat takes no flags, so passing such a request on would replace an existing file that
    // the caller asked to keep.
    if (flags)
        return -EINVAL;
    return Result(renameat(source, Relative(from), source, Relative(to)));
}

// EPERM is what Linux's link reports on a file system without hard links, so callers can take
// their usual fallback.
static int Link(const char *from, const char *to)
{
    (void)from;
    (void)to;
    return -EPERM;
}

static int ChangeMode(const char *path, mode_t mode, struct fuse_file_info *file)
{
    if (file)
        return Result(fchmod((int)file->fh, mode));
    return Result(fchmodat(source, Relative(path), mode, 0));
}

// A user or group of -1 is passed on and leaves that owner unchanged.
static int ChangeOwner(const char *path, uid_t user, gid_t group, struct fuse_file_info *file)
{
    if (file)
        return Result(fchown((int)file->fh, user, group));
    return Result(fchownat(source, Relative(path), user, group, AT_SYMLINK_NOFOLLOW));
}

static int Truncate(const char *path, off_t size, struct fuse_file_info *file)
{
    if (file)
        return Result(ftruncate((int)file->fh, size));
    // There is no call that truncates relative to a folder descriptor, so the file is opened for
    // the purpose. The result is taken before close, which could change errno.
    const int descriptor = openat(source, Relative(path), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    const int result = Result(ftruncate(descriptor, size));
    close(descriptor);
    return result;
}

static int SetTimes(const char *path, const struct timespec times[2], struct fuse_file_info *file)
{
    if (file)
        return Result(futimens((int)file->fh, times));
    return Result(utimensat(source, Relative(path), times, AT_SYMLINK_NOFOLLOW));
}

// The new descriptor is kept in fh, where Read, Write, Sync and the calls given an open file find
// it; Release closes it.
static int Create(const char *path, mode_t mode, struct fuse_file_info *file)
{
    const int descriptor = openat(source, Relative(path), file->flags | O_CLOEXEC, mode);
    if (descriptor < 0)
        return -errno;
    file->fh = (uint64_t)descriptor;
    return 0;
}

static int Open(const char *path, struct fuse_file_info *file)
{
    const int descriptor = openat(source, Relative(path), file->flags | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    file->fh = (uint64_t)descriptor;
    return 0;
}

static int Read(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    // pread carries its own offset, so requests served at the same time on one handle do not
    // disturb a shared position. A short count, or 0 at the end of the file, is returned as it is.
    const ssize_t got = pread((int)file->fh, buffer, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int Write(const char *path, const char *buffer, size_t size, off_t offset, struct fuse_file_info *file)
{
    (void)path;
    const ssize_t written = pwrite((int)file->fh, buffer, size, offset);
    return written < 0 ? -errno : (int)written;
}

static int FileSystemStatus(const char *path, struct statvfs *status)
{
    (void)path;
    return Result(fstatvfs(source, status));
}

// FUSE calls this once for each Open or Create, after the last use of the handle, so the
// descriptor is closed exactly once.
static int Release(const char *path, struct fuse_file_info *file)
{
    (void)path;
    close((int)file->fh);
    return 0;
}

static int Sync(const char *path, int dataOnly, struct fuse_file_info *file)
{
    (void)path;
    return Result(dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

// The table has no opendir, so there is no folder descriptor in fh and one is opened for the sync.
static int SyncFolder(const char *path, int dataOnly, struct fuse_file_info *file)
{
    (void)dataOnly;
    (void)file;
    const int descriptor = openat(source, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    const int result = Result(fsync(descriptor));
    close(descriptor);
    return result;
}

// Operations not named here stay null and FUSE reports them as unsupported, extended attributes
// among them.
static const struct fuse_operations operations = {
    .init = Init,
    .getattr = GetAttributes,
    .access = Access,
    .readlink = ReadLink,
    .readdir = ReadFolder,
    .mkdir = MakeFolder,
    .unlink = Unlink,
    .rmdir = RemoveFolder,
    .symlink = SymbolicLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChangeMode,
    .chown = ChangeOwner,
    .truncate = Truncate,
    .utimens = SetTimes,
    .create = Create,
    .open = Open,
    .read = Read,
    .write = Write,
    .statfs = FileSystemStatus,
    .release = Release,
    .fsync = Sync,
    .fsyncdir = SyncFolder,
};

int main(int argc, char *argv[])
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s FOLDER MOUNTPOINT [FUSE OPTIONS...]\n", argv[0]);
        return 2;
    }
    // Opened before fuse_main, which may move to the background and change the working directory;
    // a relative FOLDER would then no longer resolve.
    source = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source < 0)
    {
        perror(argv[1]);
        return 1;
    }
    // FUSE takes the mount point and the options: the folder is this program's.
    argv[1] = argv[0];
    // "no_link_fs /data /mnt -f" reaches FUSE as "no_link_fs /mnt -f", with a count of 3.
    return fuse_main(argc - 1, argv + 1, &operations, NULL);
}
