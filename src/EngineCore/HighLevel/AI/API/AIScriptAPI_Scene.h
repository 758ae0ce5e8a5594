// The script package "scene": what its files share (the scene handle argument, the stored
// settings read and written as numbers and colours) and the functions of each family.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class Game;
class MessageQueue;
class String;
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

// What the script functions and the native callbacks share, on plain values.
// Texture names are taken relative to the running AI model's folder. The background keeps
// its texture when the name does not load (null or "" removes it); a sky box face (0 to 5)
// and the foam map are emptied then. A face beyond 5 changes nothing, though its texture is
// still looked up and released.
void SetSceneBackgroundTexture(Scene &scene, const char *name);
void SetSceneSkyBoxFaceMap(Scene &scene, u32 face, const char *name);
void SetSceneOceanFoamMap(Scene &scene, const char *name);
// Tags the object, which must be in the scene (false otherwise); null or "" untags it and
// answers true; a tag another object holds is refused with a warning.
bool SetSceneObjectTag(Scene &scene, const Object &object, const char *tag);
// A new runtime object of the current game in the scene: from the object model named
// relative to the running AI model, or empty and visible for null or ""; null without a
// current game or when the model does not load.
Object *CreateSceneRuntimeObject(Scene &scene, const char *modelName);
// Untags a runtime object, takes it out of its parent's group (which goes with its last
// child) and hands it to the current game's pending deletions; nothing for an object
// loaded with a scene or without a current game.
void DestroySceneRuntimeObject(Scene &scene, Object &object);
// A new runtime object in the scene holding the combined meshes of the group's children;
// null, leaving nothing behind, when the group does not qualify or there is no game.
Object *CombineSceneRuntimeObjects(Scene &scene, Object &group);
// A post effect given as three components and a factor, handed to the scene's clamping
// setters factor first, and read back red, green, blue, factor.
struct SceneEffect
{
    void (Scene::*setFactor)(f32);
    void (Scene::*setRed)(f32);
    void (Scene::*setGreen)(f32);
    void (Scene::*setBlue)(f32);
    f32 Scene::*red;
    f32 Scene::*green;
    f32 Scene::*blue;
    f32 Scene::*factor;
};
extern const SceneEffect kColorLevels;
extern const SceneEffect kColorSaturation;
extern const SceneEffect kMonochromeFilter;
void SetSceneEffect(Scene &scene, const SceneEffect &effect, f32 red, f32 green, f32 blue, f32 factor);
// The ocean's surface colour with new red, green and blue bytes (its factor byte kept), and
// with a new factor byte (the colour kept).
void SetSceneOceanSurfaceColor(Scene &scene, u32 rgb);
void SetSceneOceanSurfaceColorFactor(Scene &scene, f32 factor);
// The depth attenuation factor clamped to 0..32, NaN 0.
void SetSceneOceanDepthAttenuationFactor(Scene &scene, f32 factor);

// Events to everyone in a scene; `build` appends the arguments of each message (the event
// name first) and runs again for every message. To all users: one scene-addressed message,
// then a user event for each user of the game, in the game's order, that the scene holds. To
// all objects: an object event for each AI model instance of the scene's objects (ascending
// object ID, then the controller's order) that the selection picks: "*" (one byte) those
// whose model has a handler named `event`, any other text the instances of the model with
// that resource name (`selectionLength` bytes).
typedef void (*EventMessageBuilder)(MessageQueue &queue, const void *context);
void SendSceneEventToAllUsers(Game &game, Scene &scene, const char *modelName, EventMessageBuilder build,
                              const void *context);
void SendSceneEventToAllObjects(MessageQueue &queue, Scene &scene, const char *selection, u32 selectionLength,
                                const String &event, EventMessageBuilder build, const void *context);

// Rays on plain values, which the script functions and the native callbacks of the same
// names share. A ray runs from its start along its direction times its length. Collider and
// terrain rays make the direction a unit vector first (a zero one, which hits nothing, for a
// direction too short to normalise), so they reach exactly the length; sensor rays take it
// as it comes, so their segment is the direction's length times the length long, but they
// keep only hits within the length itself, as the terrain ray does. Each gives the nearest
// hit, or false with a zeroed record for a miss or a null scene.
struct SceneRay
{
    Vector3 start;
    Vector3 direction;
    f32 length;
};
struct SceneColliderHit
{
    Object *object = nullptr;
    Vector3 point = {0.0f, 0.0f, 0.0f};
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    f32 distance = 0.0f;
    u8 surfaceID = 0;
};
struct SceneSensorHit
{
    Object *object = nullptr;
    f32 distance = 0.0f;
    u8 id = 0;
};
struct SceneTerrainHit
{
    u32 chunk = 0;
    f32 distance = 0.0f;
    u8 surfaceID = 0;
};
enum SceneSensorFilter
{
    kSceneAnySensor,
    kSceneSensorWithID,
    kSceneSensorInRange,
};
// With a surface ID, only the colliders whose subset material carries it take part.
bool CastSceneColliderRay(Scene *scene, const SceneRay &ray, const u8 *surfaceID, SceneColliderHit &hit);
// `first` is the ID a sensor must have, or with `last` the range it must lie in.
bool CastSceneSensorRay(Scene *scene, const SceneRay &ray, SceneSensorFilter filter, u8 first, u8 last,
                        SceneSensorHit &hit);
bool CastSceneTerrainRay(Scene *scene, const SceneRay &ray, SceneTerrainHit &hit);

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
