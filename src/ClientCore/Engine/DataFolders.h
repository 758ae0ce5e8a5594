// DataFolders: the layout of the player's data folder, and what of it content and scripts
// may reach.
#pragma once

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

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
// Once installed, the file layer asks it for every path that content or scripts name:
// everything of the player's own at the top, and every game's folder but the running
// game's, is out of their reach. Any thread that opens a file may ask.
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
    // hexadecimal digits of the SHA-256 of the origin and the name.
    static String GetGameFolder(const String &packURL, const String &gameName);

    // Becomes the file layer's reserved-path test for the data folder `playerFolder`.
    void Install(const String &playerFolder);
    // The running game's folder (a full path), or empty when no game runs.
    void SetGameFolder(const String &gameFolder);
    // Whether a resolved path is the player's own or another game's.
    bool IsReserved(const String &resolvedPath);

  private:
    static bool IsReservedTest(const String &resolvedPath, void *user);

    Mutex lock;
    String playerRoot;
    String gameRoot;
};
