// The script package "scene": what its files share (the scene handle argument, the stored
// settings read and written as numbers and colours) and the functions of each family.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Types.h"

struct lua_State;

namespace AIScriptAPI
{
namespace ScenePackage
{
// The scene that argument 1 names (kind 4 only); null for anything else.
Scene *SceneArgument(lua_State *L);
// The object that argument `index` names (kind 2 only); null for anything else.
Object *ObjectArgument(lua_State *L, int index);
// A new object handle (kind 2) on the object, or nil for null; returns 1.
int PushObject(lua_State *L, Object *object);

// A setting of the scene stored as the number argument 2 comes, and read back; a bad handle
// reads `neutral`.
template <f32 Scene::*field> int SetSceneNumber(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->*field = GetNumberArgument(L, 2);
    return 0;
}
template <f32 Scene::*field, int neutral = 0> int GetSceneNumber(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushNumber(L, scene ? scene->*field : f32(neutral));
}
// A setting the scene's own setter takes (and clamps) from argument 2.
template <void (Scene::*setter)(f32)> int SetSceneClamped(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        (scene->*setter)(GetNumberArgument(L, 2));
    return 0;
}
// A colour word of the scene from the components at 2 to 4, opaque; read back as three
// components, 0, 0, 0 for a bad handle.
template <u32 Scene::*field> int SetSceneColor(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->*field = GetColorComponentArguments(L, 2) | 0xFFu;
    return 0;
}
template <u32 Scene::*field> int GetSceneColor(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushColorComponents(L, scene ? scene->*field : 0u);
}

// Ray casts.
int GetFirstHitCollider(lua_State *L);
int GetFirstHitColliderEx(lua_State *L);
int GetFirstHitColliderWithID(lua_State *L);
int GetFirstHitColliderWithIDEx(lua_State *L);
int GetFirstHitSensor(lua_State *L);
int GetFirstHitSensorWithID(lua_State *L);
int GetFirstHitSensorWithIDInRange(lua_State *L);
int GetFirstHitTerrainChunk(lua_State *L);
int LaunchRay(lua_State *L);

// Terrain queries and settings, physics settings and pausing.
int GetTerrainHeight(lua_State *L);
int GetTerrainNormal(lua_State *L);
int GetTerrainStatus(lua_State *L);
int SetTerrainTextureFilteringMode(lua_State *L);
int SetTerrainLODSwitchThreshold(lua_State *L);
int SetTerrainVegetationLayerMaxVisibleInstances(lua_State *L);
int SetTerrainVegetationLayerVisible(lua_State *L);
int SetTerrainVegetationLayerTextureFilteringMode(lua_State *L);
int GetTerrainVegetationLayerCount(lua_State *L);
int SetDynamicsTimeStep(lua_State *L);
int GetDynamicsTimeStep(lua_State *L);
int SetDynamicsIterationsPerStep(lua_State *L);
int GetDynamicsIterationsPerStep(lua_State *L);
int SetDynamicsGravity(lua_State *L);
int GetDynamicsGravity(lua_State *L);
int SetPaused(lua_State *L);

// Background, sky box, ambient light and fog: the functions that do more than store one
// value.
int SetBackgroundColor(lua_State *L);
int SetBackgroundOpacity(lua_State *L);
int GetBackgroundOpacity(lua_State *L);
int SetBackgroundTexture(lua_State *L);
int SetBackgroundTextureUVOffset(lua_State *L);
int SetBackgroundTextureUVScale(lua_State *L);
int SetBackgroundTextureAddressingMode(lua_State *L);
int SetBackgroundTextureFilteringMode(lua_State *L);
int SetSkyBoxFaceMap(lua_State *L);

// Post effects given as three components and a factor.
int SetColorLevels(lua_State *L);
int GetColorLevels(lua_State *L);
int SetColorSaturation(lua_State *L);
int GetColorSaturation(lua_State *L);
int SetMonochromeFilter(lua_State *L);
int GetMonochromeFilter(lua_State *L);

// The ocean: the functions that do more than store one value.
int CreateOcean(lua_State *L);
int DestroyOcean(lua_State *L);
int SetOceanWavesAmplitude(lua_State *L);
int SetOceanWavesMeanHeight(lua_State *L);
int GetOceanWavesMeanHeight(lua_State *L);
int SetOceanUnderwaterFogDensity(lua_State *L);
int SetOceanUnderwaterFogColor(lua_State *L);
int SetOceanSurfaceColor(lua_State *L);
int GetOceanSurfaceColor(lua_State *L);
int SetOceanSurfaceColorFactor(lua_State *L);
int GetOceanSurfaceColorFactor(lua_State *L);
int SetOceanSurfaceColorMaxDistance(lua_State *L);
int GetOceanSurfaceColorMaxDistance(lua_State *L);
int GetOceanHeight(lua_State *L);
int GetOceanNormal(lua_State *L);
int SetOceanFoamMap(lua_State *L);
int SetOceanDepthAttenuationFactor(lua_State *L);
int SetOceanFoamMapScrollingSpeed(lua_State *L);
int GetOceanFoamMapScrollingSpeed(lua_State *L);
int SetOceanNormalMapScrollingSpeed(lua_State *L);
int GetOceanNormalMapScrollingSpeed(lua_State *L);
int SetOceanUseFramebufferAsRefractionMap(lua_State *L);
int GetOceanUseFramebufferAsRefractionMap(lua_State *L);
} // namespace ScenePackage
} // namespace AIScriptAPI
