// Game native plug-ins: registration, the engine events passed to plug-ins, unregistration
// and the referenced plug-in names.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/HighLevel/Game/NativePluginManifest.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NativePlugin.h"
#include "EngineCore/LowLevel/Core/DynamicLibrary.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The entry point a plug-in library exports.
typedef NativePlugin *(*GetPluginFunction)();
// Looked up by this exact text in LoadNativePlugin, so a library has to export the function
// unmangled, with C linkage; otherwise it is rejected there for want of an entry point.
const char kEntryPointName[] = "GetPlugin";

// The filter SendPluginEvent puts before every delivery: a hash not listed here is dropped without
// a message, so a new engine event must be added to this switch before plug-ins can see it.
bool IsPluginEvent(u32 eventHash)
{
    switch (eventHash)
    {
    case kPluginEventGameStart:
    case kPluginEventGameStop:
    case kPluginEventGamePause:
    case kPluginEventGameResume:
    case kPluginEventFrameUpdateBegin:
    case kPluginEventFrameUpdateEnd:
    case kPluginEventFrameRenderBegin:
    case kPluginEventFrameRenderEnd:
        return true;
    default:
        return false;
    }
}

// pluginsFolder + name + "/Contents".
String ContentsFolder(const String &pluginsFolder, const char *name)
{
    // No separator goes between folder and name, so pluginsFolder must end with one: "Plugins/"
    // and "Foo" give "Plugins/Foo/Contents".
    String folder(pluginsFolder);
    folder.AppendText(name);
    folder.AppendText("/Contents");
    return folder;
}
} // namespace

// Statically linked plug-ins go first, then the names the game file lists. The result is true only
// if each one succeeded, but a failure stops nothing: with three plug-ins and a bad second one,
// the first and third are still registered and the result is false.
bool Game::RegisterNativePlugins()
{
    const u32 count = StaticNativePluginRegistry::GetCount();
    Log::MessageF(kLogLoadSave, "Found %d statically linked native plugin", (int)count);
    bool result = true;
    // The call stands left of the && so that it runs even when result is already false; swapped,
    // the first failure would skip the remaining plug-ins.
    for (u32 i = 0; i < count; ++i)
        result = RegisterStaticNativePlugin(i) && result;
    for (u32 i = 0; i < referencedNativePlugins.count; ++i)
        result = LoadNativePlugin(referencedNativePlugins.items[i]) && result;
    return result;
}

bool Game::RegisterStaticNativePlugin(u32 index)
{
    NativePlugin *plugin = StaticNativePluginRegistry::GetPluginAt(index);
    const char *identifier = StaticNativePluginRegistry::GetIdentifierAt(index);
    if (!identifier)
    {
        Log::WarningF(kLogLoadSave,
                      "Failed to register statically linked native plugin %d : no identifier found.",
                      (int)index);
        return false;
    }
    if (!plugin)
    {
        Log::WarningF(kLogLoadSave,
                      "Failed to register statically linked native plugin %d (%s) : no instance found.",
                      (int)index, identifier);
        return false;
    }
    // A newer SDK version only earns a warning; registration goes on.
    if (plugin->GetSDKVersion() > NativePlugin::kEngineSDKVersion)
        Log::WarningF(
            kLogLoadSave,
            "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version",
            (int)index, identifier);
    // The contents folder and platform values are handed over before AddNativePlugin, so the
    // plug-in already has them when the AI engine takes it.
    plugin->SetContentsDirectory(ContentsFolder(pluginsFolder, identifier).GetBuffer());
    HandPlatformValues(plugin);

    bool registered = aiEngine->AddNativePlugin(plugin);
    if (registered)
    {
        // The AI engine keeps the plug-in even when the game cannot list it.
        const String key(identifier);
        // The lookup runs only after a successful Add; a null entry therefore means the table
        // refused the plug-in, and that is reported below as a failed registration.
        NativePluginEntry *entry =
            nativePlugins.Add(key, NativePluginEntry()) ? FindNativePluginEntry(key) : nullptr;
        registered = entry != nullptr;
        if (entry)
        {
            entry->instance = plugin;
            entry->name.Assign(key);
        }
    }
    if (!registered)
    {
        Log::WarningF(kLogLoadSave, "Could not register statically linked native plugin %d (%s)", (int)index,
                      identifier);
        return false;
    }
    Log::MessageF(kLogLoadSave, "Registered statically linked native plugin %d (%s)", (int)index, identifier);
    return true;
}

