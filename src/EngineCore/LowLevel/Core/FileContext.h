// FileContext: what the file layer learns from the engine that runs it: the roots it
// resolves paths against, the file manager, the client and embedded flags, who hears of
// corrupted pack data, and the one folder content may reach. The kernel fills it at start-up;
// a program without a kernel (a tool, a test) fills the fields it needs itself.
#pragma once

#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class FileManager;

// Worker threads only read fields that are set before they start; the confinement below has
// a lock of its own, since it changes between games while they run.
struct FileContext
{
    typedef void (*CorruptedDataCallback)(void *user);
    // The most names whose refusal the log tells, each once, for one game.
    static constexpr u32 kMostRefusalsLogged = 256;

    // The one context of the process: no roots, no file manager, a player client, not
    // embedded, content not confined, until someone fills it.
    static FileContext &Get();

    // A non-empty path that does not end in '/' gets '/' appended (a '\\' is a character of
    // a name).
    void SetDataPath(const String &path);
    // Pack data failed its check or its decompression.
    void NotifyCorruptedData() const;

    // ---- What content reaches ----
    // The engine that lays out the player's data folder confines content and scripts to the
    // running game's own folder (a list of what is allowed: that folder, nothing else). From
    // then on a name that content gives reaches only what lies inside the game's folder, and
    // nothing at all while no game runs. A program that never confines content (a tool, a
    // test) has every name taken as it is. Only `owner` lifts the confinement again.
    void ConfineContent(const void *owner);
    void ReleaseContent(const void *owner);
    bool IsContentConfined() const;
    // The running game's folder (any path to it, every link on the way followed), held open
    // from now on; empty between games.
    void SetContentRoot(const String &folder);
    // The same with the folder already held by the caller (`held`, a folder's place), or the
    // reason it could not be (`error`: errno, which content is then given; with `refused`, a
    // link the folder is not reached through, and content is told "the game's folder cannot be
    // reached"). `folder` is the path that names it, whose form names below it keep naming
    // the folder.
    void SetContentRoot(const String &folder, FilePlace &&held, int error, bool refused);
    // The game's folder's path when it was held, without a '/' at its end; empty when none is.
    String GetContentRoot() const;
    // The place a name that content or a script gives reaches: a host path (a relative one
    // from the game's folder, or below the data path) or a "file://" URL (its path, as
    // FileUtils::ConvertURLToPath gives it; no other spelling is a URL, and no escape is
    // decoded: "%2e" is three characters of a name). Confined, the name is judged as text
    // first: one longer than a path may be is refused at once; ".", ".." and repeated '/' are
    // applied to it (FileUtils::NormalizePath), and it must then lie inside the game's folder
    // (by its path when it was held or by the path that named it), or it is refused without a
    // look at the disk. Only then is it walked, from the game's folder held open, one
    // component at a time (FilePlace::Walk): the user's own links (or root's) are followed
    // wherever they lead, another user's only where the walk stays inside the folder. What
    // the caller opens, lists, writes or removes is the entry of the folder the walk ended in
    // (a held place), never a path walked again. `options` are the walk's
    // (FilePlace::Rule::kMakeFolders, kOwnLinksOnly). A refusal is logged once per name
    // (kMostRefusalsLogged names at most), its reason given in `refusal` when asked, and
    // errno is ENOENT; a walk that fails otherwise gives its own errno (ENOENT or ENOTDIR for
    // something missing on the way; EIO, EACCES, ELOOP... for a walk that could not be
    // taken, which is no missing file). Unconfined, the name as it is (a URL too), as a path.
    // Any thread may ask.
    bool ReachContent(const char *name, FilePlace &place, String *refusal = nullptr, u32 options = 0) const;

    // The longest name content may give for a file: a path the kernel takes (PATH_MAX bytes
    // with the NUL), as a "file://" URL.
    static constexpr u32 kLongestName = 4095 + 7;

    // The data directory: the player's, or the running game's own folder below it.
    String dataPath;
    // The player's data directory, where its files about the device lie whichever game runs;
    // empty where no player set it (the data path stands for it).
    String playerDataPath;
    // A second root tried before the data path.
    String extraSearchPath;
    // Null before the engine creates it (and in programs that never do).
    FileManager *fileManager = nullptr;
    // 1 for a player client, 0 for an authoring host.
    u32 clientFlag = 1;
    // 1 when the player runs embedded in another host application.
    u32 embedded = 0;
    CorruptedDataCallback corruptedDataCallback = nullptr;
    void *corruptedDataUser = nullptr;

  private:
    // Lets the game's folder go; under contentLock.
    void ForgetContentRoot();
    // Whether the refusal of `name` is still to be logged; remembers it.
    bool TakeRefusalToLog(const char *name) const;
    // Refuses `name`: logs "'<name>' <why>" once, gives "it <why>" in `refusal`; false.
    bool Refuse(const char *name, const String &why, String *refusal) const;

    mutable Mutex contentLock;
    const void *contentOwner = nullptr;
    // The game's folder, held open, and its path when it was held. Each walk from it holds a
    // share of its descriptor (FilePlace::Share), which a place the walk ends at in the folder
    // itself keeps: no descriptor is opened for it, and the folder stays open for it when
    // another takes its place meanwhile. Mutable: the first share, which ReachContent takes,
    // turns the place into one that shares its descriptor.
    mutable FilePlace contentFolder;
    String contentRoot;
    // The folder as it was given, with a '/' at its end, when that was a relative path.
    String contentRootAsGiven;
    // The folder by the absolute path that named it, normalised, where that differs from
    // contentRoot (links on the way to it).
    String contentRootAsNamed;
    // A folder was given but cannot be held: content reaches nothing, and is given this errno,
    // or told that it is refused.
    int contentRootError = 0;
    bool contentRootRefused = false;
    // The names whose refusal was logged, by their checksum.
    mutable u32 refusalsLogged[kMostRefusalsLogged] = {};
    mutable u32 refusalLogCount = 0;
};
