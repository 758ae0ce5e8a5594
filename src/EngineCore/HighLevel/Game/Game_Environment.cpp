// Game environment: the initial environment of the default user, the environment server
// URL and the host's environment storage callbacks.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

namespace
{
// The table belongs to the kernel, not to a game, so every Game reads and writes the same
// environment URL and flag. Callers test the result for null.
NetworkServerTable *GetServerTable()
{
    return Kernel::GetInstance()->GetNetworkServerTable();
}
} // namespace

AIVariable *Game::FindEnvironmentVariable(const String &variableName)
{
    return initialEnvironment.FindValue(variableName);
}

// Finds the variable or inserts the name. Only an insertion marks the game modified, so code that
// changes an existing value through the returned pointer has to mark it itself, as
// SetEnvironmentVariable does.
AIVariable *Game::GetEnvironmentVariable(const String &variableName)
{
    if (AIVariable *value = initialEnvironment.FindValue(variableName))
        return value;
    if (!initialEnvironment.AddKey(variableName))
        return nullptr;
    SetModified(true);
    return initialEnvironment.FindValue(variableName);
}

AIVariable *Game::SetEnvironmentVariable(const String &variableName, const AIVariable &value)
{
    AIVariable *stored = GetEnvironmentVariable(variableName);
    if (!stored)
        return nullptr;
    stored->Copy(value);
    // Needed for a name that already existed: GetEnvironmentVariable returned it without marking
    // the game.
    SetModified(true);
    return stored;
}

// Marks the game modified even when the table held no such name.
void Game::RemoveEnvironmentVariable(const String &variableName)
{
    initialEnvironment.Remove(variableName);
    SetModified(true);
}

void Game::RemoveEnvironmentVariableAt(u32 index)
{
    initialEnvironment.RemoveAt(index);
    SetModified(true);
}

void Game::ClearEnvironment()
{
    initialEnvironment.Clear(false);
    SetModified(true);
}

// Replaces the player's variables instead of merging: with {a, b} in the player and {b, c} here,
// the player ends with {b, c}.
void Game::CopyEnvironmentToPlayer(GamePlayer *player)
{
    player->ClearEnvironment();
    // Keys and values are parallel arrays, so one index serves both. The result is ignored: a
    // variable the player cannot store is skipped and the loop goes on.
    for (u32 i = 0; i < initialEnvironment.keys.count; ++i)
        player->SetEnvironmentVariable(initialEnvironment.keys.items[i], initialEnvironment.values.items[i]);
}

String Game::GetEnvironmentURL() const
{
    NetworkServerTable *table = GetServerTable();
    return table ? table->environmentURL : String();
}

// Leaves the flag read by IsEnvironmentURLSet as it was. The result is true even without a table,
// when nothing is stored.
bool Game::SetEnvironmentURL(const String &url)
{
    if (NetworkServerTable *table = GetServerTable())
        table->environmentURL = url;
    return true;
}

bool Game::IsEnvironmentURLSet() const
{
    NetworkServerTable *table = GetServerTable();
    return table && table->environmentURLSet != 0;
}

bool Game::SetEnvironmentURLSet(bool set)
{
    if (NetworkServerTable *table = GetServerTable())
        table->environmentURLSet = set ? 1 : 0;
    return true;
}

String Game::GetCurrentUserEnvironmentURL()
{
    Game *game = GameContext::Get().GetCurrentGame();
    return game ? game->GetEnvironmentURL() : String();
}

// Unlike SetEnvironmentURL alone, also raises the flag, even for an empty URL. Does nothing when
// there is no current game.
void Game::SetCurrentUserEnvironmentURL(const String &url)
{
    if (Game *game = GameContext::Get().GetCurrentGame())
    {
        game->SetEnvironmentURL(url);
        game->SetEnvironmentURLSet(true);
    }
}

// There is one slot, so a new registration replaces both the function and its user pointer.
void Game::SetSaveEnvironmentCallback(EnvironmentCallback function, void *user)
{
    saveEnvironmentCallback = function;
    saveEnvironmentCallbackUser = user;
}

void Game::SetLoadEnvironmentCallback(EnvironmentCallback function, void *user)
{
    loadEnvironmentCallback = function;
    loadEnvironmentCallbackUser = user;
}

// Kept apart from the whole-environment callbacks; setting one leaves the other in place.
void Game::SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback function, void *user)
{
    saveEnvironmentVariableCallback = function;
    saveEnvironmentVariableCallbackUser = user;
}

void Game::SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback function, void *user)
{
    loadEnvironmentVariableCallback = function;
    loadEnvironmentVariableCallbackUser = user;
}
