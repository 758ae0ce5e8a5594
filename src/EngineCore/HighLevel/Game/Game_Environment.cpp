// Game environment: the initial environment of the default user and the host's environment
// storage callbacks.
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"

AIVariable *Game::FindEnvironmentVariable(const String &variableName)
{
    return initialEnvironment.FindValue(variableName);
}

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
    SetModified(true);
    return stored;
}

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

void Game::CopyEnvironmentToPlayer(GamePlayer *player)
{
    player->ClearEnvironment();
    for (u32 i = 0; i < initialEnvironment.keys.count; ++i)
        player->SetEnvironmentVariable(initialEnvironment.keys.items[i], initialEnvironment.values.items[i]);
}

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
