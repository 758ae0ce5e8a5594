// Game file: reading and writing the ".gam" file that names a game's scenes, user models,
// references, initial environment, options and native plug-ins.
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Timer.h"

// Layout (little-endian; a String is a u32 character count and the characters; a chunk is
// a u32 length and that many bytes): the signature String ("NcP", "NcI" or "NcX") and the
// version byte, then the sections
//   A identity (version > 10; its text and flag > 12),
//   B user AI model names (a count from version 8 on, a single name before; version 3 and
//     older add an obsolete name),
//   C user main object and main camera model names (> 2),
//   D scenes: count, then {name, flags (> 9)},
//   E referenced resources (> 4): count, then {type byte, name},
//   F referenced models (> 6): count, then names,
//   G initial environment chunk (> 8): count, then {name, value},
//   H options chunk (> 11): thirteen words, two more (> 13),
//   I reserved chunk (> 5),
//   J native plug-ins chunk (> 14): count, then names.
// From version 16 on A comes first; before, it stands between I and J.

namespace
{
// Options stored in the file, in file order; the last two from version 14 on.
const u32 kStoredOptions[] = {
    kOptionTexturesQuality,
    kOptionSwapInterval,
    kOptionTerrainsQuality,
    kOptionNetworkStreams,
    kOptionShadersQuality,
    kOptionViewportRotation,
    kOptionAutomaticVirtualKeyboard,
    kOptionDynamicShadowsBufferCount,
    kOptionDynamicShadowsBufferSize,
    kOptionDynamicShadowsScreenSpaceBlur,
    kOptionDynamicShadowsPCFSampleCount,
    kOptionDynamicShadowsConstantSampling,
    kOptionHardwareOcclusion,
    kOptionTexturesAnisotropyLevel,
    kOptionTexturesMipmapBias,
};
const u32 kOptionsBeforeVersion14 = 13;

u32 BytesLeft(const File &file, u32 end)
{
    const u32 cursor = file.GetCursor();
    return end > cursor ? end - cursor : 0;
}

// A count read from the file, cut to the entries that the bytes up to `end` can hold (each
// takes at least `entryBytes`), so that damage never makes the reader reserve or loop for
// entries that are not there. The entry loops also stop where the data ends.
u32 BoundCount(const File &file, u32 count, u32 entryBytes, u32 end)
{
    const u32 fit = BytesLeft(file, end) / entryBytes;
    if (count <= fit)
        return count;
    Log::WarningF(kLogLoadSave, "Game file '%s' is damaged: %u entries announced, room for %u",
                  file.GetRequestedPath().GetBuffer(), count, fit);
    return fit;
}

// The end of the chunk just opened.
u32 ChunkEnd(const File &file)
{
    return file.GetCursor() + file.GetChunkSize();
}
} // namespace

bool Game::BuildFilePath(String &path) const
{
    // The name comes from a pack's index or a host: it stays below the games folder.
    if (!FileUtils::IsSafeRelativePath(name.GetBuffer()))
    {
        Log::WarningF(kLogLoadSave, "Invalid game file name '%s'", name.GetBuffer());
        return false;
    }
    GameFactory *factory = GameContext::Get().gameFactory;
    path = FileContext::Get().dataPath;
    path.AppendText(factory ? factory->GetFolder().GetBuffer() : "Games/");
    path.Append(name);
    path.AppendText(".gam");
    return true;
}

bool Game::Load()
{
    Timer timer;
    Log::MessageF(kLogLoadSave, "Loading game '%s'", name.GetBuffer());
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to load a game file an empty file name");
        return false;
    }
    String path;
    if (!BuildFilePath(path))
        return false;
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
    {
        Log::WarningF(kLogLoadSave, "Cannot open %s", path.GetBuffer());
        return false;
    }
    const u8 kind = Resource::ReadSignature(file);
    if (kind == kSignatureUnknown)
    {
        Log::WarningF(kLogLoadSave, "Trying to load game file '%s' with a bad magic number",
                      path.GetBuffer());
        file.Close();
        return false;
    }
    headerKind = kind;
    u8 version = 0;
    file.ReadByte(&version);
    if (version > kFileVersion)
        Log::WarningF(kLogLoadSave,
                      "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());

    if (version >= 16)
        ReadIdentity(file, version);
    ReadUserAIModels(file, version);
    if (version > 2)
        ReadUserObjectModels(file);
    ReadScenes(file, version);
    if (version > 4)
        ReadResourceReferences(file);
    if (version > 6)
        ReadModelReferences(file);
    if (version > 8)
        ReadEnvironment(file);
    if (version > 11)
        ReadOptions(file, version);
    if (version > 5)
    {
        // Reserved: whatever it holds is skipped.
        file.BeginReadChunk();
        file.EndReadChunk();
    }
    if (version < 16)
        ReadIdentity(file, version);
    if (version > 14)
        ReadNativePlugins(file);
    file.Close();

    timer.Update();
    Log::MessageF(kLogLoadSave, "Loaded game '%s' in %.1fs (memory used: %d)", name.GetBuffer(),
                  (f64)timer.elapsed, (int)Memory::GetAllocatedBytes());
    SetModified(false);
    return true;
}

