// SceneParticleServices: the scene's answers to the particle simulation.
#include "EngineCore/HighLevel/Scene/SceneParticleServices.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

// Passes the particle simulation's questions on to the scene given in each call, to its terrain or
// to its dynamics manager. A scene that lacks the part asked for gets false, or a lock call that
// does nothing.
SceneParticleServices &SceneParticleServices::Get()
{
    static SceneParticleServices services;
    return services;
}

u32 SceneParticleServices::GetAmbientColor(Scene *scene)
{
    return scene->ambientColor;
}

bool SceneParticleServices::HasTerrain(Scene *scene)
{
    return scene->GetTerrain() != nullptr;
}

bool SceneParticleServices::GetTerrainHeightAndNormal(Scene *scene, f32 x, f32 z, f32 &height,
                                                      Vector3 &normal)
{
    Terrain *terrain = scene->GetTerrain();
    // Without a terrain, `height` and `normal` stay unwritten.
    return terrain && terrain->GetHeightAndNormal(x, z, height, normal);
}

bool SceneParticleServices::HasColliders(Scene *scene)
{
    // False also for colliders without a dynamics manager, as RayTestColliders could not answer
    // for them.
    return scene->GetDynamicsManager() && scene->HasObjectsOfKind(Object::kAttributeCollider);
}

void SceneParticleServices::LockColliders(Scene *scene)
{
    // Pair this with UnlockColliders on the same scene. The manager must stay the same in between,
    // or the lock taken is not the one released.
    if (SceneDynamicsManager *dynamics = scene->GetDynamicsManager())
        dynamics->GetColliderLock().Lock();
}

void SceneParticleServices::UnlockColliders(Scene *scene)
{
    if (SceneDynamicsManager *dynamics = scene->GetDynamicsManager())
        dynamics->GetColliderLock().Unlock();
}

bool SceneParticleServices::RayTestColliders(Scene *scene, const Vector3 &origin, const Vector3 &direction,
                                             f32 length, Vector3 &normal)
{
    SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
    return dynamics && dynamics->RayCastAnyCollider(origin, direction, length, normal);
}
