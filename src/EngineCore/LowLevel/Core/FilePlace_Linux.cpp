// FilePlace on Linux: places held by descriptors, and the walk over openat, fstat and
// readlinkat.
#include "EngineCore/LowLevel/Core/FilePlace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// A folder's descriptor that several places hold, perhaps on several threads: the last of
// them to let it go closes it.
struct FilePlace::SharedFolder
{
    explicit SharedFolder(int descriptor) : descriptor(descriptor) {}
    const int descriptor;
    std::atomic<u32> holders{1};
};

// The walk's way into a place.
struct FilePlaceAccess
{
    static void Take(FilePlace &place, int folder, const String &name) { place.Take(folder, name); }
    // `out` holds the folder of `from`, with `name`: taken from `spent` (`from` itself, given
    // up by the caller), shared where `from` shares it, or else a copy of the descriptor.
    static bool HandOn(const FilePlace &from, FilePlace *spent, FilePlace &out, const String &name)
    {
        if (spent)
        {
            FilePlace taken(static_cast<FilePlace &&>(*spent));
            taken.name = name;
            out = static_cast<FilePlace &&>(taken);
            return true;
        }
        if (from.shared)
        {
            from.ShareWith(out, name);
            return true;
        }
        const int folder = fcntl(from.folder, F_DUPFD_CLOEXEC, 0);
        if (folder < 0)
            return false;
        out.Take(folder, name);
        return true;
    }
};

namespace
{
// A component opened to be looked at, never followed: a link is opened as the link itself.
constexpr int kLookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Whether a link, whose status is `info`, is this user's own or root's: the user put it there
// (or let the system do so), and it is followed wherever it leads.
bool IsOwnLink(const struct stat &info)
{
    return info.st_uid == geteuid() || info.st_uid == 0;
}

bool IsDot(const char *name, u32 length)
{
    return length == 1 && name[0] == '.';
}

bool IsDotDot(const char *name, u32 length)
{
    return length == 2 && name[0] == '.' && name[1] == '.';
}

// Whether nothing but '/' follows `at` in `text`.
bool IsAtEnd(const char *text, u32 at)
{
    while (text[at] == '/')
        ++at;
    return text[at] == 0;
}

// The rest of `target` once it begins with the absolute `name` (a '/' or the end after it);
// null when it does not.
const char *AfterName(const char *target, const String &name)
{
    const u32 length = name.GetCharCount();
    if (length == 0 || std::strncmp(target, name.GetBuffer(), length) != 0)
        return nullptr;
    const char next = target[length];
    return next == 0 || next == '/' ? target + length : nullptr;
}

// Opens the folder `name` of `at` to stand in, with its status; -1 (errno) when it cannot be.
int OpenFolderAt(int at, const char *name, struct stat &info)
{
    const int folder = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fstat(folder, &info) == 0)
        return folder;
    const int error = errno;
    close(folder);
    errno = error;
    return -1;
}

struct Identity
{
    dev_t device;
    ino_t inode;
    bool Is(const struct stat &info) const { return info.st_dev == device && info.st_ino == inode; }
};

// One walk: the folder it stands in, held open, and where that lies. Inside the rule's
// folder, `levels` holds the identity of each folder the walk descended through from it (the
// first is the folder itself), so that a ".." is known to reach the very folder the walk came
// from; outside it, the walk is as the kernel's.
class Walker
{
  public:
    // The deepest a walk goes below the rule's folder: deeper than real files lie.
    static constexpr u32 kMostLevels = 256;

    // `from` is the caller's; `spent` is `from` when the caller gives it up, and the walk
    // takes its descriptor when it ends there.
    Walker(const FilePlace::Rule &rule, const FilePlace &from, FilePlace *spent)
        : rule(rule), current(from.GetFolder()), borrowed(current), from(from), spent(spent)
    {
    }
    ~Walker() { Drop(current); }
    Walker(const Walker &) = delete;
    Walker &operator=(const Walker &) = delete;

    bool Run(const char *path, FilePlace &out, String *refused);

