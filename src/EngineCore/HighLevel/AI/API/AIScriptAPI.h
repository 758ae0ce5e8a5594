// AIScriptAPI: the built-in script packages, one static object each, reached by accessor.
#pragma once

class AIScriptPackage;

// The objects are built during static initialisation and live until the process exits;
// the accessors only give their addresses, so they may be called at any time.
namespace AIScriptAPI
{
AIScriptPackage *GetAIPackage();
AIScriptPackage *GetAnimationPackage();
AIScriptPackage *GetApplicationPackage();
AIScriptPackage *GetCameraPackage();
AIScriptPackage *GetCachePackage();
AIScriptPackage *GetDebugPackage();
AIScriptPackage *GetDynamicsPackage();
AIScriptPackage *GetGroupPackage();
AIScriptPackage *GetHashTablePackage();
AIScriptPackage *GetHUDPackage();
AIScriptPackage *GetInputPackage();
AIScriptPackage *GetLightPackage();
AIScriptPackage *GetLogPackage();
AIScriptPackage *GetMathPackage();
AIScriptPackage *GetMeshPackage();
AIScriptPackage *GetMicrophonePackage();
AIScriptPackage *GetMusicPackage();
AIScriptPackage *GetNavigationPackage();
AIScriptPackage *GetNetworkPackage();
AIScriptPackage *GetObjectPackage();
AIScriptPackage *GetPixelMapPackage();
AIScriptPackage *GetProjectorPackage();
AIScriptPackage *GetScenePackage();
AIScriptPackage *GetSensorPackage();
AIScriptPackage *GetServerPackage();
AIScriptPackage *GetSessionPackage();
AIScriptPackage *GetSFXPackage();
AIScriptPackage *GetShapePackage();
AIScriptPackage *GetSoundPackage();
AIScriptPackage *GetStringPackage();
AIScriptPackage *GetSystemPackage();
AIScriptPackage *GetTablePackage();
AIScriptPackage *GetUserPackage();
AIScriptPackage *GetVideoPackage();
AIScriptPackage *GetXMLPackage();
} // namespace AIScriptAPI
