// GameFactory: the kernel's registry of loaded games.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class Game;

// The list holds no reference: a game stands in it from its load to its destruction.
class GameFactory
{
  public:
    GameFactory();
    ~GameFactory();
    GameFactory(const GameFactory &) = delete;
    GameFactory &operator=(const GameFactory &) = delete;

    // Appends a loaded game; false when the list cannot grow.
    bool AddGame(Game *game);
    // Removes the game, keeping the order of the others; false when it was not listed.
    bool RemoveGame(Game *game);
    // Releases games until the list is empty.
    void ReleaseAllGames();
    void StopAllGames();
    void Dump() const;

    u32 GetGameCount() const { return games.count; }
    Game *GetGame(u32 index) const { return index < games.count ? games.items[index] : nullptr; }
    // "Games/": the folder of the game files.
    const String &GetFolder() const { return folder; }

  private:
    Array<Game *> games;
    String folder;
};