  private:
    bool Begin();
    bool WalkBeneath(const char *path, FilePlace &out);
    const Identity *LevelIdentity(s32 level);
    bool Enter(int folder, const struct stat &info);
    // Stands in `folder`, reached otherwise than down from the folder before: inside the
    // rule's folder only when it is that folder itself.
    void StandIn(int folder, const struct stat &info);
    bool Climb(bool strict);
    bool LeadToRoot(bool strict, const char *&target);
    bool Follow(int link, const struct stat &info, const char *entry, bool strictHere, String &rest, u32 &at,
                u32 &strictEnd, u32 &links);
    bool Refuse(const String &link);
    // The rule's folder's identity, looked at once; null without one.
    const Identity *InsideIdentity();
    bool IsInsideFolder(const struct stat &info);
    void Drop(int descriptor)
    {
        if (descriptor >= 0 && descriptor != borrowed)
            close(descriptor);
    }
    // Hands the current folder to `out` with `name`; the walk holds nothing after it.
    bool End(FilePlace &out, const String &name);
    // Hands `folder`, which the walk opened, to `out` with `name`.
    static bool EndAt(int folder, FilePlace &out, const String &name);

    const FilePlace::Rule &rule;
    // The folder the walk stands in; `borrowed` is the caller's (from's), never closed here.
    int current;
    const int borrowed;
    const FilePlace &from;
    FilePlace *spent;
    // Levels below the rule's folder; -1 outside it.
    s32 depth = -1;
    Identity levels[kMostLevels];
    // levels[0] is the rule's folder itself, looked at only when a ".." needs it.
    bool levelZeroIsInside = false;
    bool insideKnown = false;
    Identity inside = {};
    // The path of another user's link whose target the walk is in, for the refusal.
    String foreignLink;
    String *refusedOut = nullptr;
};

const Identity *Walker::InsideIdentity()
{
    struct stat folder;
    if (!insideKnown && rule.inside && rule.inside->IsHeld() && fstat(rule.inside->GetFolder(), &folder) == 0)
    {
        inside = {folder.st_dev, folder.st_ino};
        insideKnown = true;
    }
    return insideKnown ? &inside : nullptr;
}

bool Walker::IsInsideFolder(const struct stat &info)
{
    const Identity *folder = InsideIdentity();
    return folder && folder->Is(info);
}