// Goes from folder name to manifest, library, entry point and instance, and ends with the AI
// engine. The table entry is made first and owns the library, so each later failure undoes the
// work with RemoveNativePluginEntry. A name already in the table counts as success and is not
// loaded again.
bool Game::LoadNativePlugin(const String &pluginName)
{
    // Names come from game files and scripts; joined under the plug-ins folder, anything
    // but one plain folder name would reach files outside it.
    if (!FileUtils::IsPlainName(pluginName.GetBuffer(), pluginName.GetCharCount()))
    {
        Log::WarningF(kLogLoadSave, "Invalid native plugin name, not loading it : '%s'",
                      LogQuote(pluginName).GetText());
        return false;
    }
    u32 index;
    if (nativePlugins.Find(pluginName, index))
        return true;
    if (!nativePlugins.Add(pluginName, NativePluginEntry()))
        return false;

    String manifestPath(pluginsFolder);
    manifestPath.Append(pluginName);
    manifestPath.AppendText("/Manifest.xml");
    const String contentsFolder = ContentsFolder(pluginsFolder, pluginName.GetBuffer());
    String manifestName, libraryFile;
    if (!ParseNativePluginManifest(manifestPath, manifestName, libraryFile))
    {
        RemoveNativePluginEntry(pluginName);
        return false;
    }
    // For a plug-in "Foo" whose manifest names "libfoo.so", this gives pluginsFolder +
    // "Foo/Contents/BlackBerry/libfoo.so".
    String libraryPath(contentsFolder);
    libraryPath.AppendText("/BlackBerry/");
    libraryPath.Append(libraryFile);

    NativePluginEntry *entry = FindNativePluginEntry(pluginName);
    entry->library = QEL_NEW(DynamicLibrary, kMemMisc);
    if (!entry->library || !entry->library->Open(libraryPath))
    {
        Log::WarningF(kLogLoadSave, "Could not open native plugin file : %s",
                      LogQuote(libraryPath).GetText());
        RemoveNativePluginEntry(pluginName);
        return false;
    }
    GetPluginFunction getPlugin =
        reinterpret_cast<GetPluginFunction>(entry->library->GetSymbol(kEntryPointName));
    if (!getPlugin)
    {
        Log::WarningF(kLogLoadSave, "Could not find valid entry point in native plugin file : %s",
                      LogQuote(libraryPath).GetText());
        RemoveNativePluginEntry(pluginName);
        return false;
    }
    NativePlugin *plugin = getPlugin();
    if (!plugin)
    {
        Log::WarningF(kLogLoadSave, "Native plugin file gave no plugin instance : %s",
                      LogQuote(libraryPath).GetText());
        RemoveNativePluginEntry(pluginName);
        return false;
    }
    // Looked up afresh because the plug-in's own code has just run, and a change it made to the
    // table could leave the earlier pointer stale.
    entry = FindNativePluginEntry(pluginName);
    entry->instance = plugin;
    // The manifest name serves for messages; the table key stays the folder name, which is what
    // IsNativePluginRegistered expects.
    entry->name.Assign(manifestName);
    if (plugin->GetSDKVersion() > NativePlugin::kEngineSDKVersion)
        Log::WarningF(kLogLoadSave,
                      "Native plugin file has been compiled with a more recent SDK version : %s",
                      LogQuote(libraryPath).GetText());
    plugin->SetContentsDirectory(contentsFolder.GetBuffer());
    HandPlatformValues(plugin);
    if (!aiEngine->AddNativePlugin(plugin))
    {
        Log::WarningF(kLogLoadSave, "Could not register native plugin : %s",
                      LogQuote(manifestName).GetText());
        RemoveNativePluginEntry(pluginName);
        return false;
    }
    Log::MessageF(kLogLoadSave, "Registered native plugin : %s", LogQuote(manifestName).GetText());
    return true;
}

// Does nothing while plug-ins are enabled, so Reload keeps them loaded in that case.
// EnableNativePlugins clears the flag before calling here.
void Game::UnregisterNativePlugins()
{
    if (nativePluginsEnabled)
        return;
    // The AI engine must let go first: the instances' code lives in the libraries closed below,
    // and a call into one after that would reach unloaded code.
    if (aiEngine)
        aiEngine->ClearNativePlugins();
    for (u32 i = 0; i < nativePlugins.values.count; ++i)
    {
        NativePluginEntry &entry = nativePlugins.values.items[i];
        // Statically linked plug-ins are listed without a library being set, so there is nothing
        // to close for them.
        if (entry.library)
            entry.library->Close();
        Log::MessageF(kLogLoadSave, "Unregistered native plugin file : %s", LogQuote(entry.name).GetText());
    }
    for (u32 i = 0; i < nativePlugins.values.count; ++i)
        QEL_DELETE(nativePlugins.values.items[i].library);
    nativePlugins.Clear(true);
}

