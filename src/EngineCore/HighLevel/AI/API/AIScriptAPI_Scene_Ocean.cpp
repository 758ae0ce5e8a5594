// The script package "scene": the scene's ocean, created and destroyed, its waves, colours
// and maps set, and the water height and normal under a point. The ocean settings exist
// whether or not an ocean does; the updater thread reads none of them (each request
// carries its clock value), so the setters here run on the main thread without a lock.
#include <cmath>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::ScenePackage;

namespace
{
// The scene argument 1 names when it has an ocean mesh; null otherwise.
Scene *SceneWithOcean(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    return scene && scene->HasOcean() ? scene : nullptr;
}

// The scene argument 1 names when its ocean object is there; null otherwise.
Scene *SceneWithOceanObject(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    return scene && scene->GetOceanObject() ? scene : nullptr;
}

bool SetFoamTexture(Resource *resource, void *context)
{
    static_cast<Scene *>(context)->SetOceanFoamTexture(static_cast<GFXTexture *>(resource));
    return true;
}

int PushPair(lua_State *L, const Vector2 &value)
{
    PushNumber(L, value.x);
    return PushNumber(L, value.y) + 1;
}
} // namespace

void AIScriptAPI::ScenePackage::SetSceneOceanFoamMap(Scene &scene, const char *name)
{
    if (!UseAIModelResource(kResourceTexture, name, SetFoamTexture, &scene))
        scene.SetOceanFoamTexture(nullptr);
}

void AIScriptAPI::ScenePackage::SetSceneOceanSurfaceColor(Scene &scene, u32 rgb)
{
    if (scene.GetOceanObject())
        scene.SetOceanSurfaceColor((rgb & ~0xFFu) | (scene.oceanSurfaceColor & 0xFFu));
}

void AIScriptAPI::ScenePackage::SetSceneOceanSurfaceColorFactor(Scene &scene, f32 factor)
{
    if (scene.GetOceanObject())
        scene.SetOceanSurfaceColor((scene.oceanSurfaceColor & ~0xFFu) | ToColorByte(factor));
}

void AIScriptAPI::ScenePackage::SetSceneOceanDepthAttenuationFactor(Scene &scene, f32 factor)
{
    scene.oceanDepthAttenuationFactor = !(factor > 0.0f) ? 0.0f : (factor < 32.0f ? factor : 32.0f);
}

// scene.createOcean (hScene, nGridSize, nUnitSize, nWavesTiling) -> bOK: the grid size's
// low 16 bits; a size that is 0 or not a power of two leaves the scene without ocean.
int AIScriptAPI::ScenePackage::CreateOcean(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    return PushBoolean(L, scene && scene->CreateOcean(GetUnsigned16Argument(L, 2), GetNumberArgument(L, 3),
                                                      GetNumberArgument(L, 4)));
}

// scene.destroyOcean (hScene): the foam map goes too; the settings stay.
int AIScriptAPI::ScenePackage::DestroyOcean(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->DestroyOcean(false);
    return 0;
}

// scene.setOceanWavesAmplitude (hScene, nAmplitude): an amplitude near 0 flattens the
// present ocean at once.
int AIScriptAPI::ScenePackage::SetOceanWavesAmplitude(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetOceanWavesAmplitude(GetNumberArgument(L, 2));
    return 0;
}

// scene.setOceanWavesMeanHeight (hScene, nHeight): the water level.
int AIScriptAPI::ScenePackage::SetOceanWavesMeanHeight(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->oceanPosition.y = GetNumberArgument(L, 2);
    return 0;
}

// scene.getOceanWavesMeanHeight (hScene) -> nHeight
int AIScriptAPI::ScenePackage::GetOceanWavesMeanHeight(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushNumber(L, scene ? scene->oceanPosition.y : 0.0f);
}

// scene.setOceanUnderwaterFogDensity (hScene, nDensity)
int AIScriptAPI::ScenePackage::SetOceanUnderwaterFogDensity(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetOceanUnderwaterFogDensity(GetNumberArgument(L, 2));
    return 0;
}

// scene.setOceanUnderwaterFogColor (hScene, r, g, b): opaque.
int AIScriptAPI::ScenePackage::SetOceanUnderwaterFogColor(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetOceanUnderwaterFogColor(GetColorComponentArguments(L, 2) | 0xFFu);
    return 0;
}

// scene.setOceanSurfaceColor (hScene, r, g, b): with the ocean object only; the factor byte
// stays.
int AIScriptAPI::ScenePackage::SetOceanSurfaceColor(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        SetSceneOceanSurfaceColor(*scene, GetColorComponentArguments(L, 2));
    return 0;
}

// scene.getOceanSurfaceColor (hScene) -> r, g, b; 0, 0, 0 without the ocean object.
int AIScriptAPI::ScenePackage::GetOceanSurfaceColor(lua_State *L)
{
    const Scene *scene = SceneWithOceanObject(L);
    return PushColorComponents(L, scene ? scene->oceanSurfaceColor : 0u);
}

