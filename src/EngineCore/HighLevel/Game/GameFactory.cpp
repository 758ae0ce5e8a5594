// GameFactory: loading games by name, forwarding life-cycle calls and the dump at shutdown.
#include "EngineCore/HighLevel/Game/GameFactory.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

GameFactory::GameFactory() : folder("Games/") {}

GameFactory::~GameFactory()
{
    Dump();
    ReleaseAllGames();
    folder.Clear();
    games.Clear(true);
}

Game *GameFactory::LoadGame(const String &name)
{
    for (u32 i = 0; i < games.count; ++i)
    {
        Game *game = games.items[i];
        if (HashTableKey<String>::Compare(game->name, name) == 0)
        {
            game->AddRef();
            return game;
        }
    }
    Game *game = Game::Create();
    if (!game)
        return nullptr;
    game->name = name;
    game->SetModified(true);
    if (!game->Load())
    {
        // Not listed yet: its destructor finds nothing to remove.
        game->Release();
        return nullptr;
    }
    // A game the list cannot take still goes to the caller, unlisted.
    AddGame(game);
    return game;
}

bool GameFactory::AddGame(Game *game)
{
    return game && games.Add(game) != kNoIndex;
}

bool GameFactory::RemoveGame(Game *game)
{
    return games.Remove(game);
}

void GameFactory::ReleaseAllGames()
{
    // Each release either drops one of several references or destroys the game, whose
    // destructor takes it out of the list.
    while (games.count)
        games.items[0]->Release();
}

void GameFactory::StopAllGames()
{
    // The count is read again after every step: a game may leave the list while it stops.
    for (u32 i = 0; i < games.count; ++i)
        games.items[i]->Stop();
}

void GameFactory::RestartAllGames()
{
    for (u32 i = 0; i < games.count; ++i)
    {
        games.items[i]->Stop();
        if (i < games.count)
            games.items[i]->Start();
    }
}

bool GameFactory::StartAllGames()
{
    bool started = true;
    for (u32 i = 0; i < games.count; ++i)
        started = games.items[i]->Start() && started;
    return started;
}

void GameFactory::PauseAllGames()
{
    for (u32 i = 0; i < games.count; ++i)
        games.items[i]->Pause();
}

void GameFactory::ResumeAllGames()
{
    for (u32 i = 0; i < games.count; ++i)
        games.items[i]->Resume();
}

void GameFactory::Dump() const
{
    Log::Message(kLogNone, "========================");
    Log::Message(kLogNone, "Dumping Game Factory :");
    Log::Message(kLogNone, "========================");
    Log::MessageF(kLogNone, "Games (%d) :", games.count);
    for (u32 i = 0; i < games.count; ++i)
    {
        const Game *game = games.items[i];
        Log::MessageF(kLogNone, "    -> '%s' (%d)", game->name.IsEmpty() ? "Unknown" : game->name.GetBuffer(),
                      game->GetRefCount());
    }
    Log::Message(kLogNone, "========================");
}
