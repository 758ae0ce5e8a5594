// The table of fuzz targets and the engine they share.
#include "fuzz/FuzzTargets.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/AddressPoison.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

#ifdef QEL_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace fuzz
{
const Target kTargets[] = {
    {"Pack", RunPack, 1 << 16},
    {"XML", RunXML, 1 << 16},
    {"TGA", RunTGA, 1 << 16},
    {"BMP", RunBMP, 1 << 16},
    {"DDS", RunDDS, 1 << 16},
    {"JPEG", RunJPEG, 1 << 16},
    {"ETC1", RunETC1, 1 << 14},
    {"PVR", RunPVR, 1 << 16},
    {"LuaSource", RunLuaSource, 1 << 16},
    {"LuaChunk", RunLuaChunk, 1 << 16},
    // backtracking makes some patterns exponential, as in Lua itself: short inputs only
    {"Pattern", RunPattern, 128},
    // past a path's length a name is refused at once
    {"ContentName", RunContentName, 1 << 13},
    {"GameFile", RunGameFile, 1 << 16},
    {"FileStream", RunFileStream, 1 << 14},
    {"ScriptValue", RunScriptValue, 1 << 16},
    {"CacheEntry", RunCacheEntry, 1 << 12},
    {"Text", RunText, 1 << 14},
    // index reordering is quadratic in the triangles
    {"MeshBuffers", RunMeshBuffers, 1 << 13},
    {"Mesh", RunMesh, 1 << 14},
    {"Skeleton", RunSkeleton, 1 << 14},
    {"SceneFile", RunSceneFile, 1 << 15},
    {"ObjectRecord", RunObjectRecord, 1 << 13},
    {"ModelFile", RunModelFile, 1 << 13},
    {"SectorTree", RunSectorTree, 1 << 13},
    {"NavigationMesh", RunNavigationMesh, 1 << 13},
    {"Lightmaps", RunLightmaps, 1 << 14},
    {"MessageRecords", RunMessageRecords, 1 << 14},
    {"ProgramText", RunProgramText, 1 << 14},
    {"MeshInstance", RunMeshInstance, 1 << 13},
    {"QueueRecordFrames", RunQueueRecordFrames, 1 << 14},
    {"QMBINFrames", RunQMBINFrames, 1 << 14},
    // font data is a whole TrueType file
    {"Font", RunFont, 1 << 16},
    {"Effect", RunEffect, 1 << 10},
    {"AnimClip", RunAnimClip, 1 << 14},
    {"Texture", RunTexture, 1 << 16},
    {"Material", RunMaterial, 1 << 12},
    {"TextureClip", RunTextureClip, 1 << 12},
    {"PixelMap", RunPixelMap, 1 << 16},
    {"RenderMap", RunRenderMap, 1 << 10},
    {"AIModel", RunAIModel, 1 << 14},
    {"AnimBank", RunAnimBank, 1 << 14},
    {"HUDTemplate", RunHUDTemplate, 1 << 15},
    {"HUDCommands", RunHUDCommands, 1 << 13},
    {"EnvironmentReply", RunEnvironmentReply, 1 << 14},
    {"EnvironmentFile", RunEnvironmentFile, 1 << 14},
    {"PluginManifest", RunPluginManifest, 1 << 14},
    {"HeightMap", RunHeightMap, 1 << 16},
    {"TerrainRecords", RunTerrainRecords, 1 << 16},
    {"TerrainLayers", RunTerrainLayers, 1 << 14},
    {"EnvironmentDocument", RunEnvironmentDocument, 1 << 14},
    {"HTTPResponse", RunHTTPResponse, 1 << 13},
    {"EditionFile", RunEditionFile, 1 << 14},
    {"SoundFile", RunSoundFile, 1 << 16},
    {"SoundBank", RunSoundBank, 1 << 14},
    // a music decodes 64 buffers of 16 KB whatever its length
    {"Music", RunMusic, 1 << 15},
    {"Movie", RunMovie, 1 << 16},
    {"QMBINConnection", RunQMBINConnection, 1 << 16},
    {"HTTPTransfer", RunHTTPTransfer, 1 << 16},
    {nullptr, nullptr, 0},
};

const Target *FindTarget(const char *name)
{
    for (const Target *target = kTargets; target->name; ++target)
        if (std::strcmp(target->name, name) == 0)
            return target;
    return nullptr;
}

namespace
{
void Ignore(u32, const char *) {}

void ShutDownDevice()
{
    Kernel::GetInstance()->Shutdown();
    PlatformEvents::Shutdown();
}

#ifdef QEL_ADDRESS_SANITIZER
// The threads of the process, the calling one among them (0 when they cannot be read).
int CountThreads()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}
#endif

// The engine's threads are detached: its shutdown waits for their work to end, not for the
// threads themselves, which may still be on their way out afterwards (their thread-local
// storage going), for long on a loaded machine. LeakSanitizer's check at exit, run from its
// library's destructor, could meet one there: its stop-the-world tracer then read a
// thread's storage as it went and died ("Tracer caught signal 11"), or found blocks of the
// loader unreferenced. The check is made here instead, once the device is shut down and
// every other thread is gone (10 s at most); the check at exit then does nothing.
void CheckLeaksAfterShutdown()
{
#ifdef QEL_ADDRESS_SANITIZER
    for (int wait = 0; wait < 10000 && CountThreads() > 1; ++wait)
        usleep(1000);
    __lsan_do_leak_check();
#endif
}
} // namespace