// Returns whether plug-ins are enabled after the call, not whether the call worked: disabling
// gives false, and so does enabling when any one plug-in fails to register.
bool Game::EnableNativePlugins(bool enable)
{
    if ((nativePluginsEnabled != 0) == enable)
        return nativePluginsEnabled != 0;
    if (enable)
    {
        nativePluginsEnabled = RegisterNativePlugins() ? 1 : 0;
        return nativePluginsEnabled != 0;
    }
    // Cleared before the call below, since UnregisterNativePlugins returns at once while the flag
    // is set.
    nativePluginsEnabled = 0;
    // A running game keeps its plug-ins until its next reset.
    if (!running && !paused)
        UnregisterNativePlugins();
    return false;
}

void Game::SendPluginEvent(u32 eventHash)
{
    // The count is read each time: a plug-in may reach the engine from its handler.
    for (u32 i = 0; i < nativePlugins.values.count; ++i)
    {
        NativePlugin *plugin = nativePlugins.values.items[i].instance;
        // LoadNativePlugin lists an entry before its instance is known, hence the null test. The
        // version must be above the constant: a plug-in exactly at it gets no events.
        if (!plugin || plugin->GetSDKVersion() <= NativePlugin::kSDKDeviceValuesAndEvents)
            continue;
        if (IsPluginEvent(eventHash))
            plugin->OnEngineEvent(eventHash, nullptr, nullptr);
    }
}

bool Game::IsNativePluginRegistered(const String &pluginName) const
{
    u32 index;
    return nativePlugins.Find(pluginName, index);
}

// The pointer leads into the table's value array, so don't keep it across an Add or Remove. Null
// when the key is unknown.
Game::NativePluginEntry *Game::FindNativePluginEntry(const String &key)
{
    u32 index;
    return nativePlugins.Find(key, index) ? &nativePlugins.values.items[index] : nullptr;
}

// Deletes the library before the entry holding its pointer goes. The AI engine is not told, so
// this suits only plug-ins it has not taken.
void Game::RemoveNativePluginEntry(const String &key)
{
    if (NativePluginEntry *entry = FindNativePluginEntry(key))
        QEL_DELETE(entry->library);
    nativePlugins.Remove(key);
}

// Each value goes to the plug-ins whose SDK version is above the one that brought it.
void Game::HandPlatformValues(NativePlugin *plugin)
{
    if (plugin->GetSDKVersion() > NativePlugin::kSDKPlatformValueA)
        plugin->SetPlatformValueA(System::GetNativePluginHostValue(0));
    if (plugin->GetSDKVersion() > NativePlugin::kSDKDeviceValuesAndEvents)
    {
        GFXDevice *graphics = DeviceContext::Get().graphicsDevice;
        // Without a device the setter is still called, with null, so plug-ins must expect that.
        plugin->SetGraphicsDeviceValue(graphics ? graphics->GetNativeDevice() : nullptr);
    }
    if (plugin->GetSDKVersion() > NativePlugin::kSDKDeviceValuesAndEvents)
    {
        SNDDevice *sound = DeviceContext::Get().soundDevice;
        plugin->SetSoundDeviceValue(sound ? sound->GetPluginValue() : nullptr);
    }
    if (plugin->GetSDKVersion() > NativePlugin::kSDKPlatformValueB)
        plugin->SetPlatformValueB(System::GetNativePluginHostValue(1));
}

// Changes only the list that WriteFile saves and RegisterNativePlugins reads; nothing is loaded
// here. A name already listed is left alone.
void Game::AddReferencedNativePlugin(const String &pluginName)
{
    if (!HasReferencedNativePlugin(pluginName))
        referencedNativePlugins.Add(pluginName);
}

bool Game::HasReferencedNativePlugin(const String &pluginName) const
{
    for (u32 i = 0; i < referencedNativePlugins.count; ++i)
        if (HashTableKey<String>::Compare(referencedNativePlugins.items[i], pluginName) == 0)
            return true;
    return false;
}

// Stopping at the first match is enough because AddReferencedNativePlugin lets no name in twice. A
// plug-in already loaded stays loaded.
void Game::RemoveReferencedNativePlugin(const String &pluginName)
{
    for (u32 i = 0; i < referencedNativePlugins.count; ++i)
    {
        if (HashTableKey<String>::Compare(referencedNativePlugins.items[i], pluginName) == 0)
        {
            referencedNativePlugins.RemoveAt(i);
            return;
        }
    }
}

void Game::RemoveReferencedNativePluginAt(u32 index)
{
    referencedNativePlugins.RemoveAt(index);
}