void Game::ReadIdentity(File &file, u8 version)
{
    if (version > 10)
        file.ReadUInt32(&identifier);
    if (version > 12)
    {
        file.ReadString(storedText);
        file.ReadByte(&storedFlag);
    }
}

void Game::ReadUserAIModels(File &file, u8 version)
{
    u32 count = 1;
    if (version > 7)
    {
        file.ReadUInt32(&count);
        count = BoundCount(file, count, 4, file.GetSize());
    }
    ResourceFactory *factory = ResourceContext::Get().factory;
    String modelName;
    for (u32 i = 0; i < count && file.ReadString(modelName); ++i)
    {
        if (modelName.IsEmpty() || !factory)
            continue;
        if (Resource *model = factory->GetResource(kResourceAIModel, modelName))
        {
            AddUserAIModel(static_cast<AIModel *>(model));
            model->Release();
        }
    }
    if (version <= 3)
        file.ReadString(modelName);
}

void Game::ReadUserObjectModels(File &file)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    String modelNames[2];
    file.ReadString(modelNames[0]);
    file.ReadString(modelNames[1]);
    for (u32 i = 0; i < 2; ++i)
    {
        if (modelNames[i].IsEmpty() || !factory)
            continue;
        String prefixed(ResourceContext::Get().GetFolder());
        prefixed.Append(modelNames[i]);
        ObjectModel *model = factory->LoadModel(prefixed);
        if (!model)
            continue;
        if (i == 0)
        {
            SetUserMainObjectModel(model);
            Log::Warning(kLogLoadSave,
                         "Detected use of a user main object model : this is a deprecated feature, "
                         "please recreate your game");
        }
        else
        {
            SetUserMainCameraModel(model);
        }
        model->Release();
    }
}

void Game::ReadScenes(File &file, u8 version)
{
    u32 count = 0;
    file.ReadUInt32(&count);
    const u32 entryBytes = version > 9 ? 8 : 4;
    count = BoundCount(file, count, entryBytes, file.GetSize());
    // A game read a second time lets go of the scenes it held before.
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        if (scenes.values.items[i].scene)
            scenes.values.items[i].scene->Release();
    }
    scenes.Clear(false);
    String sceneName;
    for (u32 i = 0; i < count && file.ReadString(sceneName); ++i)
    {
        u32 flags = 0;
        if (version > 9)
            file.ReadUInt32(&flags);
        if (sceneName.IsEmpty())
            Log::Warning(kLogLoadSave, "Invalid Scene reference, discarding it");
        else
            AddSceneReference(sceneName, flags);
    }
}

void Game::ReadResourceReferences(File &file)
{
    u32 count = 0;
    file.ReadUInt32(&count);
    count = BoundCount(file, count, 5, file.GetSize());
    referencedResources.Clear(false);
    if (count > referencedResources.capacity)
        referencedResources.Grow(count - referencedResources.capacity);
    String resourceName;
    for (u32 i = 0; i < count; ++i)
    {
        u8 type = 0;
        if (!file.ReadByte(&type) || !file.ReadString(resourceName))
            break;
        if (resourceName.IsEmpty())
            Log::Warning(kLogLoadSave, "Invalid file reference, discarding it");
        else
            AddResourceReference(type, resourceName);
    }
}

void Game::ReadModelReferences(File &file)
{
    u32 count = 0;
    file.ReadUInt32(&count);
    count = BoundCount(file, count, 4, file.GetSize());
    referencedModels.Clear(false);
    if (count > referencedModels.capacity)
        referencedModels.Grow(count - referencedModels.capacity);
    String modelName;
    for (u32 i = 0; i < count && file.ReadString(modelName); ++i)
    {
        if (modelName.IsEmpty())
            Log::Warning(kLogLoadSave, "Invalid file reference, discarding it");
        else
            AddModelReference(modelName);
    }
}

void Game::ReadEnvironment(File &file)
{
    file.BeginReadChunk();
    const u32 end = ChunkEnd(file);
    u32 count = 0;
    file.ReadUInt32(&count);
    // A name and at least the type byte of a value.
    count = BoundCount(file, count, 5, end);
    String variableName;
    for (u32 i = 0; i < count && file.ReadString(variableName); ++i)
    {
        AIVariable *value = GetEnvironmentVariable(variableName);
        // A variable that cannot be stored still has its value stepped over, so the
        // entries after it are read from their own bytes.
        if (value)
            value->Read(file);
        else
            AIVariable::Skip(file);
    }
    file.EndReadChunk();
}

