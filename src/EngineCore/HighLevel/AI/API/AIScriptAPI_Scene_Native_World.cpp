// The native callbacks that walk and sample a scene's world: the objects, tags and users of
// a scene, the children of a group object and the users of the game by position, and the
// height and normal of the scene's terrain and ocean at a point, the stepping of its physics
// and two settings of its terrain. Each gives what its script function of the same name
// gives. A handle that names nothing of its kind, an index at or past the count, or a scene
// without the terrain or ocean asked about makes a getter write its neutral result and a
// setter change nothing; so does the absence of a current game.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

using NativeCallback::Arguments;

namespace
{
constexpr Vector3 kUp = {0.0f, 1.0f, 0.0f};

Scene *WorldSceneAt(const Arguments &a)
{
    return a.Handle<Scene>(0, kAIHandleScene);
}

Terrain *WorldTerrainAt(const Arguments &a)
{
    const Scene *scene = WorldSceneAt(a);
    return scene ? scene->GetTerrain() : nullptr;
}

Scene *WorldSceneWithOceanAt(const Arguments &a)
{
    Scene *scene = WorldSceneAt(a);
    return scene && scene->HasOcean() ? scene : nullptr;
}

SceneDynamicsManager *WorldDynamicsAt(const Arguments &a)
{
    const Scene *scene = WorldSceneAt(a);
    return scene ? scene->GetDynamicsManager() : nullptr;
}

// Walks: each takes the index after the handle (or first, for the game's users) and writes
// a new handle on the element, or a copy of the tag.

// The scene of the handle when the index argument lies below the count it reads.
template <u32 (Scene::*counter)() const> const Scene *SceneWithIndexAt(const Arguments &a, u32 &index)
{
    const Scene *scene = WorldSceneAt(a);
    index = a.Unsigned(1);
    return scene && index < (scene->*counter)() ? scene : nullptr;
}

// In ascending object ID order; each call makes a new handle.
int SceneGetObjectAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    u32 index;
    const Scene *scene = SceneWithIndexAt<&Scene::GetObjectCount>(Arguments(count, arguments), index);
    return NativeCallback::Handle(results[0], kAIHandleObject, scene ? scene->GetObjectAt(index) : nullptr);
}

int SceneGetTaggedObjectAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    u32 index;
    const Scene *scene = SceneWithIndexAt<&Scene::GetTagCount>(Arguments(count, arguments), index);
    return NativeCallback::Handle(results[0], kAIHandleObject,
                                  scene ? scene->GetTaggedObjectAt(index) : nullptr);
}

int SceneGetTaggedObjectTagAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    u32 index;
    const Scene *scene = SceneWithIndexAt<&Scene::GetTagCount>(Arguments(count, arguments), index);
    return scene ? NativeCallback::Text(results[0], scene->GetTagAt(index))
                 : NativeCallback::Text(results[0], "");
}

// The scene keeps user IDs; an ID the game no longer has gives nil.
int SceneGetUserAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    u32 index;
    const Scene *scene = SceneWithIndexAt<&Scene::GetUserCount>(Arguments(count, arguments), index);
    const Game *game = AIScriptAPI::Application::CurrentGame();
    return NativeCallback::Handle(results[0], kAIHandleUser,
                                  scene && game ? game->GetPlayer(scene->GetUserAt(index)) : nullptr);
}

// object.getChildAt and group.getSubObjectAt: nil without the group attribute.
int ObjectGetChildAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = a.Handle<Object>(0, kAIHandleObject);
    const ObjectGroupAttributes *group = object ? object->GetGroupAttributes() : nullptr;
    return NativeCallback::Handle(results[0], kAIHandleObject,
                                  group ? group->GetChildAt(a.Unsigned(1)) : nullptr);
}

int ApplicationGetUser(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Game *game = AIScriptAPI::Application::CurrentGame();
    return NativeCallback::Handle(results[0], kAIHandleUser,
                                  game ? game->GetPlayer(Arguments(count, arguments).Unsigned(0)) : nullptr);
}

int ApplicationGetUserAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Game *game = AIScriptAPI::Application::CurrentGame();
    const u32 index = Arguments(count, arguments).Unsigned(0);
    return NativeCallback::Handle(results[0], kAIHandleUser,
                                  game && index < game->GetUserCount() ? game->GetUserAt(index) : nullptr);
}

