// DataFolders: the layout of the player's data folder, and what of it content and scripts
// may reach.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class FilePlace;

// The player runs any pack from any URL under one data folder. Its own files lie at the top
// of that folder: the logs and "QelClient.cfg", the device properties, and "Cache", where it
// keeps the packs it starts. Each game has a folder of its own below "GameData", which
// becomes the kernel's data path while the game runs, so that the game's saves ("Saves") and
// cache ("Cache") are its alone. A game is known by the origin of its pack (scheme, host and
// port for a pack from a server; the pack's own file for a local one) together with its
// name: a pack from another origin that claims the same name is another game, as browsers
// keep storage per origin. Older players kept "Saves" at the top, shared by every game:
// the player neither reads nor writes it any more.
//
// Once installed, content and scripts reach only the running game's folder, whatever path
// they name (FileContext::ReachContent): nothing of the player's own at the top, no
// other game's folder, nothing else of the user's, and nothing at all between games.
class DataFolders
{
  public:
    static constexpr const char *kGamesFolder = "GameData";

    DataFolders() = default;
    ~DataFolders();
    DataFolders(const DataFolders &) = delete;
    DataFolders &operator=(const DataFolders &) = delete;

    // The origin of a pack's URL: "scheme://host:port" (scheme and host in lower case, the
    // scheme's port when none is given) for a server, "file://" and the pack's resolved path
    // for a local pack.
    static String GetOrigin(const String &packURL);
    // The game's folder below the data folder, ending with '/': "GameData/" then the game's
    // name as far as it makes a plain file name (at most 32 characters), '-' and 32
    // hexadecimal digits of the SHA-256 of the game's identity: the origin, a line feed and
    // the name, or, for an origin that holds a line feed itself (a local pack's path may),
    // a line feed, the origin's length in decimal, a line feed, the origin and the name. An
    // origin always begins with its scheme's letters, so the two forms never meet, and each
    // tells its origin from its name: no two games share a folder.
    static String GetGameFolder(const String &packURL, const String &gameName);

    // Confines content and scripts to the running game's folder, and to nothing until one
    // runs.
    void Install();
    // The running game's folder (a full path), or empty when no game runs: made when missing,
    // and held open for the game's run (HoldGameFolder). A folder reached through another
    // user's link at "GameData" or at the game's folder reaches nothing (said in the log).
    void SetGameFolder(const String &gameFolder);
    // Holds the game's folder "<data folder>/GameData/<game>/", made when missing: every link
    // on the way to the data folder followed, the user's own (or root's) at "GameData" and at
    // the game's folder too; another user's there refused (false, errno EACCES, `refused`
    // set). A folder of another layout has all its links followed. False with errno when the
    // folder cannot be made or opened.
    static bool HoldGameFolder(const String &gameFolder, FilePlace &held, bool *refused = nullptr);
};
