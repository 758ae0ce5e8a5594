// Game native plug-ins: registration and the engine events passed to plug-ins.
#include "EngineCore/HighLevel/Game/Game.h"

bool Game::RegisterNativePlugins()
{
    // No plug-in is linked into the player and a game names none it can open.
    return true;
}

void Game::UnregisterNativePlugins()
{
    if (nativePluginsEnabled)
        return;
}

void Game::SendPluginEvent(u32)
{
    // No plug-in is registered to take events.
}

void Game::AddReferencedNativePlugin(const String &pluginName)
{
    for (u32 i = 0; i < referencedNativePlugins.count; ++i)
    {
        if (HashTableKey<String>::Compare(referencedNativePlugins.items[i], pluginName) == 0)
            return;
    }
    referencedNativePlugins.Add(pluginName);
}
