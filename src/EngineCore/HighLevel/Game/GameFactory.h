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
    // Dumps the games still alive, then releases them until none is left.
    ~GameFactory();
    GameFactory(const GameFactory &) = delete;
    GameFactory &operator=(const GameFactory &) = delete;

    // The listed game of that name with one more reference, else a game created, named
    // and loaded from its game file and listed; null when it cannot be created or loaded.
    Game *LoadGame(const String &name);
    // Appends a loaded game; false when the list cannot grow.
    bool AddGame(Game *game);
    // Removes the game, keeping the order of the others; false when it was not listed.
    bool RemoveGame(Game *game);
    // Releases games until the list is empty.
    void ReleaseAllGames();
    // Forwards to every listed game in order; the count is read again after each step.
    void StopAllGames();
    void RestartAllGames();
    // True only when every start returned true (true for an empty list).
    bool StartAllGames();
    void PauseAllGames();
    void ResumeAllGames();
    void Dump() const;

    u32 GetGameCount() const { return games.count; }
    Game *GetGame(u32 index) const { return index < games.count ? games.items[index] : nullptr; }
    // "Games/": the folder of the game files.
    const String &GetFolder() const { return folder; }

  private:
    Array<Game *> games;
    String folder;
};
