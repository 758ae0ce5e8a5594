// AIScriptPackageRegistry: the built-in packages in registry order.
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

namespace
{
// The registry order of the 35 built-in packages: alphabetical, but camera before cache.
const char *const kPackageOrder[] = {
    "ai",        "animation",  "application", "camera",     "cache",   "debug",  "dynamics",
    "group",     "hashtable",  "hud",         "input",      "light",   "log",    "math",
    "mesh",      "microphone", "music",       "navigation", "network", "object", "pixelmap",
    "projector", "scene",      "sensor",      "server",     "session", "sfx",    "shape",
    "sound",     "string",     "system",      "table",      "user",    "video",  "xml",
};
const u32 kPackageCount = sizeof(kPackageOrder) / sizeof(kPackageOrder[0]);

// The package's place in the registry order; past the list for a name it does not hold.
u32 GetRank(const AIScriptPackage *package)
{
    for (u32 rank = 0; rank < kPackageCount; ++rank)
    {
        if (std::strcmp(package->GetName(), kPackageOrder[rank]) == 0)
            return rank;
    }
    return kPackageCount;
}
} // namespace

// A package that cannot be added because the storage cannot grow is left out; the engine
// then simply has no such package.
AIScriptPackageRegistry::AIScriptPackageRegistry()
{
    AIScriptPackage *const packages[] = {
        AIScriptAPI::GetAIPackage(),         AIScriptAPI::GetAnimationPackage(),
        AIScriptAPI::GetCameraPackage(),     AIScriptAPI::GetCachePackage(),
        AIScriptAPI::GetDynamicsPackage(),   AIScriptAPI::GetGroupPackage(),
        AIScriptAPI::GetHashTablePackage(),  AIScriptAPI::GetLightPackage(),
        AIScriptAPI::GetLogPackage(),        AIScriptAPI::GetMathPackage(),
        AIScriptAPI::GetMeshPackage(),       AIScriptAPI::GetMusicPackage(),
        AIScriptAPI::GetNavigationPackage(), AIScriptAPI::GetNetworkPackage(),
        AIScriptAPI::GetObjectPackage(),     AIScriptAPI::GetPixelMapPackage(),
        AIScriptAPI::GetProjectorPackage(),  AIScriptAPI::GetSensorPackage(),
        AIScriptAPI::GetServerPackage(),     AIScriptAPI::GetSessionPackage(),
        AIScriptAPI::GetSFXPackage(),        AIScriptAPI::GetShapePackage(),
        AIScriptAPI::GetSoundPackage(),      AIScriptAPI::GetStringPackage(),
        AIScriptAPI::GetSystemPackage(),     AIScriptAPI::GetTablePackage(),
        AIScriptAPI::GetVideoPackage(),      AIScriptAPI::GetXMLPackage(),
    };
    for (AIScriptPackage *package : packages)
        AddUnique(package);
}

AIScriptPackageRegistry::~AIScriptPackageRegistry()
{
    Clear(true);
}

bool AIScriptPackageRegistry::AddPackage(AIScriptPackage *package)
{
    if (!package)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        if (items[i] == package)
            return true;
    }
    const u32 rank = GetRank(package);
    u32 at = 0;
    while (at < count && GetRank(GetPackage(at)) <= rank)
        ++at;
    return InsertAt(at, package);
}
