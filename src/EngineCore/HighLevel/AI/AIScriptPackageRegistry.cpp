// AIScriptPackageRegistry: the built-in packages in registry order.
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

// A package that cannot be added because the storage cannot grow is left out; the engine
// then simply has no such package.
AIScriptPackageRegistry::AIScriptPackageRegistry()
{
    AIScriptPackage *const packages[] = {
        AIScriptAPI::GetAIPackage(),          AIScriptAPI::GetAnimationPackage(),
        AIScriptAPI::GetApplicationPackage(), AIScriptAPI::GetCameraPackage(),
        AIScriptAPI::GetCachePackage(),       AIScriptAPI::GetDebugPackage(),
        AIScriptAPI::GetDynamicsPackage(),    AIScriptAPI::GetGroupPackage(),
        AIScriptAPI::GetHashTablePackage(),   AIScriptAPI::GetHUDPackage(),
        AIScriptAPI::GetInputPackage(),       AIScriptAPI::GetLightPackage(),
        AIScriptAPI::GetLogPackage(),         AIScriptAPI::GetMathPackage(),
        AIScriptAPI::GetMeshPackage(),        AIScriptAPI::GetMicrophonePackage(),
        AIScriptAPI::GetMusicPackage(),       AIScriptAPI::GetNavigationPackage(),
        AIScriptAPI::GetNetworkPackage(),     AIScriptAPI::GetObjectPackage(),
        AIScriptAPI::GetPixelMapPackage(),    AIScriptAPI::GetProjectorPackage(),
        AIScriptAPI::GetScenePackage(),       AIScriptAPI::GetSensorPackage(),
        AIScriptAPI::GetServerPackage(),      AIScriptAPI::GetSessionPackage(),
        AIScriptAPI::GetSFXPackage(),         AIScriptAPI::GetShapePackage(),
        AIScriptAPI::GetSoundPackage(),       AIScriptAPI::GetStringPackage(),
        AIScriptAPI::GetSystemPackage(),      AIScriptAPI::GetTablePackage(),
        AIScriptAPI::GetUserPackage(),        AIScriptAPI::GetVideoPackage(),
        AIScriptAPI::GetXMLPackage(),
    };
    for (AIScriptPackage *package : packages)
        AddUnique(package);
}

AIScriptPackageRegistry::~AIScriptPackageRegistry()
{
    Clear(true);
}