const std::string &DataFolder()
{
    static TestTempDir folder;
    return folder.Path();
}

void InitEngine()
{
    static bool started = []
    {
        Log::SetMessageCallback(Ignore);
        Log::SetWarningCallback(Ignore);
        Log::SetErrorCallback(Ignore);
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        if (!kernel->Init(1))
            std::abort();
        kernel->SetDataPath(String(DataFolder().c_str()));
        return true;
    }();
    (void)started;
}

std::string WriteDataFile(const char *relative, const uint8_t *data, size_t size)
{
    const std::string path = DataFolder() + "/" + relative;
    for (size_t slash = DataFolder().size() + 1; (slash = path.find('/', slash)) != std::string::npos;
         ++slash)
        mkdir(path.substr(0, slash).c_str(), 0755);
    if (!TestTempDir::WriteFile(path, std::string(reinterpret_cast<const char *>(data), size)))
        std::abort();
    return path;
}

void RemoveDataFile(const char *relative)
{
    std::remove((DataFolder() + "/" + relative).c_str());
}

GFXDevice *InitDevice()
{
    static GFXDevice *device = []() -> GFXDevice *
    {
        InitEngine();
        PlatformSettings &settings = PlatformSettings::Get();
        settings.headless = true;
        settings.width = 64;
        settings.height = 64;
        GFXDevice *opened = DeviceContext::Get().graphicsDevice;
        if (!PlatformEvents::Init() || !opened ||
            !opened->Init(0, 0, 64, 64, true, 1, 0, false, nullptr, false, false))
            return nullptr;
        DeviceContext::Get().SetMainRenderTarget(opened->GetMainRenderTarget());
        // The kernel lives until the exit handlers run, and its shutdown calls the GL:
        // registered after the driver's own handlers, this runs before them, while the
        // context is still there to call. The leak check is registered first: it runs
        // right after the shutdown.
        std::atexit(CheckLeaksAfterShutdown);
        std::atexit(ShutDownDevice);
        return opened;
    }();
    return device;
}

Resource *GetNamedResource(uint32_t type, const char *name)
{
    InitEngine();
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    return factory ? factory->GetResource(type, String(name)) : nullptr;
}

void FinishBackgroundLoads()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    while (factory && factory->ReleasePendingResources())
        usleep(200);
}

std::string TakePart(const uint8_t *&data, size_t &size)
{
    size_t length = size;
    if (size >= 2)
    {
        length = data[0] | size_t(data[1]) << 8;
        data += 2;
        size -= 2;
        if (length > size)
            length = size;
    }
    const std::string part(reinterpret_cast<const char *>(data), length);
    data += length;
    size -= length;
    return part;
}

std::string JoinParts(std::initializer_list<std::string> parts)
{
    std::string joined;
    size_t left = parts.size();
    for (const std::string &part : parts)
    {
        if (--left)
            joined += std::string{char(part.size()), char(part.size() >> 8)};
        joined += part;
    }
    return joined;
}
} // namespace fuzz
