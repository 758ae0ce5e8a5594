// Names that a game's scripts give for files (FileContext::ReachContent): judged as text, then
// walked from the game's folder held open. The folder holds the user's own links (to a sync
// folder outside, to its parent, to a shared folder) and, where this process may make them,
// another user's; whatever the name, the place reached lies where the user's own links lead
// and nowhere else. A place anywhere else is a trap.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// The game's folder G and the folders around it: the user's sync folder W/Sync/game and the
// shared folder S, which the user linked in, and the user's private files, which nothing
// the user made leads to.
struct ContentFolders
{
    std::string home, games, game, sync, shared;
    bool made = false;

    static bool Link(const std::string &target, const std::string &name, bool others)
    {
        return symlink(target.c_str(), name.c_str()) == 0 &&
               (!others || geteuid() != 0 || lchown(name.c_str(), 65534, 65534) == 0);
    }

    bool Make()
    {
        String real;
        if (!FileUtils::ResolvePath(String(DataFolder().c_str()), real))
            return false;
        home = std::string(real.GetBuffer()) + "/content";
        games = home + "/GameData";
        game = games + "/G-0";
        sync = home + "/W/Sync/game";
        shared = home + "/S";
        for (const std::string &folder : {game + "/sub/deeper", sync, shared, home + "/private"})
            if (!FileUtils::CreateDirectory(String(folder.c_str())))
                return false;
        chmod(shared.c_str(), 01777);
        for (const std::string &file : {game + "/sub/f.lua", game + "/file.txt", sync + "/a.qms",
                                        home + "/W/Sync/notes.txt", home + "/private/secret.txt"})
            if (FILE *f = std::fopen(file.c_str(), "w"))
                std::fclose(f);
        const bool others = geteuid() == 0;
        return Link(sync, game + "/Saves", false) && Link("..", game + "/up", false) &&
               Link(shared, game + "/Mods", false) && Link("loop", game + "/loop", false) &&
               Link("Saves/..", game + "/evil", others) && Link("sub", game + "/ok", others) &&
               Link(game + "/Saves/..", shared + "/evil", others) &&
               Link("../..", game + "/sub/climb", others) &&
               Link(home + "/private", game + "/sub/private", others);
    }
};

// Whether the absolute `path` is `root` or lies below it.
bool IsWithin(const std::string &path, const std::string &root)
{
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}
} // namespace

void RunContentName(const uint8_t *data, size_t size)
{
    static ContentFolders folders;
    if (!folders.made && !(folders.made = folders.Make()))
        __builtin_trap();
    if (size < 1)
        return;
    // The first byte says how the name is written: as it is, after the game's folder's path,
    // or as a file URL of that.
    const uint8_t form = data[0] % 3;
    std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
    name.resize(std::strlen(name.c_str()));
    if (form >= 1)
        name = folders.game + "/" + name;
    if (form == 2)
        name = "file://" + name;
    static const int owner = 0;
    FileContext &files = FileContext::Get();
    files.ConfineContent(&owner);
    files.SetContentRoot(String(folders.game.c_str()));
    FilePlace place;
    if (files.ReachContent(name.c_str(), place))
    {
        // Where the user's own links lead: the game's folders (through "up"), the sync
        // folder (through "Saves") and the shared folder (through "Mods").
        const std::string reached = place.Describe().GetBuffer();
        if (!place.IsHeld() || !(IsWithin(reached, folders.games) || IsWithin(reached, folders.sync) ||
                                 IsWithin(reached, folders.shared)))
            __builtin_trap();
    }
    files.ReleaseContent(&owner);
}
} // namespace fuzz
