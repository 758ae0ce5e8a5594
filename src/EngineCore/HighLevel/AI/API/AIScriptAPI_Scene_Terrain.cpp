// The script package "scene": queries and drawing settings of the scene's terrain, the
// physics stepping of its dynamics world, and pausing the scene.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::ScenePackage;

namespace
{
// The terrain of the scene argument 1 names; null for a bad handle or a scene without one.
Terrain *TerrainArgument(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return scene ? scene->GetTerrain() : nullptr;
}

// The vegetation layer argument 2 names; null past the terrain's layers.
TerrainVegetationLayer *VegetationLayerArgument(lua_State *L, u32 &layer)
{
    Terrain *terrain = TerrainArgument(L);
    layer = GetUnsignedArgument(L, 2);
    return terrain && layer < terrain->GetVegetationLayerCount() ? terrain->GetVegetationLayer(layer)
                                                                 : nullptr;
}

SceneDynamicsManager *DynamicsArgument(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    return scene ? scene->GetDynamicsManager() : nullptr;
}
} // namespace

// scene.getTerrainHeight (hScene, x, z) -> nHeight; nil outside the terrain's bounds.
int AIScriptAPI::ScenePackage::GetTerrainHeight(lua_State *L)
{
    const Terrain *terrain = TerrainArgument(L);
    f32 height = 0.0f;
    if (!terrain || !terrain->GetHeight(GetNumberArgument(L, 2), GetNumberArgument(L, 3), height))
        return PushNil(L);
    return PushNumber(L, height);
}

// scene.getTerrainNormal (hScene, x, z) -> i, j, k; 0, 1, 0 outside the terrain's bounds.
int AIScriptAPI::ScenePackage::GetTerrainNormal(lua_State *L)
{
    const Terrain *terrain = TerrainArgument(L);
    Vector3 normal = {0.0f, 1.0f, 0.0f};
    if (!terrain || !terrain->GetNormal(GetNumberArgument(L, 2), GetNumberArgument(L, 3), normal))
        normal = {0.0f, 1.0f, 0.0f};
    return PushVector(L, normal);
}

// scene.getTerrainStatus (hScene) -> nStatus: the loading progress, -1 without terrain.
int AIScriptAPI::ScenePackage::GetTerrainStatus(lua_State *L)
{
    const Terrain *terrain = TerrainArgument(L);
    return PushNumber(L, terrain ? terrain->GetStatus() : -1.0f);
}

// scene.setTerrainTextureFilteringMode (hScene, kFilteringMode)
int AIScriptAPI::ScenePackage::SetTerrainTextureFilteringMode(lua_State *L)
{
    if (Terrain *terrain = TerrainArgument(L))
        terrain->SetTextureFilteringMode(GetUnsigned8Argument(L, 2));
    return 0;
}

// scene.setTerrainLODSwitchThreshold (hScene, nThreshold): not clamped.
int AIScriptAPI::ScenePackage::SetTerrainLODSwitchThreshold(lua_State *L)
{
    if (Terrain *terrain = TerrainArgument(L))
        terrain->SetLODSwitchThreshold(GetNumberArgument(L, 2));
    return 0;
}

// scene.setTerrainVegetationLayerMaxVisibleInstances (hScene, nLayer, nCount)
int AIScriptAPI::ScenePackage::SetTerrainVegetationLayerMaxVisibleInstances(lua_State *L)
{
    u32 index;
    if (TerrainVegetationLayer *layer = VegetationLayerArgument(L, index))
        layer->maxVisibleInstances = GetUnsignedArgument(L, 3);
    return 0;
}

// scene.setTerrainVegetationLayerVisible (hScene, nLayer, bVisible)
int AIScriptAPI::ScenePackage::SetTerrainVegetationLayerVisible(lua_State *L)
{
    u32 index;
    if (TerrainVegetationLayer *layer = VegetationLayerArgument(L, index))
    {
        if (GetBooleanArgument(L, 3))
            layer->flags &= u8(~TerrainVegetationLayer::kFlagHidden);
        else
            layer->flags |= TerrainVegetationLayer::kFlagHidden;
    }
    return 0;
}

// scene.setTerrainVegetationLayerTextureFilteringMode (hScene, nLayer, kFilteringMode)
int AIScriptAPI::ScenePackage::SetTerrainVegetationLayerTextureFilteringMode(lua_State *L)
{
    u32 index;
    if (VegetationLayerArgument(L, index))
        TerrainArgument(L)->SetVegetationLayerTextureFilteringMode(index, GetUnsigned8Argument(L, 3));
    return 0;
}

// scene.getTerrainVegetationLayerCount (hScene) -> nCount
int AIScriptAPI::ScenePackage::GetTerrainVegetationLayerCount(lua_State *L)
{
    const Terrain *terrain = TerrainArgument(L);
    return PushNumber(L, f32(terrain ? terrain->GetVegetationLayerCount() : 0));
}

// scene.setDynamicsTimeStep (hScene, nTimeStep): a step that is not a positive finite
// number is refused by the world, which keeps the step it has.
int AIScriptAPI::ScenePackage::SetDynamicsTimeStep(lua_State *L)
{
    if (SceneDynamicsManager *dynamics = DynamicsArgument(L))
        dynamics->SetTimeStep(GetNumberArgument(L, 2));
    return 0;
}

// scene.getDynamicsTimeStep (hScene) -> nTimeStep; 1/120 for a bad handle.
int AIScriptAPI::ScenePackage::GetDynamicsTimeStep(lua_State *L)
{
    const SceneDynamicsManager *dynamics = DynamicsArgument(L);
    return PushNumber(L, dynamics ? dynamics->GetTimeStep() : 0.008333334f);
}

// scene.setDynamicsIterationsPerStep (hScene, nIterations): limited to 1..100.
int AIScriptAPI::ScenePackage::SetDynamicsIterationsPerStep(lua_State *L)
{
    if (SceneDynamicsManager *dynamics = DynamicsArgument(L))
        dynamics->SetIterationsPerStep(GetUnsignedArgument(L, 2));
    return 0;
}

// scene.getDynamicsIterationsPerStep (hScene) -> nIterations; 10 for a bad handle.
int AIScriptAPI::ScenePackage::GetDynamicsIterationsPerStep(lua_State *L)
{
    const SceneDynamicsManager *dynamics = DynamicsArgument(L);
    return PushNumber(L, f32(dynamics ? dynamics->GetIterationsPerStep() : 10));
}

// scene.setDynamicsGravity (hScene, x, y, z)
int AIScriptAPI::ScenePackage::SetDynamicsGravity(lua_State *L)
{
    if (SceneDynamicsManager *dynamics = DynamicsArgument(L))
        dynamics->SetGravity(GetVectorArgument(L, 2));
    return 0;
}

// scene.getDynamicsGravity (hScene) -> x, y, z; 0, 0, 0 for a bad handle.
int AIScriptAPI::ScenePackage::GetDynamicsGravity(lua_State *L)
{
    const SceneDynamicsManager *dynamics = DynamicsArgument(L);
    return PushVector(L, dynamics ? dynamics->GetGravity() : Vector3{0.0f, 0.0f, 0.0f});
}

// scene.setPaused (hScene, bPaused): a paused scene holds its object messages until it is
// resumed.
int AIScriptAPI::ScenePackage::SetPaused(lua_State *L)
{
    if (Scene *scene = SceneArgument(L))
        scene->SetPaused(GetBooleanArgument(L, 2));
    return 0;
}