bool Walker::Begin()
{
    // From the rule's folder itself: known to be a folder, and inside.
    if (rule.inside && rule.inside->IsHeld() && rule.inside->GetFolder() == current)
    {
        depth = 0;
        levelZeroIsInside = true;
        return true;
    }
    struct stat info;
    if (fstat(current, &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    if (IsInsideFolder(info))
    {
        depth = 0;
        levels[0] = {info.st_dev, info.st_ino};
    }
    return true;
}

const Identity *Walker::LevelIdentity(s32 level)
{
    return level == 0 && levelZeroIsInside ? InsideIdentity() : &levels[level];
}

bool Walker::Enter(int folder, const struct stat &info)
{
    if (depth >= 0 && u32(depth) + 1 >= kMostLevels)
    {
        close(folder);
        errno = ENAMETOOLONG;
        return false;
    }
    Drop(current);
    current = folder;
    if (depth >= 0)
        ++depth;
    else if (IsInsideFolder(info))
    {
        depth = 0;
        levelZeroIsInside = false;
    }
    if (depth >= 0)
        levels[depth] = {info.st_dev, info.st_ino};
    return true;
}

bool Walker::Refuse(const String &link)
{
    if (refusedOut)
        *refusedOut = link;
    errno = EACCES;
    return false;
}

void Walker::StandIn(int folder, const struct stat &info)
{
    Drop(current);
    current = folder;
    depth = IsInsideFolder(info) ? 0 : -1;
    if (depth == 0)
    {
        levels[0] = {info.st_dev, info.st_ino};
        levelZeroIsInside = false;
    }
}

bool Walker::Climb(bool strict)
{
    if (depth == 0 && strict)
        return Refuse(foreignLink);
    struct stat info;
    const int parent = OpenFolderAt(current, "..", info);
    if (parent < 0)
        return false;
    if (depth <= 0)
    {
        StandIn(parent, info);
        return true;
    }
    const Identity *from = LevelIdentity(depth - 1);
    if (!from || !from->Is(info))
    {
        // The folder was moved away while it was walked: its parent is no longer the folder
        // the walk came from.
        close(parent);
        errno = ESTALE;
        return false;
    }
    Drop(current);
    current = parent;
    --depth;
    return true;
}

bool Walker::LeadToRoot(bool strict, const char *&target)
{
    if (strict)
    {
        // Within another user's target, an absolute one leads only into the folder, by one
        // of its names: the walk goes on from the folder itself.
        const char *rest = AfterName(target, rule.insideName);
        if (!rest)
            rest = AfterName(target, rule.insideOtherName);
        if (!rest || depth < 0)
            return Refuse(foreignLink);
        // The caller's own descriptor where the walk began in the folder; a copy otherwise.
        const int inside = rule.inside->GetFolder();
        const int folder = inside == borrowed ? borrowed : fcntl(inside, F_DUPFD_CLOEXEC, 0);
        if (folder < 0)
            return false;
        Drop(current);
        current = folder;
        depth = 0;
        levelZeroIsInside = true;
        target = rest;
        return true;
    }
    struct stat info;
    const int root = OpenFolderAt(AT_FDCWD, "/", info);
    if (root < 0)
        return false;
    StandIn(root, info);
    return true;
}

bool Walker::Follow(int link, const struct stat &info, const char *entry, bool strictHere, String &rest,
                    u32 &at, u32 &strictEnd, u32 &links)
{
    const bool own = IsOwnLink(info);
    if (!own)
    {
        foreignLink = FileUtils::DescribeEntry(current, entry);
        // Another user's link outside the folder never leads into it, nor any where the rule
        // follows the user's own links only.
        if (depth < 0 || (rule.options & FilePlace::Rule::kOwnLinksOnly))
        {
            close(link);
            return Refuse(foreignLink);
        }
    }
    char text[PATH_MAX];
    const ssize_t read = readlinkat(link, "", text, sizeof(text));
    const int error = errno;
    close(link);
    if (++links > FilePlace::kMostLinksFollowed || read <= 0 || size_t(read) == sizeof(text))
    {
        errno = read < 0 ? error : read == 0 ? ENOENT : size_t(read) == sizeof(text) ? ENAMETOOLONG : ELOOP;
        return false;
    }
    text[read] = 0;
    // Inside another user's target (this link's, or the one it lies in), the walk is strict
    // until that target is walked.
    const bool strict = !own || strictHere;
    const u32 carried = strictEnd > at ? strictEnd - at : 0;
    const char *target = text;
    if (target[0] == '/' && !LeadToRoot(strict, target))
        return false;
    const u32 length = u32(std::strlen(target));
    String joined;
    joined.AppendBytes(length, target);
    joined.AppendChar('/');
    joined.AppendText(rest.GetBuffer() + at);
    rest = joined;
    at = 0;
    strictEnd = !strict ? 0 : carried ? length + 1 + carried : length;
    if (!strict)
        foreignLink.Clear();
    return true;
}

bool Walker::End(FilePlace &out, const String &name)
{
    const int folder = current;
    current = -1;
    // In the folder the walk began in, the place is the caller's folder's, by no new
    // descriptor where the caller gives it up or shares it.
    return folder == borrowed ? FilePlaceAccess::HandOn(from, spent, out, name) : EndAt(folder, out, name);
}

bool Walker::EndAt(int folder, FilePlace &out, const String &name)
{
    FilePlaceAccess::Take(out, folder, name);
    return true;
}

bool Walker::WalkBeneath(const char *path, FilePlace &out)
{
    // The folders on the way: everything before the last name, which must be a plain one. The
    // walk is from the folder: a '/' in front is no way to the root.
    while (*path == '/')
        ++path;
    u32 end = u32(std::strlen(path));
    while (end > 0 && path[end - 1] == '/')
        --end;
    u32 start = end;
    while (start > 0 && path[start - 1] != '/')
        --start;
    const u32 length = end - start;
    if (start == 0 || length == 0 || length > NAME_MAX || IsDot(path + start, length) ||
        IsDotDot(path + start, length))
        return false;
    String folders;
    folders.AppendBytes(start, path);
    struct open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // The kernel cannot tell whose a link is: where that decides, every link is walked here.
    if (rule.options & FilePlace::Rule::kOwnLinksOnly)
        how.resolve |= RESOLVE_NO_SYMLINKS;
    const int folder = int(syscall(SYS_openat2, current, folders.GetBuffer(), &how, sizeof(how)));
    if (folder < 0)
        return false;
    char entry[NAME_MAX + 1];
    std::memcpy(entry, path + start, length);
    entry[length] = 0;
    if (rule.options & FilePlace::Rule::kEndAtLastName)
        return EndAt(folder, out, String(entry));
    struct stat info;
    if (fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno == ENOENT)
            return EndAt(folder, out, String(entry));
        close(folder);
        return false;
    }
    if (S_ISDIR(info.st_mode))
    {
        const int inner = openat(folder, entry, kLookFlags | O_DIRECTORY);
        close(folder);
        return inner >= 0 && EndAt(inner, out, String("."));
    }
    if (S_ISLNK(info.st_mode))
    {
        close(folder);
        return false;
    }
    return EndAt(folder, out, String(entry));
}

bool Walker::Run(const char *path, FilePlace &out, String *refused)
{
    refusedOut = refused;
    const bool make = rule.options & FilePlace::Rule::kMakeFolders;
    if (!Begin())
        return false;
    // From the rule's folder itself, the kernel takes the folders on the way in one call
    // where it can (openat2, RESOLVE_BENEATH): it follows no link out of the folder and no
    // ".." above it, so each link it follows stays inside, as the rule asks of another
    // user's. A name it cannot take so (a link that leads out, a link at its end, something
    // missing, a kernel without it) is walked here, a component at a time.
    if (levelZeroIsInside && !make && WalkBeneath(path, out))
        return true;
    String rest(path);
    // rest[0, strictEnd) is the target of another user's link, walked strictly.
    u32 at = 0, strictEnd = 0, links = 0, length;
    for (const char *name; FileUtils::NextPathComponent(rest.GetBuffer(), at, name, length);)
    {
        const bool strict = at - length < strictEnd;
        const bool last = IsAtEnd(rest.GetBuffer(), at);
        if (IsDot(name, length) || IsDotDot(name, length))
        {
            if (IsDotDot(name, length) && !Climb(strict))
                return false;
            if (last)
                return End(out, String("."));
            continue;
        }
        if (length > NAME_MAX)
        {
            errno = ENAMETOOLONG;
            return false;
        }
        char entry[NAME_MAX + 1];
        std::memcpy(entry, name, length);
        entry[length] = 0;
        if (last && (rule.options & FilePlace::Rule::kEndAtLastName))
            return End(out, String(entry));
        struct stat info;
        // The last name of a file is looked at where it lies: the caller acts on it there.
        if (last && !make)
        {
            if (fstatat(current, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? End(out, String(entry)) : false;
            if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
                return End(out, String(entry));
        }
        int opened = openat(current, entry, kLookFlags);
        if (opened < 0 && errno == ENOENT && make)
        {
            if (mkdirat(current, entry, 0755) != 0 && errno != EEXIST)
                return false;
            opened = openat(current, entry, kLookFlags);
        }
        if (opened < 0)
            return last && errno == ENOENT ? End(out, String(entry)) : false;
        if (fstat(opened, &info) != 0)
        {
            close(opened);
            return false;
        }
        if (S_ISDIR(info.st_mode))
        {
            if (!Enter(opened, info))
                return false;
            if (last)
                return End(out, String("."));
            continue;
        }
        if (!S_ISLNK(info.st_mode))
        {
            close(opened);
            if (last && !make)
                return End(out, String(entry));
            errno = ENOTDIR;
            return false;
        }
        if (!Follow(opened, info, entry, strict, rest, at, strictEnd, links))
            return false;
    }
    return End(out, String("."));
}
} // namespace

FilePlace::~FilePlace()
{
    Clear();
}

FilePlace::FilePlace(FilePlace &&other)
    : folder(other.folder), shared(other.shared), name(static_cast<String &&>(other.name))
{
    other.folder = -1;
    other.shared = nullptr;
    other.name.Clear();
}

FilePlace &FilePlace::operator=(FilePlace &&other)
{
    if (this != &other)
    {
        Clear();
        folder = other.folder;
        shared = other.shared;
        name = static_cast<String &&>(other.name);
        other.folder = -1;
        other.shared = nullptr;
        other.name.Clear();
    }
    return *this;
}

void FilePlace::Clear()
{
    if (shared)
    {
        // The count orders every holder's use of the descriptor before the last one's close.
        if (shared->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            close(shared->descriptor);
            QEL_DELETE(shared);
        }
    }
    else if (folder >= 0)
        close(folder);
    folder = -1;
    shared = nullptr;
    name.Clear();
}

void FilePlace::Take(int descriptor, const String &entry)
{
    Clear();
    folder = descriptor;
    name = entry;
}

void FilePlace::SetPath(const char *path)
{
    Clear();
    name.AssignText(path ? path : "");
}

FilePlace FilePlace::OfPath(const String &path)
{
    FilePlace place;
    place.SetPath(path.GetBuffer());
    return place;
}

bool FilePlace::ReachPath(const char *path, u32 options, FilePlace &out)
{
    out.Clear();
    if (!path || !*path)
    {
        errno = ENOENT;
        return false;
    }
    if ((options & Rule::kMakeFolders) && !FileUtils::CreateDirectory(String(path)))
        return false;
    out.SetPath(path);
    return true;
}

int FilePlace::GetFolder() const
{
    return folder >= 0 ? folder : AT_FDCWD;
}

String FilePlace::Describe() const
{
    return IsHeld() ? FileUtils::DescribeEntry(folder, name.GetBuffer()) : name;
}

bool FilePlace::HoldFolder(const char *path)
{
    Clear();
    if (!path || !*path)
    {
        errno = ENOENT;
        return false;
    }
    const int descriptor = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    Take(descriptor, String("."));
    return true;
}

bool FilePlace::Duplicate(FilePlace &out) const
{
    if (!IsHeld())
    {
        out.SetPath(name.GetBuffer());
        return true;
    }
    const int descriptor = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    out.Take(descriptor, name);
    return true;
}

bool FilePlace::Share(FilePlace &out)
{
    if (&out == this)
        return true;
    if (!IsHeld())
    {
        out.SetPath(name.GetBuffer());
        return true;
    }
    if (!shared)
    {
        shared = QEL_NEW(SharedFolder, kMemGeneral, folder);
        if (!shared)
        {
            errno = ENOMEM;
            return false;
        }
    }
    ShareWith(out, name);
    return true;
}

void FilePlace::ShareWith(FilePlace &out, const String &entry) const
{
    if (&out != this)
    {
        shared->holders.fetch_add(1, std::memory_order_relaxed);
        out.Clear();
        out.folder = folder;
        out.shared = shared;
    }
    out.name = entry;
}

bool FilePlace::Walk(const FilePlace &from, const char *rest, const Rule &rule, FilePlace &out,
                     String *refused)
{
    if (!from.IsFolder())
    {
        errno = from.IsHeld() ? ENOTDIR : EBADF;
        return false;
    }
    Walker walker(rule, from, nullptr);
    return walker.Run(rest ? rest : "", out, refused);
}

bool FilePlace::Walk(FilePlace &&from, const char *rest, const Rule &rule, FilePlace &out, String *refused)
{
    if (!from.IsFolder())
    {
        errno = from.IsHeld() ? ENOTDIR : EBADF;
        return false;
    }
    Walker walker(rule, from, &from);
    return walker.Run(rest ? rest : "", out, refused);
}
