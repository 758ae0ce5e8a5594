// FilePlace: a file reached through folders held open, and the walk that reaches it one
// component at a time.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

// A file named by the folder it lies in, held open, and its name there: "." for the folder
// itself. What is opened, listed, created, removed or renamed there is that entry of that
// folder, whatever the folder's path has come to name since it was reached: nothing is walked
// again by a path. A held place comes from a walk, whose every component was looked at as it
// stood (FilePlace::Walk); no link at its name is followed (a link planted there since is
// refused, ELOOP). A place may instead stand for a path taken as it is, which the kernel walks
// at each use, following every link (SetPath): what programs that confine nothing use.
class FilePlace
{
  public:
    // What a walk follows. A link owned by this user or by root is the user's own (the user
    // made it, or let the system do so): it is followed wherever it leads. Another user's link
    // is followed only where the walk, really taken, stays inside the folder `inside`: the
    // link lies inside it, and while its target is walked, no link leads out and no ".."
    // climbs above that folder. An absolute target leads inside only by beginning with one of
    // the folder's names. Without such a folder, another user's link is never followed.
    struct Rule
    {
        // Options.
        enum : u32
        {
            // A missing component is made a folder (mode 0755, as the umask narrows it), the
            // last one too: the walk ends at that folder.
            kMakeFolders = 1,
            // The walk ends at the last name in the folder it lies in, whatever lies there: a
            // link there is not followed, nor a folder entered. What removes a name acts on
            // the name itself, as unlink does, never on what a link there leads to.
            kEndAtLastName = 2,
            // Another user's link is never followed, not even one that stays inside `inside`:
            // what the user keeps as its own (the saves) is reached through the user's own
            // links only, as OpenSSH reaches ~/.ssh (StrictModes).
            kOwnLinksOnly = 4,
        };
        // The folder that another user's links must keep the walk in; an unheld place for none.
        const FilePlace *inside = nullptr;
        // Its absolute names, without a '/' at the end (either may be empty).
        String insideName;
        String insideOtherName;
        u32 options = 0;
    };

    // Links followed from a name before it counts as a loop, as the system counts them.
    static constexpr u32 kMostLinksFollowed = 40;

    FilePlace() = default;
    ~FilePlace();
    FilePlace(FilePlace &&other);
    FilePlace &operator=(FilePlace &&other);
    FilePlace(const FilePlace &) = delete;
    FilePlace &operator=(const FilePlace &) = delete;

    // Walks `rest` from the folder `from` (a held folder: its name is "."), one component at a
    // time, each opened without following it (O_PATH, O_NOFOLLOW) from the folder held before:
    // "." stays, ".." takes the folder's parent, which below the rule's folder must be the very
    // folder the walk came down from (ESTALE when the folder was moved meanwhile), and a link
    // is read where it lies and its target walked in its place, from the link's folder or from
    // the root, as `rule` allows (dangling or not). From the rule's folder itself the kernel
    // takes the folders on the way in one call where it can (openat2 with RESOLVE_BENEATH,
    // which follows only links that stay beneath it). The walk ends at the folder a name leads
    // to, or at the last name in its folder (a file, or nothing, which a writer creates there).
    // False with errno: ENOENT for a missing folder on the way, ENOTDIR for a file on the way,
    // ELOOP past kMostLinksFollowed links, ENAMETOOLONG for a name or a depth past what a
    // path holds, EACCES for a link the rule refuses (its path named in `refused` when given,
    // as the system now names it), or the error of a folder that cannot be opened or a link
    // that cannot be read (EIO, ETIMEDOUT...): a walk that fails so is not a missing file. A
    // walk that ends in `from` itself shares its descriptor when `from` shares it (Share), and
    // holds a copy of it otherwise; one that ends anywhere else holds a descriptor of its own,
    // opened on the way.
    static bool Walk(const FilePlace &from, const char *rest, const Rule &rule, FilePlace &out,
                     String *refused = nullptr);
    // The same from a place the caller gives up: a walk that ends at `from` takes its
    // descriptor, or its share of it, rather than a copy (`rule` may name `from` as its
    // folder).
    static bool Walk(FilePlace &&from, const char *rest, const Rule &rule, FilePlace &out,
                     String *refused = nullptr);
    // Holds the folder `path` names, as the kernel reaches it (every link followed): false with
    // errno when it cannot be opened as a folder.
    bool HoldFolder(const char *path);
    // The same place, held by a descriptor of its own; false with errno when none is left.
    bool Duplicate(FilePlace &out) const;
    // The same place, sharing this one's descriptor with no system call: the descriptor is
    // closed when the last place that shares it goes, whichever goes last. A place that held
    // its descriptor alone shares it from now on (false, ENOMEM, when that cannot be). What
    // holds a folder many places are reached from (the game's folder) gives each a share.
    bool Share(FilePlace &out);

    // The path taken as it is (no walk): each use lets the kernel walk it from the working
    // directory.
    void SetPath(const char *path);
    static FilePlace OfPath(const String &path);
    // The place of `path` taken as it is, for callers that confine nothing: under
    // Rule::kMakeFolders the folder it names is made first, with those on the way. False with
    // errno for an empty path (ENOENT) or a folder that cannot be made.
    static bool ReachPath(const char *path, u32 options, FilePlace &out);
    void Clear();

    // Reached by a walk (or held): its folder is open, its name one entry of that folder.
    bool IsHeld() const { return folder >= 0; }
    bool IsFolder() const { return IsHeld() && name.Equals("."); }
    bool IsEmpty() const { return !IsHeld() && name.IsEmpty(); }
    // The descriptor that *at calls take: the held folder, or AT_FDCWD for a path.
    int GetFolder() const;
    // The name in the folder, or the path.
    const char *GetName() const { return name.GetBuffer(); }
    // The place's path as the system names its folder now (for messages; nothing is opened by
    // it).
    String Describe() const;

  private:
    friend struct FilePlaceAccess;
    // A descriptor shared by several places, and how many hold it.
    struct SharedFolder;

    // The walk's own: takes `descriptor` and the name.
    void Take(int descriptor, const String &entry);
    // `out` shares this place's descriptor, which is shared already, with `entry` for name.
    void ShareWith(FilePlace &out, const String &entry) const;

    int folder = -1;
    // Where `folder` is shared from; null when this place alone holds it.
    SharedFolder *shared = nullptr;
    String name;
};