void Game::ReadOptions(File &file, u8 version)
{
    file.BeginReadChunk();
    const u32 stored =
        version > 13 ? sizeof(kStoredOptions) / sizeof(kStoredOptions[0]) : kOptionsBeforeVersion14;
    for (u32 i = 0; i < stored; ++i)
    {
        u32 value = 0;
        file.ReadUInt32(&value);
        SetOption(kStoredOptions[i], value, true);
    }
    file.EndReadChunk();
}

void Game::ReadNativePlugins(File &file)
{
    file.BeginReadChunk();
    const u32 end = ChunkEnd(file);
    u32 count = 0;
    file.ReadUInt32(&count);
    count = BoundCount(file, count, 4, end);
    referencedNativePlugins.Clear(false);
    if (count > referencedNativePlugins.capacity)
        referencedNativePlugins.Grow(count - referencedNativePlugins.capacity);
    String pluginName;
    for (u32 i = 0; i < count && file.ReadString(pluginName); ++i)
    {
        if (pluginName.IsEmpty())
            Log::Warning(kLogLoadSave, "Invalid native plugin reference, discarding it");
        else
            AddReferencedNativePlugin(pluginName);
    }
    file.EndReadChunk();
}

bool Game::Save()
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to save a Game file an empty file name");
        return false;
    }
    String path;
    if (!BuildFilePath(path))
        return false;
    File file;
    if (!file.OpenForWrite(path.GetBuffer(), true, 0x100000))
        return false;
    const bool built = WriteFile(file);
    // The result of the write itself: a full disk or a refused rename is a failed save.
    const bool written = file.Close();
    if (!built || !written)
        return false;
    SetModified(false);
    return true;
}

bool Game::WriteFile(File &file)
{
    bool ok = Resource::WriteSignature(file, headerKind);
    ok = file.WriteByte(kFileVersion) && ok;

    ok = file.WriteUInt32(identifier) && ok;
    ok = file.WriteString(storedText) && ok;
    ok = file.WriteByte(storedFlag) && ok;

    ok = file.WriteUInt32(userAIModels.count) && ok;
    for (u32 i = 0; i < userAIModels.count; ++i)
        ok = file.WriteString(userAIModels.items[i]->GetName()) && ok;

    ok = file.WriteString(userMainObjectModel ? userMainObjectModel->GetName() : String()) && ok;
    ok = file.WriteString(userMainCameraModel ? userMainCameraModel->GetName() : String()) && ok;

    // Scenes added while the game runs are not part of the game.
    u32 savedScenes = 0;
    for (u32 i = 0; i < scenes.values.count; ++i)
        savedScenes += (scenes.values.items[i].flags & kSceneReferenceRuntime) ? 0 : 1;
    ok = file.WriteUInt32(savedScenes) && ok;
    for (u32 i = 0; i < scenes.values.count; ++i)
    {
        const SceneReference &reference = scenes.values.items[i];
        if (reference.flags & kSceneReferenceRuntime)
            continue;
        ok = file.WriteString(reference.scene ? reference.scene->name : String()) && ok;
        ok = file.WriteUInt32(reference.flags) && ok;
    }

    ok = file.WriteUInt32(referencedResources.count) && ok;
    for (u32 i = 0; i < referencedResources.count; ++i)
    {
        ok = file.WriteByte(referencedResources.items[i].type) && ok;
        ok = file.WriteString(referencedResources.items[i].name) && ok;
    }

    ok = file.WriteUInt32(referencedModels.count) && ok;
    for (u32 i = 0; i < referencedModels.count; ++i)
        ok = file.WriteString(referencedModels.items[i]) && ok;

    ok = file.BeginWriteChunk() && ok;
    ok = file.WriteUInt32(GetEnvironmentVariableCount()) && ok;
    for (u32 i = 0; i < GetEnvironmentVariableCount(); ++i)
    {
        ok = file.WriteString(*GetEnvironmentVariableNameAt(i)) && ok;
        GetEnvironmentVariableAt(i)->Write(file);
    }
    ok = file.EndWriteChunk() && ok;

    ok = file.BeginWriteChunk() && ok;
    for (u32 option : kStoredOptions)
        ok = file.WriteUInt32(GetOption(option)) && ok;
    ok = file.EndWriteChunk() && ok;

    ok = file.BeginWriteChunk() && ok;
    ok = file.EndWriteChunk() && ok;

    ok = file.BeginWriteChunk() && ok;
    ok = file.WriteUInt32(referencedNativePlugins.count) && ok;
    for (u32 i = 0; i < referencedNativePlugins.count; ++i)
        ok = file.WriteString(referencedNativePlugins.items[i]) && ok;
    ok = file.EndWriteChunk() && ok;
    return ok;
}

void Game::ReleaseContent()
{
    StopOverlayMovie();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ReleaseKeptModels();
    ReleaseKeptResources();
    RemoveAllUserAIModels();
    SetUserMainObjectModel(nullptr);
    SetUserMainCameraModel(nullptr);
    ReleaseAllScenes();
}

bool Game::Reload()
{
    ReleaseContent();
    UnregisterNativePlugins();
    return Load();
}
