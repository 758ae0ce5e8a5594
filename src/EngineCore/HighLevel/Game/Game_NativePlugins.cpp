// Game native plug-ins: registration and the engine events passed to plug-ins.
// Not yet: loads no plug-in library; a plug-in whose manifest passes is still refused.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/Game/NativePluginManifest.h"
#include "EngineCore/LowLevel/Core/Log.h"

bool Game::RegisterNativePlugins()
{
    // No plug-in is linked into the player, so only the game's referenced ones are tried;
    // each of them is, whatever happened to the ones before.
    Log::MessageF(kLogLoadSave, "Found %d statically linked native plugin", 0);
    bool result = true;
    for (u32 i = 0; i < referencedNativePlugins.count; ++i)
    {
        if (!LoadNativePlugin(referencedNativePlugins.items[i]))
            result = false;
    }
    return result;
}

bool Game::LoadNativePlugin(const String &pluginName)
{
    String folder(pluginsFolder);
    folder.Append(pluginName);
    String manifestPath(folder);
    manifestPath.Append(String("/Manifest.xml"));
    String name, libraryFile;
    if (!ParseNativePluginManifest(manifestPath, name, libraryFile))
        return false;
    String libraryPath(folder);
    libraryPath.Append(String("/Contents/BlackBerry/"));
    libraryPath.Append(libraryFile);
    Log::WarningF(kLogLoadSave, "Could not open native plugin file : %s", libraryPath.GetBuffer());
    return false;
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