// Samples and settings.

// nil, not 0, without a terrain or outside its bounds.
int SceneGetTerrainHeight(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Terrain *terrain = WorldTerrainAt(a);
    f32 height = 0.0f;
    if (!terrain || !terrain->GetHeight(a.Number(1), a.Number(2), height))
        return NativeCallback::Nil(results[0]);
    return NativeCallback::Number(results[0], height);
}

int SceneGetTerrainNormal(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Terrain *terrain = WorldTerrainAt(a);
    Vector3 normal = kUp;
    if (!terrain || !terrain->GetNormal(a.Number(1), a.Number(2), normal))
        normal = kUp;
    return NativeCallback::Vector(results, normal);
}

int SceneGetOceanHeight(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Scene *scene = WorldSceneWithOceanAt(a);
    return NativeCallback::Number(results[0], scene ? scene->GetOceanHeight(a.Number(1), a.Number(2)) : 0.0f);
}

int SceneGetOceanNormal(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Scene *scene = WorldSceneWithOceanAt(a);
    return NativeCallback::Vector(results, scene ? scene->GetOceanNormal(a.Number(1), a.Number(2)) : kUp);
}

// The manager refuses a step that is not a positive finite number and keeps its own, so the
// fixed-step loop of the physics update always ends.
int SceneSetDynamicsTimeStep(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneDynamicsManager *dynamics = WorldDynamicsAt(a))
        dynamics->SetTimeStep(a.Number(1));
    return 0;
}

// The manager limits the count to 1..100.
int SceneSetDynamicsIterationsPerStep(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneDynamicsManager *dynamics = WorldDynamicsAt(a))
        dynamics->SetIterationsPerStep(a.Unsigned(1));
    return 0;
}

int SceneSetTerrainLODSwitchThreshold(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Terrain *terrain = WorldTerrainAt(a))
        terrain->SetLODSwitchThreshold(a.Number(1));
    return 0;
}

// The low byte of the mode, unchecked, for a layer below the terrain's layer count.
int SceneSetTerrainVegetationLayerTextureFilteringMode(int count, const QelX::AIVariable *arguments,
                                                       QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Terrain *terrain = WorldTerrainAt(a);
    const u32 layer = a.Unsigned(1);
    if (terrain && layer < terrain->GetVegetationLayerCount())
        terrain->SetVegetationLayerTextureFilteringMode(layer, u8(a.Unsigned(2)));
    return 0;
}

const NativeCallback::Registration kSceneWorldRegistrations[] = {
    {kNativeAPI_scene_getObjectAt, SceneGetObjectAt},
    {kNativeAPI_scene_getTaggedObjectAt, SceneGetTaggedObjectAt},
    {kNativeAPI_scene_getTaggedObjectTagAt, SceneGetTaggedObjectTagAt},
    {kNativeAPI_scene_getUserAt, SceneGetUserAt},
    {kNativeAPI_object_getChildAt, ObjectGetChildAt},
    {kNativeAPI_group_getSubObjectAt, ObjectGetChildAt},
    {kNativeAPI_application_getUser, ApplicationGetUser},
    {kNativeAPI_application_getUserAt, ApplicationGetUserAt},
    {kNativeAPI_scene_getTerrainHeight, SceneGetTerrainHeight},
    {kNativeAPI_scene_getTerrainNormal, SceneGetTerrainNormal},
    {kNativeAPI_scene_getOceanHeight, SceneGetOceanHeight},
    {kNativeAPI_scene_getOceanNormal, SceneGetOceanNormal},
    {kNativeAPI_scene_setDynamicsTimeStep, SceneSetDynamicsTimeStep},
    {kNativeAPI_scene_setDynamicsIterationsPerStep, SceneSetDynamicsIterationsPerStep},
    {kNativeAPI_scene_setTerrainLODSwitchThreshold, SceneSetTerrainLODSwitchThreshold},
    {kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode,
     SceneSetTerrainVegetationLayerTextureFilteringMode},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetSceneWorldRegistrations()
{
    return {kSceneWorldRegistrations, sizeof(kSceneWorldRegistrations) / sizeof(kSceneWorldRegistrations[0])};
}