// scene.setOceanSurfaceColorFactor (hScene, nFactor): with the ocean object only; the
// colour's alpha byte.
int AIScriptAPI::ScenePackage::SetOceanSurfaceColorFactor(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        SetSceneOceanSurfaceColorFactor(*scene, GetNumberArgument(L, 2));
    return 0;
}

// scene.getOceanSurfaceColorFactor (hScene) -> nFactor; 0 without the ocean object.
int AIScriptAPI::ScenePackage::GetOceanSurfaceColorFactor(lua_State *L)
{
    const Scene *scene = SceneWithOceanObject(L);
    return PushNumber(L, scene ? FromColorByte(scene->oceanSurfaceColor) : 0.0f);
}

// scene.setOceanSurfaceColorMaxDistance (hScene, nDistance): with the ocean mesh only.
int AIScriptAPI::ScenePackage::SetOceanSurfaceColorMaxDistance(lua_State *L)
{
    if (Scene *scene = SceneWithOcean(L))
        scene->oceanSurfaceColorMaxDistance = GetNumberArgument(L, 2);
    return 0;
}

// scene.getOceanSurfaceColorMaxDistance (hScene) -> nDistance; 0 without the ocean mesh.
int AIScriptAPI::ScenePackage::GetOceanSurfaceColorMaxDistance(lua_State *L)
{
    const Scene *scene = SceneWithOcean(L);
    return PushNumber(L, scene ? scene->oceanSurfaceColorMaxDistance : 0.0f);
}

// scene.getOceanHeight (hScene, x, z) -> nHeight: the mean height outside the ocean's
// square, 0 without an ocean.
int AIScriptAPI::ScenePackage::GetOceanHeight(lua_State *L)
{
    Scene *scene = SceneWithOcean(L);
    return PushNumber(L,
                      scene ? scene->GetOceanHeight(GetNumberArgument(L, 2), GetNumberArgument(L, 3)) : 0.0f);
}

// scene.getOceanNormal (hScene, x, z) -> i, j, k; 0, 1, 0 without an ocean.
int AIScriptAPI::ScenePackage::GetOceanNormal(lua_State *L)
{
    Scene *scene = SceneWithOcean(L);
    return PushVector(L, scene ? scene->GetOceanNormal(GetNumberArgument(L, 2), GetNumberArgument(L, 3))
                               : Vector3{0.0f, 1.0f, 0.0f});
}

// scene.setOceanFoamMap (hScene, sMapName): nil, "" or a name that cannot be loaded removes
// the foam map.
int AIScriptAPI::ScenePackage::SetOceanFoamMap(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        SetSceneOceanFoamMap(*scene, GetStringArgument(L, 2));
    return 0;
}

// scene.setOceanDepthAttenuationFactor (hScene, nFactor): clamped to 0..32, NaN 0.
int AIScriptAPI::ScenePackage::SetOceanDepthAttenuationFactor(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        SetSceneOceanDepthAttenuationFactor(*scene, GetNumberArgument(L, 2));
    return 0;
}

// scene.setOceanFoamMapScrollingSpeed (hScene, x, z)
int AIScriptAPI::ScenePackage::SetOceanFoamMapScrollingSpeed(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetOceanFoamMapScrollingSpeed(GetNumberArgument(L, 2), GetNumberArgument(L, 3));
    return 0;
}

// scene.getOceanFoamMapScrollingSpeed (hScene) -> x, z
int AIScriptAPI::ScenePackage::GetOceanFoamMapScrollingSpeed(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushPair(L, scene ? scene->oceanFoamMapScrollingSpeed : Vector2{0.0f, 0.0f});
}

// scene.setOceanNormalMapScrollingSpeed (hScene, x, z)
int AIScriptAPI::ScenePackage::SetOceanNormalMapScrollingSpeed(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetOceanNormalMapScrollingSpeed(GetNumberArgument(L, 2), GetNumberArgument(L, 3));
    return 0;
}

// scene.getOceanNormalMapScrollingSpeed (hScene) -> x, z
int AIScriptAPI::ScenePackage::GetOceanNormalMapScrollingSpeed(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushPair(L, scene ? scene->oceanNormalMapScrollingSpeed : Vector2{0.0f, 0.0f});
}

// scene.setOceanUseFramebufferAsRefractionMap (hScene, bUse)
int AIScriptAPI::ScenePackage::SetOceanUseFramebufferAsRefractionMap(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetOceanUseFramebufferAsRefractionMap(GetBooleanArgument(L, 2));
    return 0;
}

// scene.getOceanUseFramebufferAsRefractionMap (hScene) -> bUse
int AIScriptAPI::ScenePackage::GetOceanUseFramebufferAsRefractionMap(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return PushBoolean(L, scene && (scene->oceanFlags & 0x2u));
}
